/*
 * Carries the arm's byte stream over one TCP socket, wired or through the Wi-Fi bridge. OpenFast
 * probes with throwaway sockets and, on automatic choice, remembers the port that answered; Open
 * then makes the lasting connection on it. Read and Write use that socket and, when it is reset or
 * invalid, rebuild it through Reopen. Set the host, wireless mode and port choice before opening,
 * and the mode before the choice, because SetWireless resets the choice. The time-out member is
 * shared by connecting, reading, writing and flushing.
 */
#include "arm/transport/orx_comm_tcp.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "arm/arm_result_codes.h"
#include "foundation/log/log.h"
#include "platform/win32_error.h"

// m_options is declared before m_clock and so is filled first; the clock is kept by reference and
// must outlive the transport.
COrxCommTCP::COrxCommTCP(sOrxTcpOptions options)
    : m_options(std::move(options)), m_clock(m_options.pClock ? *m_options.pClock : platform::SystemClock())
{
    m_dwTimeout = kDefaultTimeoutMs;
}

COrxCommTCP::~COrxCommTCP()
{
    if (m_bOpen) Close();
    if (m_socket) m_socket->Close();
}

std::unique_ptr<platform::ITcpSocket> COrxCommTCP::NewSocket()
{
    return m_options.socketFactory ? m_options.socketFactory() : platform::CreateTcpSocket();
}

void COrxCommTCP::SetWireless(bool wireless)
{
    m_bWireless = wireless;
    m_ePortChoice = ORX_PORT_AUTOMATIC;
    if (!wireless) m_wPort = kArmPortTelnet;
}

bool COrxCommTCP::SetHost(std::string_view host)
{
    if (host.size() > kMaxHostChars) return false;
    m_sHost = std::string(host);
    return true;
}

bool COrxCommTCP::SelectPort(int32_t choice)
{
    switch (choice) {
        case ORX_PORT_23:
            m_wPort = kArmPortTelnet;
            break;
        case ORX_PORT_4000:
            m_wPort = kArmPort4000;
            break;
        case ORX_PORT_8023:
            m_wPort = kArmPort8023;
            break;
        default:
            return SetErrorCode(armcode::kBadArgument);
    }
    m_ePortChoice = static_cast<eOrxPortChoice>(choice);
    return true;
}

bool COrxCommTCP::ResolveCurrent(platform::SocketAddress& address)
{
    // m_wPort stays the fixed number and is mapped only here: with the override 4000=40124, port
    // 4000 resolves to 40124.
    auto resolved = platform::ResolveHost(m_sHost, m_options.ports.Map(m_wPort));
    if (!resolved) return SetErrorCode(armcode::kTcpInvalidIpAddress);
    address = *resolved;
    return true;
}

bool COrxCommTCP::TestConnect(uint32_t seconds)
{
    if (m_bOpen) Close();
    platform::SocketAddress address;
    if (!ResolveCurrent(address)) return false;
    auto probe = NewSocket();
    if (probe->Create(address.family) != 0) return SetErrorCode(armcode::kTcpCannotCreateSocket);
    uint32_t error = probe->ConnectWithin(address, seconds * 1000);
    probe->Close();
    if (error != 0) return SetErrorCode(armcode::kTcpCannotConnect);
    return true;
}

bool COrxCommTCP::Connect()
{
    if (m_bOpen) Close();
    platform::SocketAddress address;
    if (!ResolveCurrent(address)) return false;
    if (m_socket) m_socket->Close();
    m_socket = NewSocket();
    if (m_socket->Create(address.family) != 0) {
        m_socket.reset();
        return SetErrorCode(armcode::kTcpCannotCreateSocket);
    }
    // No-delay sends small requests at once instead of holding them back to be joined with later
    // ones.
    if (m_socket->SetReceiveTimeout(m_dwTimeout) != 0 || m_socket->SetNoDelay(true) != 0) {
        m_socket->Close();
        m_socket.reset();
        return SetErrorCode(armcode::kTcpCannotCommunicate);
    }
    if (m_socket->Connect(address) != 0) {
        CloseSocket();
        return SetErrorCode(armcode::kTcpCannotConnect);
    }
    // Set last, so a failed attempt leaves the transport closed.
    m_bOpen = true;
    return true;
}

