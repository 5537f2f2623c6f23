// cMXAPI: reading packets, sending commands, waiting for answers and matching
// answers to the pending command.
#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "platform/process/process_info.h"
#include "platform/win32_error.h"
#include "trackerlink/mx_api.h"

namespace {

// WaitForAnswer rounds its time limit down to a multiple of this.
constexpr uint32_t kPassMs = 10;

}  // namespace

// Makes one read pass, which handles at most one packet. The result is 0 whether or not a packet
// came; a lost connection shows in m_bConnected and m_dwLastError instead.
ResultCode cMXAPI::CheckIfDataAvailable()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cMXAPI::CheckIfDataAvailable", result, [&]() -> ResultCode {
        ReadPacket();
        return 0;
    });
}

bool cMXAPI::ReadsOnThisThread() const
{
    // Read once into a local, so both comparisons use the same value. 0 means that no thread has
    // claimed the reading, and then the caller may read.
    const uint32_t reader = m_dwReaderThread;
    return reader == 0 || reader == platform::CurrentThreadId();
}

// Returns true when a complete packet was handed to ReceiveData, even if it was refused there.
// False means that no full packet came in time or that the connection is gone.
bool cMXAPI::ReadPacket()
{
    if (!m_bConnected) return false;
    for (;;) {
        const platform::SocketIo io = m_pSocket->Receive(m_Reader.Want());
        // The reader is not reset here: the bytes of a partly received packet stay in it and the
        // next call carries on from them.
        if (io.error == platform::kWsaeTimedOut || io.error == platform::kWsaeWouldBlock) return false;
        if (io.error != 0) {
            DropConnection(io.error, platform::Format("recv -> 0x%lx", io.error));
            return false;
        }
        // On a stream socket, 0 bytes without an error means that the peer has closed the
        // connection.
        if (io.bytes == 0) {
            DropConnection(ORX_COMM_DISCONNECTED, m_Reader.IsIdle()
                                                      ? "Connection closed by the server"
                                                      : "Connection closed by the server inside a packet");
            return false;
        }
        switch (m_Reader.Advance(io.bytes)) {
            case cMXPacketReader::eState::Incomplete:
                continue;
            // Without a usable size the start of the next packet cannot be found, so the stream is
            // given up rather than skipped ahead.
            case cMXPacketReader::eState::BadSize:
                DropConnection(ORX_ERROR_INVALID_SIZE,
                               platform::Format("Packet size %ld out of range", m_Reader.SizeField()));
                return false;
            case cMXPacketReader::eState::Complete:
                break;
        }
        const std::span<const std::byte> packet = m_Reader.Packet();
        // Reset comes before the dispatch because a handler may wait for an answer and so enter
        // ReadPacket again, which must start on a fresh packet.
        m_Reader.Reset();
        // A refused packet is logged by the dispatch and dropped.
        ReceiveData(packet);
        return true;
    }
}

void cMXAPI::DropConnection(ResultCode code, const std::string& reason)
{
    LogError("%s - %s: connection dropped", "cMXAPI::CheckIfDataAvailable", reason);
    m_dwLastError = code;
    CloseSocket();
    m_Reader.Reset();
    bool waiting = false;
    {
        std::lock_guard lock(m_csCommand);
        waiting = m_bPending;
        // The reason is set before the event, since the waiter reads it as soon as it wakes. The
        // waiter clears m_bPending itself.
        if (waiting) m_eAnswerEnd = eAnswerEnd::Lost;
    }
    // Wakes a thread that waits for the pending command.
    if (waiting) m_AnswerEvent.Set();
    SetStatusText(reason);
}

// Returns true only when the stop event is set. A packet, the end of the pause and a lost
// connection all give false, so the caller has to check m_bConnected itself.
bool cMXAPI::WaitForActivity(uint32_t waitMs)
{
    const uint32_t start = m_clock.TickCount();
    for (;;) {
        if (m_hStopEvent.IsSet()) return true;
        if (!m_bConnected) return false;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        const uint32_t elapsed = m_clock.TickCount() - start;
        // The test elapsed < waitMs also keeps waitMs - elapsed from wrapping to a huge wait. If
        // the socket cannot signal, the loop falls back to plain reads.
        if (waitMs > kReadSliceMs && elapsed < waitMs && m_pSocket->SignalWhenReadable(m_Readable)) {
            platform::Event* events[] = {&m_hStopEvent, &m_Readable};
            const uint32_t woken = m_clock.WaitAny(events, waitMs - elapsed);
            if (woken == 0) return true;
            if (woken != 1) return m_hStopEvent.IsSet();  // the pause is over
        }
        // Readable data may be only part of a packet; then the loop waits on for the rest of the
        // pause.
        if (ReadPacket()) return m_hStopEvent.IsSet();
        // A pause no longer than one read slice is that slice.
        if (waitMs <= kReadSliceMs || m_clock.TickCount() - start >= waitMs) return m_hStopEvent.IsSet();
    }
}

