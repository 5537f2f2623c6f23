/*
 * Plays both ends of a connection inside the caller's thread: Send records the bytes, has the
 * attached tracker answer them and queues the reply before it returns, and Receive hands that
 * reply out later. Both hold the script's mutex. Queue takes no lock, because Send calls it with
 * the mutex already held.
 */
#include "tests/trackerlink/support/scripted_socket.h"

#include <algorithm>
#include <chrono>

#include "platform/win32_error.h"

namespace trackerlinktest {

uint32_t cScriptedSocket::Create(int)
{
    m_valid = true;
    return 0;
}

uint32_t cScriptedSocket::Connect(const platform::SocketAddress&)
{
    return m_script->refuseConnect;
}

platform::SocketIo cScriptedSocket::Send(std::span<const std::byte> data)
{
    if (!m_valid) return {0, platform::kWsaeNotSock};
    const auto* first = reinterpret_cast<const uint8_t*>(data.data());
    std::vector<uint8_t> bytes(first, first + data.size());
    std::lock_guard lock(m_script->mutex);
    m_script->sent.push_back(bytes);
    if (m_script->pTracker != nullptr) {
        const simtracker::sSimReply reply = m_script->pTracker->HandleCommand(bytes);
        for (const simtracker::sSimChunk& chunk : reply.chunks) Queue(*m_script, chunk.bytes);
        // Takes effect once the queue is drained: Receive looks at it only when no bytes are left,
        // so the reply is still delivered.
        if (reply.close) m_script->closed = true;
    }
    return {data.size(), 0};
}

platform::SocketIo cScriptedSocket::Receive(std::span<std::byte> into)
{
    if (!m_valid) return {0, platform::kWsaeNotSock};
    std::lock_guard lock(m_script->mutex);
    sScript& script = *m_script;
    if (script.incoming.empty()) {
        if (script.closed || script.pClock == nullptr) return {0, 0};
        script.pClock->Advance(std::chrono::milliseconds(10));
        return {0, platform::kWsaeTimedOut};
    }
    std::size_t count = std::min(into.size(), script.incoming.size());
    if (!script.pieces.empty()) {
        // With pieces {1, 4}, ten queued bytes and a buffer of 3, the receives give 1, 3, 1, 3, 1
        // and 1 bytes. A piece of 0 counts as 1, since zero bytes without an error would mean the
        // end of the stream.
        count = std::min(count, std::max<std::size_t>(1, script.pieces[script.nextPiece]));
        script.nextPiece = (script.nextPiece + 1) % script.pieces.size();
    }
    for (std::size_t i = 0; i < count; ++i) {
        into[i] = static_cast<std::byte>(script.incoming.front());
        script.incoming.pop_front();
    }
    return {count, 0};
}

void Queue(sScript& script, std::span<const uint8_t> bytes)
{
    script.incoming.insert(script.incoming.end(), bytes.begin(), bytes.end());
    script.delivered.insert(script.delivered.end(), bytes.begin(), bytes.end());
}

platform::TcpSocketFactory ScriptedSockets(std::shared_ptr<sScript> script)
{
    return [script] { return std::make_unique<cScriptedSocket>(script); };
}

}  // namespace trackerlinktest
