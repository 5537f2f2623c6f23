#pragma once
// Stand-ins for the API server's neighbours: its options, a listener that records
// what it sends, and helpers that build client messages.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "api/api_server_options.h"
#include "api/listener.h"
#include "api/messages/chunk.h"
#include "api/messages/request_envelope.h"
#include "api/messages/wire_records.h"
#include "tests/foundation/global_log_capture.h"

namespace testsupport {

using Halvik::KeltService::APIServer::cChunk;
using Halvik::KeltService::APIServer::cListenerBase;
using Halvik::KeltService::APIServer::cListenerHandler;
using Halvik::KeltService::APIServer::cSessionBase;
using Halvik::KeltService::APIServer::cSessionWM;
using Halvik::KeltService::APIServer::eEnvelopeRead;
using Halvik::KeltService::APIServer::ReadRequestEnvelope;
using Halvik::KeltService::APIServer::sChunkHeader;
using Halvik::KeltService::APIServer::sClientRegistration;
using Halvik::KeltService::APIServer::sEnvelopeReading;
using Halvik::KeltService::APIServer::sReceivedRequest;
using Halvik::KeltService::APIServer::sRequestEnvelope;

class TestApiOptions : public Halvik::KeltService::APIServer::IApiServerOptions {
public:
    int32_t GetApiLoggingLevel() const override { return apiLoggingLevel; }
    bool IsApiLatencyCheckEnabled() const override { return latencyCheck; }
    int32_t GetApiMaxAcceptedLatencyMs() const override { return maxLatencyMs; }
    bool IsApiSendSyncedPositionOnlyIfAcceptableQualification() const override
    {
        return syncedOnlyIfQualified;
    }

    std::atomic<int32_t> apiLoggingLevel{0};
    std::atomic<bool> latencyCheck{false};
    std::atomic<int32_t> maxLatencyMs{500};
    std::atomic<bool> syncedOnlyIfQualified{true};
};

// One message a listener was asked to send.
struct SentMessage {
    uint32_t window = 0;
    std::vector<uint8_t> bytes;
    uint32_t timeoutMs = 0;  // how long the send would wait for the window

    sChunkHeader Header() const
    {
        sChunkHeader header{};
        if (bytes.size() >= sizeof header) std::memcpy(&header, bytes.data(), sizeof header);
        return header;
    }
    int32_t Type() const { return Header().nType; }
};

// A listener that keeps what it is asked to send. Send number `failAt` (counted
// from 1) fails with `failure`. A send to a hung window waits until Release and then
// fails with `failure`, as a client window that does not answer.
class FakeListener : public cListenerBase {
public:
    void Start(cListenerHandler* handler) override { m_pHandler = handler; }
    void Stop() override {}
    uint32_t Send(cSessionBase* session, const void* data, uint32_t size, uint32_t timeoutMs) override
    {
        std::unique_lock lock(m_mutex);
        if (m_hung.count(session->GetHandle()) != 0) {
            ++m_waiting;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_released || m_hung.count(session->GetHandle()) == 0; });
            --m_waiting;
            if (m_released) return failure;
        }
        if (++m_calls == failAt) return failure;
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_sent.push_back({session->GetHandle(), std::vector<uint8_t>(bytes, bytes + size), timeoutMs});
        m_changed.notify_all();
        return 0;
    }
    // Records each batch's size; a batch whose send fails reports the failed
    // message and up to `unansweredAfterFailure` more as handed over unanswered.
    platform::CopyDataBatchResult SendSharedBatch(
        cSessionBase* session, std::span<const platform::SharedCopyDataMessage> messages) override
    {
        {
            std::lock_guard lock(m_mutex);
            batches.push_back(messages.size());
        }
        platform::CopyDataBatchResult outcome = cListenerBase::SendSharedBatch(session, messages);
        if (outcome.error != 0)
            outcome.unanswered = std::min(messages.size() - outcome.answered, 1 + unansweredAfterFailure);
        return outcome;
    }
    const char* GetName() const override { return "Fake"; }

    // Waits (at most 10 s of real time) until `count` messages were sent, to any
    // window or to `window`.
    bool WaitForSent(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_sent.size() >= count; });
    }
    bool WaitForSentTo(uint32_t window, std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] {
            std::size_t sent = 0;
            for (const SentMessage& message : m_sent) sent += message.window == window ? 1 : 0;
            return sent >= count;
        });
    }
    std::vector<SentMessage> Sent()
    {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }
    std::vector<SentMessage> SentTo(uint32_t window)
    {
        std::vector<SentMessage> messages;
        for (SentMessage& message : Sent())
            if (message.window == window) messages.push_back(std::move(message));
        return messages;
    }

    void Hang(uint32_t window)
    {
        std::lock_guard lock(m_mutex);
        m_hung.insert(window);
    }
    // The window answers again: its waiting send goes on as answered.
    void Resume(uint32_t window)
    {
        std::lock_guard lock(m_mutex);
        m_hung.erase(window);
        m_changed.notify_all();
    }
    // Ends every waiting send and every later one to a hung window.
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    // Waits (at most 10 s of real time) until `count` sends wait at once.
    bool WaitForWaitingSends(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_waiting >= count; });
    }

    // Waits (at most 10 s of real time) until only `count` of the sessions this
    // listener made still exist, wherever they are kept.
    bool WaitForLiveSessions(std::size_t count)
    {
        std::unique_lock lock(m_live->mutex);
        return m_live->changed.wait_for(lock, std::chrono::seconds(10),
                                        [&] { return m_live->count == count; });
    }

    uint32_t failAt = 0;
    uint32_t failure = 1460;
    std::size_t unansweredAfterFailure = 0;
    std::vector<std::size_t> batches;  // read once the delivery is over