bool cMXAPI::SendPacket(std::span<const std::byte> packet)
{
    bool result = false;
    return KELT_GUARDED("cMXAPI::SendPacket", result, [&] {
        if (packet.size() < kMXCommandHeaderSize) RaiseError("Command packet of %lu bytes", packet.size());
        const int32_t id = cMXPacket(packet).CommandId();
        {
            std::lock_guard lock(m_csCommand);
            // One command can be pending at a time, so each successful send must be followed by
            // WaitForAnswer or EndPending. The command is registered before its bytes go out,
            // because a reading thread could otherwise receive the answer before anything expects
            // it.
            if (m_bPending) RaiseError("There is a pending command!");
            m_bPending = true;
            m_lPendingCommandId = id;
            m_lAnswerStatus = -1;
            m_eAnswerEnd = eAnswerEnd::None;
            m_AnswerEvent.Reset();
            m_lListItemsReceived = 0;
            m_bListMode = id == MX_C_GetReflectors || id == MX_C_GetTipAdapters;
            // A total of -1 cannot equal the count of 0, so a list whose first item has not come
            // does not look complete.
            if (m_bListMode) m_lListTotal = -1;
        }
        if (const uint32_t error = SendAll(packet); error != 0) {
            m_dwLastError = error;
            {
                // The registration is undone, or every later send would be refused as a second
                // pending command.
                std::lock_guard lock(m_csCommand);
                m_bPending = false;
                m_lAnswerStatus = -1;
                m_AnswerEvent.Reset();
            }
            RaiseError("Sending data failed -> %ld", error);
        }
        return true;
    });
}

uint32_t cMXAPI::SendAll(std::span<const std::byte> packet)
{
    // Held for the whole packet, so the bytes of two sending threads cannot mix.
    std::lock_guard lock(m_csSend);
    if (m_pSocket == nullptr) return platform::kWsaeNotSock;
    while (!packet.empty()) {
        const platform::SocketIo io = m_pSocket->Send(packet);
        if (io.error != 0) return io.error;
        // Without this exit, a send that takes no bytes would repeat forever.
        if (io.bytes == 0) return platform::kWsaeConnReset;
        // A send may take just a part: if 40 of 64 bytes went out, the next round sends the
        // remaining 24.
        packet = packet.subspan(io.bytes);
    }
    return 0;
}

// Gives up the command. An answer that comes later is still dispatched to its handler, but
// completes nothing.
void cMXAPI::EndPending()
{
    std::lock_guard lock(m_csCommand);
    m_bPending = false;
}

ResultCode cMXAPI::WaitForAnswer(int32_t commandId, uint32_t timeoutMs)
{
    // 1005 becomes 1000, and anything below 10 becomes 0, which skips the loop and reports a
    // time-out at once.
    const uint32_t limitMs = timeoutMs / kPassMs * kPassMs;
    const uint32_t start = m_clock.TickCount();
    const bool reads = ReadsOnThisThread();
    while (limitMs > 0) {
        if (m_hStopEvent.IsSet()) {
            EndPending();
            return ORX_ERROR_END_OF_THREAD;
        }
        // Tested before the connection, so an answer that came just before a disconnect still
        // counts.
        if (m_AnswerEvent.IsSet()) {
            std::lock_guard lock(m_csCommand);
            m_bPending = false;
            if (m_eAnswerEnd == eAnswerEnd::Lost) return ORX_ERROR_NOT_CONNECTED;
            // Any non-zero status becomes one code; the status itself stays in m_lAnswerStatus
            // until the next send.
            return m_lAnswerStatus != 0 ? kMXAnswerStatusError : 0;
        }
        if (!m_bConnected) {
            EndPending();
            return ORX_ERROR_NOT_CONNECTED;
        }
        if (m_clock.TickCount() - start >= limitMs) break;
        // The reading thread has to fetch its answer itself, as nobody else would set the event.
        // Other threads sleep in short slices so that they notice a lost connection.
        if (reads) {
            ReadPacket();
        } else {
            platform::Event* events[] = {&m_hStopEvent, &m_AnswerEvent};
            platform::WaitAny(events, kReadSliceMs);
        }
    }
    EndPending();
    LogError("%s - Command=%ld -> Time-out %ld", "cMXAPI::WaitForAnswer", commandId, timeoutMs);
    return ORX_ERROR_TIMEOUT;
}

bool cMXAPI::ReceiveData(std::span<const std::byte> packet)
{
    // A status change may send commands whose waits read further packets into the
    // receive buffer before its handler returns: it is dispatched from a copy of
    // its own, so the completion test below still sees it.
    std::vector<std::byte> own;
    if (cMXPacket(packet).Type() == MX_DT_SystemStatusChange) {
        own.assign(packet.begin(), packet.end());
        packet = own;
    }
    // The handlers run before the completion below, so a waiter that wakes finds the answer's
    // values already stored.
    if (!CMXAPIReceive::ReceiveData(packet)) return false;

    const cMXPacket view(packet);
    {
        std::lock_guard lock(m_csCommand);
        if (!m_bPending) return true;
        // A measurement result also completes StartMeasurement, whichever of result and command
        // answer comes first.
        if (m_lPendingCommandId == MX_C_StartMeasurement &&
            (view.Type() == MX_DT_SingleMeasResult || view.Type() == MX_DT_StationaryProbeMeasResult)) {
            LogTrace("MX_DT_SingleMeasResult/MX_DT_StationaryProbeMeasResult received");
            m_lAnswerStatus = 0;
        } else if (view.Type() == MX_PT_CommandAnswer && view.CommandId() == m_lPendingCommandId) {
            // A list stays pending until all the items it announced came.
            if (m_bListMode && m_lListItemsReceived != m_lListTotal) return true;
            LogTrace("Answer %ld received, status=%ld", view.CommandId(), view.AnswerStatus());
            m_lAnswerStatus = view.AnswerStatus();
        } else {
            return true;
        }
        m_bPending = false;
        m_eAnswerEnd = eAnswerEnd::Answered;
    }
    // Posted before the waiter wakes: whoever sees the answer also sees its completion posted.
    Post(MX_WU_CommandCompleted);
    m_AnswerEvent.Set();
    return true;
}
