// Variables of the motherboard ('v'), the arm's LEDs ('l') and probe management
// ('f'), which tells the motherboard how to take readings for the mounted probe.
#include <algorithm>

#include "arm/arm_result_codes.h"
#include "arm/motherboard/motherboard.h"
#include "arm/transport/orx_comm_tcp.h"
#include "arm/wire_bytes.h"
#include "foundation/error_raising.h"
#include "foundation/log/log.h"

namespace {

// Reads and writes motherboard variables, sets the LEDs and tells the arm how to take readings.
// Each operation builds a request whose first two bytes are its own length, sends it through
// ExecuteRequest and finds the arm's return code in byte 4 of the answer. ForceProbeManagement
// also stores the accepted settings in m_ProbeManagement and passes the set size to the event
// queue. Event decoding and the Wi-Fi bridge depend on those, so they change only after the arm
// has agreed.
constexpr std::size_t kMaxVariableBytes = 32;
constexpr uint8_t kMaxReadings = 8;

}  // namespace

// Fills the whole of value, whose size must be exactly that of the variable: a 4-byte value needs
// a 9-byte answer, 5 bytes of header and 4 of data.
bool COrxMotherboard::GetVariable(uint8_t id, std::span<uint8_t> value)
{
    return RunOperation("COrxMotherboard::GetVariable", __LINE__, ORX_OP_GET_VARIABLE, 0, [&] {
        auto timeout = m_channel.ApplyCommandTimeout('v');
        if (value.data() == nullptr) Fail(armcode::kBadArgument, "pbyVariableValue is nul");
        // Byte 4 is 0 to read; SetVariable sends 1 there to write.
        const uint8_t request[6] = {6, 0, 'v', 0, 0, id};
        std::span<const uint8_t> answer;
        if (!ExecuteRequest(request, &answer, 'V')) m_channel.FailRequest();
        // Looked at before the size, so that a refusal is reported with the arm's own code and not
        // as a wrong size.
        if (!m_lastError.Analyse(answer[4])) return false;
        if (answer.size() != value.size() + 5) Fail(armcode::kInvalidSize, "Invalid variable value size");
        std::copy_n(answer.begin() + 5, value.size(), value.begin());
        return true;
    });
}

bool COrxMotherboard::SetVariable(uint8_t id, std::span<const uint8_t> value)
{
    return RunOperation("COrxMotherboard::SetVariable", __LINE__, ORX_OP_SET_VARIABLE, 0, [&] {
        auto timeout = m_channel.ApplyCommandTimeout('v');
        if (value.data() == nullptr) Fail(armcode::kBadArgument, "pbyVariableValue is nul");
        if (value.size() > kMaxVariableBytes)
            Fail(armcode::kBadArgumentSize,
                 platform::Format("Variable value too large (%lu > %lu)", value.size(), kMaxVariableBytes));
        // Six bytes of header and then the value: a 4-byte value gives a request of 10 bytes that
        // starts with 10, 0.
        std::vector<uint8_t> request(value.size() + 6);
        PutLe16(std::span(request).first<2>(), static_cast<uint16_t>(request.size()));
        request[2] = 'v';
        request[3] = 0;
        request[4] = 1;
        request[5] = id;
        std::copy(value.begin(), value.end(), request.begin() + 6);
        std::span<const uint8_t> answer;
        if (!ExecuteRequest(request, &answer, 'V')) m_channel.FailRequest();
        return m_lastError.Analyse(answer[4]);
    });
}

bool COrxMotherboard::LEDsManagement(uint8_t led1, uint8_t led2, uint8_t led3)
{
    return RunOperation("COrxMotherboard::LEDsManagement", __LINE__, ORX_OP_LEDS_MANAGEMENT, 0, [&] {
        const uint8_t request[7] = {7, 0, 'l', 0, led1, led2, led3};
        std::span<const uint8_t> answer;
        if (!ExecuteRequest(request, &answer, 'L')) m_channel.FailRequest();
        return m_lastError.Analyse(answer[4]);
    });
}

bool COrxMotherboard::SetLEDs(uint8_t state1, uint8_t flag1, uint8_t state2, uint8_t flag2, uint8_t state3,
                              uint8_t flag3)
{
    // Packs one LED into a byte, the state in bits 0 to 3 and the flag in bit 4: state 3 with flag
    // 1 gives 0x13. Higher bits of either are dropped.
    const auto led = [](uint8_t state, uint8_t flag) {
        return static_cast<uint8_t>((state & 0x0F) | (flag & 1) << 4);
    };
    // Held until the retry count is back, so that another holder of this lock does not run with
    // the count of 0.
    std::lock_guard lock(m_channel.CommandLock());
    // One attempt only: an LED change that fails is not worth the wait of retries.
    const uint32_t retries = m_channel.RetryCount();
    m_channel.SetRetryCount(0);
    const bool result = LEDsManagement(led(state1, flag1), led(state2, flag2), led(state3, flag3));
    m_channel.SetRetryCount(retries);
    return result;
}