void COrxCommTCP::CloseSocket()
{
    if (!m_socket) return;
    // Ends our side of the stream first. Closing with received bytes still unread can make TCP
    // reset the connection, so they are read away; a receive time-out counts as an error and ends
    // the drain when the peer stays silent.
    if (m_socket->Shutdown() == 0) {
        // Drain what the peer still sends until the receive reports an error or the
        // end of the stream.
        std::array<std::byte, 10> scratch;
        for (;;) {
            platform::SocketIo io = m_socket->Receive(scratch);
            if (io.error != 0 || io.bytes == 0) break;
        }
    }
    m_clock.Sleep(10);
    m_socket->Close();
    m_socket.reset();
}

bool COrxCommTCP::Close()
{
    if (!m_bOpen) return SetErrorCode(armcode::kNotConnected);
    m_bOpen = false;
    CloseSocket();
    return true;
}

bool COrxCommTCP::SetTimeout(uint32_t ms)
{
    if (!m_bOpen || !m_socket) return SetErrorCode(armcode::kNotConnected);
    m_dwTimeout = ms;
    uint32_t error = m_socket->SetReceiveTimeout(ms);
    return error == 0 ? true : SetErrorCode(error);
}

bool COrxCommTCP::OpenFast(uint32_t seconds)
{
    if (!m_bWireless) return TestConnect(seconds);
    switch (m_ePortChoice) {
        case ORX_PORT_23:
        case ORX_PORT_4000:
        case ORX_PORT_8023:
            return TestConnect(seconds);
        case ORX_PORT_AUTOMATIC:
            // SelectPort narrows the choice to the port under test, so a success leaves it fixed:
            // when 4000 refuses and 8023 answers, the choice is ORX_PORT_8023 and the next Open
            // tries that port alone.
            for (int32_t choice : {ORX_PORT_4000, ORX_PORT_8023, ORX_PORT_23}) {
                SelectPort(choice);
                if (TestConnect(seconds)) return true;
            }
            // Nothing answered: the next call must try all three ports again.
            m_ePortChoice = ORX_PORT_AUTOMATIC;
            return false;
    }
    return SetErrorCode(armcode::kBadArgument);
}

bool COrxCommTCP::Open()
{
    if (!m_bWireless) return Connect();
    switch (m_ePortChoice) {
        case ORX_PORT_AUTOMATIC:
            for (int32_t choice : {ORX_PORT_4000, ORX_PORT_8023}) {
                m_wPort = choice == ORX_PORT_4000 ? kArmPort4000 : kArmPort8023;
                if (Connect()) return true;
            }
            m_wPort = kArmPortTelnet;
            return Connect() && BridgeLoginPassThrough();
        case ORX_PORT_23:
            if (IsPlusFeaturePack(m_options.featurePack)) return Connect();
            return Connect() && BridgeLoginPassThrough();
        case ORX_PORT_4000:
        case ORX_PORT_8023:
            return Connect();
    }
    return SetErrorCode(armcode::kBadArgument);
}

bool COrxCommTCP::Reopen()
{
    // The probe waits up to 1 s on each port, so a dead host is noticed before Open starts its own
    // connect.
    if (!OpenFast(1) || !Open()) return false;
    Flush();
    return true;
}

