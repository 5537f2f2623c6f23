/*
 * Keeps the sessions of a listener in a map by client key and gives the one-by-one form of the
 * batch send. The map owns the sessions: FindOrCreateSession hands out a raw pointer that holds
 * only while its entry stays in the map. Each function here that touches the map holds the session
 * lock.
 */
#include "api/listener.h"

namespace Halvik::KeltService::APIServer {

platform::CopyDataBatchResult cListenerBase::SendSharedBatch(
    cSessionBase* session, std::span<const platform::SharedCopyDataMessage> messages)
{
    platform::CopyDataBatchResult outcome;
    for (const platform::SharedCopyDataMessage& message : messages) {
        if (const uint32_t error = SendShared(session, message.bytes, message.size, message.timeoutMs);
            error != 0) {
            // If the second of three messages fails, the result is answered 1 and unanswered 1;
            // the third is neither sent nor counted.
            outcome.unanswered = 1;
            outcome.error = error;
            return outcome;
        }
        ++outcome.answered;
    }
    return outcome;
}

void cListenerBase::DeleteSessions()
{
    std::lock_guard lock(m_csSessions);
    m_Sessions.clear();
}

cSessionBase* cListenerBase::FindOrCreateSession(uint32_t key)
{
    std::lock_guard lock(m_csSessions);
    // The lookup adds an empty slot for a new key, which the next line fills.
    auto& session = m_Sessions[key];
    if (!session) session = NewSession(key);
    return session.get();
}

std::unique_ptr<cSessionBase> cListenerBase::TakeSession(cSessionBase* session)
{
    std::lock_guard lock(m_csSessions);
    for (auto it = m_Sessions.begin(); it != m_Sessions.end(); ++it) {
        if (it->second.get() == session) {
            std::unique_ptr<cSessionBase> taken = std::move(it->second);
            m_Sessions.erase(it);
            return taken;
        }
    }
    return nullptr;
}

std::size_t cListenerBase::GetSessionCount()
{
    std::lock_guard lock(m_csSessions);
    return m_Sessions.size();
}

}  // namespace Halvik::KeltService::APIServer
