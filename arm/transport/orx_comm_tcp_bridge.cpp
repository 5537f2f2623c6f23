// Command mode of the arm's Wi-Fi bridge module: login, pass-through and the
// serial input size. The login line carries the module's password; it is read from
// the key file when needed and never logged.
#include <algorithm>
#include <array>

#include "arm/arm_result_codes.h"
#include "arm/link_default_services.h"
#include "arm/transport/orx_comm_tcp.h"
#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "platform/format.h"

namespace {

// Sent bare: unlike the commands it has no closing "\r".
constexpr std::string_view kEscape = "~~~ds";
constexpr std::string_view kPassThrough = "pass\r";
constexpr std::size_t kReplyCapacity = 100;
constexpr std::size_t kCommandReplyCapacity = 63;  // a 64-byte buffer with its terminator

// Used for messages: "apply-cfg serial\r" is shown without its line end. The result is a view into
// the caller's text.
std::string_view TrimLineEnd(std::string_view text)
{
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == '\0'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

// The bridge commands run this first, since SendText and ReceiveReply use m_socket without a test
// of their own. The order of the tests decides which code is stored when more than one fails.
bool COrxCommTCP::CheckBridgeMode()
{
    if (m_ePortChoice != ORX_PORT_23) return SetErrorCode(armcode::kBadWifiChipset);
    if (!m_bWireless) return SetErrorCode(armcode::kOnlyIfWireless);
    if (!m_socket) return SetErrorCode(armcode::kNotConnected);
    return true;
}

// A short send counts as a failure, and the socket's own error number is replaced by one general
// code. Unlike Write, this makes no attempt to reopen.
bool COrxCommTCP::SendText(std::string_view text)
{
    platform::SocketIo io = m_socket->Send(std::as_bytes(std::span(text.data(), text.size())));
    if (io.error != 0 || io.bytes != text.size()) return SetErrorCode(armcode::kTcpCannotCommunicate);
    return true;
}

std::string COrxCommTCP::ReceiveReply(std::size_t capacity)
{
    std::string reply(capacity, '\0');
    platform::SocketIo io = m_socket->Receive(std::as_writable_bytes(std::span(reply.data(), reply.size())));
    // A failed receive and a closed connection both give an empty reply, which IsAcceptedReply
    // refuses.
    reply.resize(io.error == 0 ? io.bytes : 0);
    return reply;
}

bool COrxCommTCP::IsAcceptedReply(std::string_view reply)
{
    // Only the start counts: "OK\r\n" and "OK done" pass, "O" and an empty reply do not.
    return reply.size() > 1 && reply.starts_with("OK");
}

std::string COrxCommTCP::LoginLine() const
{
    const IKeySource& keys = m_options.pKeys != nullptr ? *m_options.pKeys : KeyFileKeySource();
    auto user = keys.GetKey(kKeyArmWiFiBridgeUser);
    auto password = keys.GetKey(kKeyArmWiFiBridgePassword);
    // One missing entry is enough to return the empty line that BridgeLogin treats as no login.
    if (!user || !password) return {};
    return "auth " + *user + " " + *password + "\r";
}

bool COrxCommTCP::BridgeEscape()
{
    if (!CheckBridgeMode() || !SendText(kEscape)) return false;
    // No reply is read after the escape; the pause alone separates it from what is sent next.
    m_clock.Sleep(100);
    return true;
}

bool COrxCommTCP::BridgeLogin()
{
    if (!CheckBridgeMode()) return false;
    std::string line = LoginLine();
    if (line.empty()) {
        LogError("COrxCommTCP::BridgeLogin - the key file holds no Wi-Fi bridge user name and password");
        return SetErrorCode(armcode::kTcpCannotCommunicate);
    }
    bool sent = SendText(line);
    std::fill(line.begin(), line.end(), '\0');
    if (!sent) return false;
    if (!IsAcceptedReply(ReceiveReply(kReplyCapacity))) return SetErrorCode(armcode::kTcpCannotCommunicate);
    return true;
}

bool COrxCommTCP::BridgePassThrough()
{
    if (!CheckBridgeMode() || !SendText(kPassThrough)) return false;
    if (!IsAcceptedReply(ReceiveReply(kReplyCapacity))) return SetErrorCode(armcode::kTcpCannotCommunicate);
    return true;
}

bool COrxCommTCP::BridgeLoginPassThrough()
{
    // Pass-through is requested only after an accepted login.
    if (!BridgeLogin() || !BridgePassThrough()) return false;
    m_bOpen = true;
    return true;
}

// Walks the module through escape, login, the two commands and back to pass-through. Each
// RaiseError leaves the sequence, so the steps after a failure are skipped. A size of 512 sends
// "input-size 512\r" and waits for its reply before "apply-cfg serial\r" goes out.
bool COrxCommTCP::BridgeSetInputSize(uint16_t size)
{
    bool result = false;
    return KELT_GUARDED("COrxCommTCP::BridgeSetInputSize", result, [&] {
        if (!CheckBridgeMode()) RaiseError("Bridge command mode not available -> 0x%lX", m_dwLastErrorCode);
        if (!BridgeEscape()) RaiseError("BridgeEscape -> 0x%lX", m_dwLastErrorCode);
        if (!BridgeLogin()) RaiseError("BridgeLogin -> 0x%lX", m_dwLastErrorCode);
        const std::string commands[] = {platform::Format("input-size %u\r", size), "apply-cfg serial\r"};
        for (const std::string& command : commands) {
            if (!SendText(command))
                RaiseError("Send '%hs' -> 0x%lX", TrimLineEnd(command), m_dwLastErrorCode);
            std::string reply = ReceiveReply(kCommandReplyCapacity);
            if (!IsAcceptedReply(reply)) {
                // A refused reply sets no error code by itself, so one is stored before the raise.
                SetErrorCode(armcode::kTcpCannotCommunicate);
                RaiseError("'%hs' -> '%hs'", TrimLineEnd(command), TrimLineEnd(reply));
            }
        }
        if (!BridgePassThrough()) RaiseError("BridgePassThrough -> 0x%lX", m_dwLastErrorCode);
        return true;
    });
}