protected:
    std::unique_ptr<cSessionBase> NewSession(uint32_t key) override
    {
        return std::make_unique<CountedSession>(key, m_live);
    }

private:
    // The sessions in existence; shared, as a retired session may outlive the listener.
    struct LiveSessions {
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t count = 0;
    };
    class CountedSession : public cSessionWM {
    public:
        CountedSession(uint32_t key, std::shared_ptr<LiveSessions> live)
            : cSessionWM(key), m_live(std::move(live))
        {
            std::lock_guard lock(m_live->mutex);
            ++m_live->count;
        }
        ~CountedSession() override
        {
            std::lock_guard lock(m_live->mutex);
            --m_live->count;
            m_live->changed.notify_all();
        }

    private:
        std::shared_ptr<LiveSessions> m_live;
    };

    std::shared_ptr<LiveSessions> m_live = std::make_shared<LiveSessions>();
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint32_t m_calls = 0;
    std::vector<SentMessage> m_sent;
    std::set<uint32_t> m_hung;
    bool m_released = false;
    std::size_t m_waiting = 0;
};

// A client message: the envelope for `window` and `payloadSize` bytes behind it
// (the registration, when given, at the start of the payload).
inline std::vector<uint8_t> Envelope(int32_t chunkId, uint32_t window, std::size_t payloadSize = 0,
                                     const sClientRegistration* registration = nullptr, uint32_t flags = 0)
{
    sRequestEnvelope envelope{};
    envelope.ChunkID = chunkId;
    envelope.dwClientWindow = window;
    envelope.dwClientFlags = flags;
    for (int i = 0; i < 7; ++i) envelope.nParams[i] = 10 + i;
    const auto* raw = reinterpret_cast<const uint8_t*>(&envelope);
    std::vector<uint8_t> bytes(raw, raw + sizeof envelope);
    bytes.resize(sizeof envelope + payloadSize, 0);
    if (registration != nullptr) {
        const auto* payload = reinterpret_cast<const uint8_t*>(registration);
        std::copy_n(payload, std::min(payloadSize, sizeof *registration), bytes.begin() + sizeof envelope);
    }
    return bytes;
}

// A whole client message as the listener reads it (its bytes must outlive it).
inline sReceivedRequest Received(const std::vector<uint8_t>& bytes)
{
    const sEnvelopeReading reading = ReadRequestEnvelope(bytes.data(), bytes.size());
    EXPECT_EQ(reading.eResult, eEnvelopeRead::READ);
    return reading.Request;
}

// A chunk of `type` whose 4-byte payload is `tag`.
inline cChunk TaggedChunk(int32_t type, uint32_t tag)
{
    cChunk chunk;
    chunk.MakeChunk(type, &tag, sizeof tag);
    return chunk;
}

inline uint32_t TagOf(const SentMessage& message)
{
    uint32_t tag = 0;
    if (message.bytes.size() >= sizeof(sChunkHeader) + sizeof tag)
        std::memcpy(&tag, message.bytes.data() + sizeof(sChunkHeader), sizeof tag);
    return tag;
}

// Waits (at most 10 s of real time) until a captured log line matches.
template <class Matcher>
bool WaitForLogLine(const GlobalLogCapture& log, const Matcher& matcher)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const std::string& line : log.Lines())
            if (testing::Matches(matcher)(line)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace testsupport