// Gathers the buffer from as many receives as it takes. Successful receives count as attempts too,
// and a time-out ends the loop only from attempt 2 on, so silence costs 3200 + 50 + 50 = 3300 ms
// with the default time-out.
bool COrxCommTCP::Read(std::span<uint8_t> buffer, uint32_t& count)
{
    count = 0;
    if (!m_bOpen || !m_socket) return SetErrorCode(armcode::kNotConnected);
    SetErrorCode(0);
    const uint32_t length = static_cast<uint32_t>(buffer.size());
    bool reopenFailed = false;
    for (uint32_t attempt = 0; count < length; ++attempt) {
        const uint32_t timeout = attempt == 0 ? m_dwTimeout : kLaterReceiveTimeoutMs;
        const uint32_t started = m_clock.TickCount();
        platform::SocketIo io{0, platform::kWsaeNotSock};  // a failed reopen leaves no socket
        if (m_socket) {
            m_socket->SetReceiveTimeout(timeout);
            io = m_socket->Receive(std::as_writable_bytes(buffer.subspan(count)));
        }
        if (io.error == 0 && io.bytes == 0) break;  // the peer closed the connection
        if (io.error == 0) {
            count += static_cast<uint32_t>(io.bytes);
            continue;
        }
        SetErrorCode(io.error);
        bool reopenCase = false;
        switch (io.error) {
            case platform::kWsaeNotSock:
                LogError("TCP read invalid socket on %ld try", attempt);
                reopenCase = true;
                break;
            case platform::kWsaeConnReset:
                LogError("TCP read connection reset on %ld try", attempt);
                reopenCase = true;
                break;
            case platform::kWsaeTimedOut:
                LogError("TCP read timeout %ld try %lu ms, time-out=%lu ms", attempt,
                         m_clock.TickCount() - started, timeout);
                break;
            default:
                LogError("TCP read fatal error %ld on %ld try", io.error, attempt);
                return false;
        }
        if (attempt >= 2) break;
        if (reopenCase) {
            // When a failed reopen leaves no socket, the next pass reports kWsaeNotSock and stops
            // here instead of reopening again.
            if (reopenFailed) return false;
            reopenFailed = !Reopen();
        }
    }
    // Clears a time-out or reset recorded by an earlier attempt that a later one made good; an
    // empty buffer arrives here at once and succeeds.
    if (count == length) return SetErrorCode(0);
    LogError("TCP read error - expected %lu received %lu", length, count);
    // A peer that closed the connection leaves no socket error to report.
    if (m_dwLastErrorCode == 0) SetErrorCode(armcode::kTcpCannotCommunicate);
    return false;
}

bool COrxCommTCP::Write(std::span<const uint8_t> data, uint32_t& count)
{
    count = 0;
    if (!m_bOpen || !m_socket) return SetErrorCode(armcode::kNotConnected);
    m_socket->SetSendTimeout(m_dwTimeout);
    bool reopenFailed = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A reopen that left no socket ends here, and the last error code is the one the reopen
        // stored.
        if (!m_socket) break;
        platform::SocketIo io = m_socket->Send(std::as_bytes(data));
        if (io.error == 0) {
            count = static_cast<uint32_t>(io.bytes);
            // A short send is not continued: count tells what went out and the call fails.
            return io.bytes == data.size() ? SetErrorCode(0) : SetErrorCode(armcode::kTcpCannotCommunicate);
        }
        SetErrorCode(io.error);
        if (io.error == platform::kWsaeNotSock) {
            LogError("TCP write invalid socket");
        } else if (io.error == platform::kWsaeConnReset) {
            LogError("TCP write connection reset");
        } else {
            LogError("TCP write fatal error %ld", io.error);
            return false;
        }
        if (reopenFailed) return false;
        // After a first failure, the second pass sends the whole data again from its first byte.
        reopenFailed = !Reopen();
    }
    return false;
}

void COrxCommTCP::Flush()
{
    if (!m_socket) return;
    // 1 ms makes the receive fail almost at once when nothing is waiting, which ends the loop;
    // that error is not stored.
    m_socket->SetReceiveTimeout(1);
    std::array<std::byte, 256> scratch;
    for (;;) {
        platform::SocketIo io = m_socket->Receive(scratch);
        if (io.error != 0 || io.bytes == 0) break;
    }
    // Bridge replies are received without setting a time-out, so the normal one must be back.
    m_socket->SetReceiveTimeout(m_dwTimeout);
}