// Checks the settings against the boards, sends them, and only then stores them and brings the
// queue, the bridge and, if asked, the configuration and status into line. A check that fails ends
// the operation before anything is sent.
bool COrxMotherboard::ForceProbeManagement(uint8_t probeSetting, uint8_t probeKind, uint8_t readings,
                                           uint16_t delay, uint8_t triggerCounterFlags, bool refresh,
                                           bool clearQueue)
{
    return RunOperation(
        "COrxMotherboard::ForceProbeManagement", __LINE__, ORX_OP_FORCE_PROBE_MANAGEMENT, 0, [&] {
            auto timeout = m_channel.ApplyCommandTimeout('f');
            if (readings > kMaxReadings)
                Fail(armcode::kBadArgument,
                     platform::Format("Bad argument value %ld > %ld", readings, kMaxReadings));
            if (readings > 1) {
                // Goes through the encoders until NthBoard returns null; a single one of subtype 1
                // or 2 rules out more than one reading.
                for (uint32_t n = 0; const sBoardInfo* encoder = m_boards.NthBoard(BOARD_ENCODER, n); ++n)
                    if (encoder->dwSubType == 1 || encoder->dwSubType == 2)
                        Fail(armcode::kBadArgument, "ZT encoders don't support multiple readings ");
            }
            if ((triggerCounterFlags & 3) != 0) {
                // Only the low 5 bits give the kind: 0x25 counts as 5 and needs an event board
                // with a trigger counter.
                const uint8_t kind = probeKind & 0x1F;
                if (kind == 1) {
                    if (!m_boards.IsExternalTriggerCounterSupported())
                        Fail(armcode::kNotSupportedByArm, "External trigger counter not supported by arm");
                } else if (kind == 4 || kind == 5) {
                    if (!m_boards.IsEventBoardTriggerCounterSupported())
                        Fail(armcode::kNotSupportedByArm, "Event board trigger counter not supported by arm");
                } else {
                    RaiseError("Trigger counter can only be enabled for external trigger probes and iscan");
                }
            }
            // The flags byte is sent only to an arm that supports a trigger counter. It makes the
            // request 10 bytes long with version 1 instead of 9 with version 0, so the length, the
            // version and the push_back below must change together.
            const bool withFlags = m_boards.IsExternalTriggerCounterSupported() ||
                                   m_boards.IsEventBoardTriggerCounterSupported();
            // The delay goes low byte first: 300 is sent as 44, 1.
            std::vector<uint8_t> request = {static_cast<uint8_t>(withFlags ? 10 : 9),
                                            0,
                                            'f',
                                            static_cast<uint8_t>(withFlags ? 1 : 0),
                                            probeSetting,
                                            probeKind,
                                            readings,
                                            static_cast<uint8_t>(delay),
                                            static_cast<uint8_t>(delay >> 8)};
            if (withFlags) request.push_back(triggerCounterFlags);
            std::span<const uint8_t> answer;
            if (!ExecuteRequest(request, &answer, 'F')) m_channel.FailRequest();
            // A refusal returns before the assignment below, so settings the arm did not take are
            // not stored here.
            if (answer[4] != 0) return m_lastError.Analyse(answer[4]);

            // Must come before UpdateBridgeForProbeManagement, which reads the new readings and
            // flags from this member.
            m_ProbeManagement = {probeSetting, probeKind, readings, delay, triggerCounterFlags};
            m_events.SetReadingsPerSet(readings);
            // Events queued under the old settings may form sets of another size, which
            // DequeueEvents would group wrongly; a caller that passes false keeps them.
            if (clearQueue && !ClearEventsQueue(false)) RaiseError("ClearEventsQueue -> FALSE");
            if (m_channel.Type() == ORX_COMM_WIFI_TCP) UpdateBridgeForProbeManagement();
            if (refresh) {
                if (!GetConfiguration()) RaiseError("GetConfiguration -> FALSE");
                if (!GetStatus()) RaiseError("GetStatus -> FALSE");
            }
            return true;
        });
}

// The Wi-Fi bridge module must follow the size of one reading set.
void COrxMotherboard::UpdateBridgeForProbeManagement()
{
    // Yields null when the transport is not a COrxCommTCP, and then there is no bridge to adjust.
    auto* tcp = dynamic_cast<COrxCommTCP*>(m_channel.Comm());
    if (tcp == nullptr) return;
    if (tcp->GetPortChoice() == ORX_PORT_23) {
        if (IsPlusFeaturePack(m_options.featurePack)) return;
        // Bit 0 of the flags selects version 1, whose position events are longer by the trigger
        // counter.
        const std::size_t eventSize =
            m_boards.PositionEventSize((m_ProbeManagement.byTriggerCounterFlags & 1) ? 1 : 0);
        // One full set plus the 6-byte header of the events answer: 3 readings of 22 bytes give
        // 72.
        const auto inputSize = static_cast<uint16_t>(m_ProbeManagement.byReadings * eventSize + 6);
        if (!tcp->BridgeSetInputSize(inputSize)) {
            const uint32_t code = tcp->GetLastErrorCode();
            // The arm has already accepted the settings and m_ProbeManagement holds them, so this
            // failure does not undo them.
            Fail(code, platform::Format("Setting the Wi-Fi bridge input size to %u failed -> 0x%lX (%s)",
                                        inputSize, code, tcp->GetErrorText(code)));
        }
    } else if (tcp->GetPortChoice() == ORX_PORT_8023) {
        if (IsLoggingLevelAtLeast30()) LogTrace("Reopening the Wi-Fi socket on port 8023...");
        // On this port no input size is set; the socket is closed and connected again instead,
        // with a pause in between. If connecting fails, the link stays down and the error is
        // raised.
        tcp->Close();
        m_clock.Sleep(260);
        if (!tcp->Connect()) {
            const uint32_t code = tcp->GetLastErrorCode();
            Fail(code, platform::Format("Reconnecting the Wi-Fi socket failed -> 0x%lX (%s)", code,
                                        tcp->GetErrorText(code)));
        }
        if (IsLoggingLevelAtLeast30()) LogTrace("Wi-Fi socket reopened");
    }
}
