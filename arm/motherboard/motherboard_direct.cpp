// Direct commands relayed by the motherboard to one board of the arm's bus, and
// the board operations built on them.
#include <algorithm>
#include <array>

#include "arm/arm_result_codes.h"
#include "arm/motherboard/motherboard.h"
#include "arm/transport/orx_crc.h"
#include "arm/wire_bytes.h"
#include "foundation/error_raising.h"
#include "foundation/log/log.h"

namespace {

// With 254 bytes the count is 255, the largest value one byte holds; one more would wrap it to 0.
constexpr std::size_t kMaxDirectCommandBytes = 254;  // the count byte holds n + 1
constexpr uint8_t kAck = 6;
constexpr uint8_t kNak = 21;
// Combined with the address by OR, so address 3 goes out as 0xF3. Only the low four bits of the
// address stay distinguishable.
constexpr uint8_t kExtendedAddress = 0xF0;

// Puts the tens in the high half and the units in the low half: 59 becomes 0x59. The value must be
// 0 to 99, as larger ones do not fit two decimal digits.
uint8_t ToBcd(uint32_t value)
{
    return static_cast<uint8_t>((value / 10) << 4 | (value % 10));
}
// Reverse of ToBcd: 0x59 gives 5 * 10 + 9 = 59. The halves are not checked to be decimal digits.
uint16_t FromBcd(uint8_t value)
{
    return static_cast<uint16_t>((value >> 4) * 10 + (value & 15));
}

}  // namespace

// Wraps a board command in a motherboard request and unwraps the reply. The answer buffer is
// written only after all checks have passed. A default span as answer means that no reply is
// expected; with a buffer, pAnswerLength is required.
bool COrxMotherboard::DirectCommand(uint8_t address, std::span<const uint8_t> command,
                                    std::span<uint8_t> answer, uint32_t* pAnswerLength, bool extendedAddress)
{
    return RunOperation(
        "COrxMotherboard::DirectCommand", __LINE__, ORX_OP_DIRECT_COMMAND, StatisticsSlotOfAddress(address),
        [&] {
            auto timeout = m_channel.ApplyCommandTimeout('d');
            const bool wantAnswer = answer.data() != nullptr;
            if (command.empty() || (wantAnswer && pAnswerLength == nullptr))
                Fail(armcode::kBadArgument, "Bad argument");
            if (command.size() > kMaxDirectCommandBytes)
                Fail(armcode::kBadArgumentSize, platform::Format("Direct command too long (%lu > %lu)",
                                                                 command.size(), kMaxDirectCommandBytes));
            // Cleared once the arguments are accepted, so a later failure leaves a length of 0.
            if (pAnswerLength != nullptr) *pAnswerLength = 0;

            // Seven bytes surround the command: two for the length, 'd', a zero, address, count
            // and CRC. The command 48 00 to address 3 gives 09 00 'd' 00 03 03 48 00 and then the
            // CRC.
            std::vector<uint8_t> request(command.size() + 7);
            PutLe16(std::span(request).first<2>(), static_cast<uint16_t>(request.size()));
            request[2] = 'd';
            request[3] = 0;
            request[4] = extendedAddress ? static_cast<uint8_t>(address | kExtendedAddress) : address;
            // The count includes one byte beyond the command, the CRC at the end.
            request[5] = static_cast<uint8_t>(command.size() + 1);
            std::copy(command.begin(), command.end(), request.begin() + 6);
            // Covers address, count and command, but not the four bytes meant for the motherboard.
            // For a two-byte command that is four bytes, from index 4 to 7.
            request.back() = ::ComputeCrc8(std::span(request).subspan(4, command.size() + 2));

            if (!wantAnswer) {
                if (!ExecuteRequest(request, nullptr, 0)) m_channel.FailRequest();
                return true;
            }
            const auto started = m_clock.Monotonic();
            std::span<const uint8_t> reply;
            const bool executed = ExecuteRequest(request, &reply, 'D');
            const auto elapsedMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.Monotonic() - started).count();
            // The channel may have no transport after a failed request, hence the test before
            // asking for the timeout.
            const uint32_t currentTimeout = m_channel.Comm() ? m_channel.Comm()->GetTimeout() : 0;
            // Traces slow commands: with a timeout of 600 ms, those that took more than 360 ms.
            if (static_cast<double>(elapsedMs) > 0.6 * currentTimeout)
                LogTrace("DC execution time:%ld", elapsedMs);
            if (!executed) {
                if (m_lastError.Get() == armcode::kNoAnswer && !IsLoggingLevelAtLeast30())
                    LogTrace("Timeout:%ld - Execution time:%ld", currentTimeout, elapsedMs);
                m_channel.FailRequest();
            }
            // A non-zero motherboard code does not always end the command; Analyse decides whether
            // it counts as a failure.
            if (reply[4] != 0 && !m_lastError.Analyse(reply[4]))
                RaiseError("RequestReturnCode = %ld", reply[4]);
            if (reply.size() < 8)
                Fail(armcode::kBadMessageLength,
                     platform::Format("Direct command answer too short (%lu)", reply.size()));
            // Byte 5 is the error code of the addressed board, separate from the motherboard's own
            // code at byte 4.
            if (reply[5] != 0)
                Fail(armcode::kCheckArmReturnCode, platform::Format("BoardErrorCode = %ld", reply[5]));
            // Counts the data bytes plus the CRC, as in the request. Seven data bytes give m = 8,
            // so the reply needs at least 16 bytes and the CRC is at index 15.
            const uint32_t m = reply[7];
            // Must come before the uses of m - 1, which would wrap to a huge unsigned number for m
            // = 0.
            if (m == 0) Fail(armcode::kBadAnswer, "Direct command answer without its length");
            if (reply.size() < 8u + m)
                Fail(armcode::kBadMessageLength,
                     platform::Format("Direct command answer of %lu bytes announces %lu data bytes",
                                      reply.size(), m - 1));
            if (m - 1 > answer.size())
                Fail(armcode::kInsufficientBuffer,
                     platform::Format("Answer length (%u) > Size of answer buffer (%lu)", m - 1,
                                      answer.size()));
            // The range starts at the board's error code and ends with the last data byte: for m =
            // 8 that is ten bytes, index 5 to 14.
            const uint8_t computed = ::ComputeCrc8(reply.subspan(5, m + 2));
            const uint8_t received = reply[7 + m];
            if (computed != received)
                Fail(armcode::kBadCrc, platform::Format("Bad CRC : %ld != %ld", received, computed));
            std::copy_n(reply.begin() + 8, m - 1, answer.begin());
            *pAnswerLength = m - 1;
            return true;
        });
}

// For commands that a board answers with just ACK or NAK. Success returns normally and failures
// leave through Fail or RaiseError, so it must be called inside an operation lambda, as its
// callers here do.
void COrxMotherboard::SendAckedDirectCommand(uint8_t address, std::span<const uint8_t> command, bool extended)
{
    // Room for the longest expected reply, a NAK with one more byte; a longer one already fails in
    // DirectCommand.
    std::array<uint8_t, 2> answer{};
    uint32_t length = 0;
    if (!DirectCommand(address, command, answer, &length, extended)) RaiseError("DirectCommand -> FALSE");
    if (length == 1 && answer[0] == kAck) return;
    if (length == 2 && answer[0] == kNak) Fail(armcode::kCheckArmReturnCode, "NAK received");
    Fail(armcode::kBadAnswer, "Bad answer");
}

// Turns an encoder number, counted from 0 among encoder boards, into its record. The result is
// never null, but the call must be made inside an operation, because a missing board leaves
// through Fail.
const sBoardInfo* COrxMotherboard::EncoderOrFail(uint32_t encoderIndex)
{
    const sBoardInfo* encoder = m_boards.NthBoard(BOARD_ENCODER, encoderIndex);
    if (encoder == nullptr) Fail(armcode::kBadArgument, "No encoder board found!");
    return encoder;
}

// Reads a parameter of exactly value.size() bytes, 1 to 8, so the caller must know the size
// beforehand. The result is a code, not a bool.
uint32_t COrxMotherboard::GetP1Parameter(uint8_t address, uint8_t parameterId, std::span<uint8_t> value,
                                         std::span<const uint8_t> extra)
{
    return RunCodeOperation("COrxMotherboard::GetP1Parameter", __LINE__, ORX_OP_GET_P1_PARAMETER, 0, [&] {
        if (value.empty()) Fail(armcode::kBadArgument, "dwExpectedVariableSize < 1");
        if (value.size() > 8) Fail(armcode::kBadArgument, "dwExpectedVariableSize > 8");
        if (extra.size() > 5) Fail(armcode::kBadArgument, "dwParamSize > 5");
        std::vector<uint8_t> command = {0x59, parameterId};
        command.insert(command.end(), extra.begin(), extra.end());
        // Two leading bytes plus the largest value of eight.
        std::array<uint8_t, 10> answer{};
        uint32_t length = 0;
        if (!DirectCommand(address, command, answer, &length, false)) RaiseError("DirectCommand -> FALSE");
        // A value has at least one byte, so a good answer has at least three; a two-byte NAK can
        // therefore never pass for a value.
        if (length != value.size() + 2) {
            LogBuffer("Request:", command);
            m_channel.LogReceived();
            if (length == 2 && answer[0] == kNak) Fail(armcode::kCheckArmReturnCode, "NAK received");
            Fail(armcode::kBadAnswer, "Bad answer");
        }
        if (value.size() == 2) {
            // The wire carries a 2-byte value high byte first.
            value[0] = answer[3];
            value[1] = answer[2];
        } else {
            std::copy_n(answer.begin() + 2, value.size(), value.begin());
        }
    });
}

// Counterpart of GetP1Parameter with the same swap for two-byte values, so what one writes the
// other reads back in the same byte order. Here the board only acknowledges.
uint32_t COrxMotherboard::SetP1Parameter(uint8_t address, uint8_t parameterId, std::span<const uint8_t> value)
{
    return RunCodeOperation("COrxMotherboard::SetP1Parameter", __LINE__, ORX_OP_SET_P1_PARAMETER, 0, [&] {
        if (value.empty()) Fail(armcode::kBadArgument, "iValueSize < 1");
        if (value.size() > 8) Fail(armcode::kBadArgument, "iValueSize > 8");
        std::vector<uint8_t> command = {0x58, parameterId};
        if (value.size() == 2)
            command.insert(command.end(), {value[1], value[0]});
        else
            command.insert(command.end(), value.begin(), value.end());
        SendAckedDirectCommand(address, command, false);
    });
}

uint32_t COrxMotherboard::GetRTCC(uint8_t address, platform::SystemTime& time)
{
    return RunCodeOperation("COrxMotherboard::GetRTCC", __LINE__, ORX_OP_GET_RTCC, 0, [&] {
        const uint8_t command[2] = {0x48, 0x00};
        std::array<uint8_t, 7> answer{};
        uint32_t length = 0;
        if (!DirectCommand(address, command, answer, &length, false)) RaiseError("DirectCommand -> FALSE");
        if (length == 7 && answer[0] == 0x48) {
            // Clears the fields that the answer does not carry, so nothing from the caller's old
            // value remains. On failure time is not touched.
            time = platform::SystemTime{0, 0, 0, 0, 0, 0, 0, 0};
            time.wMonth = FromBcd(answer[1]);
            time.wDay = FromBcd(answer[2]);
            // The year has two digits, so 0x24 means 2024. A year byte of 0 leaves wYear at 0
            // instead of making it 2000.
            if (answer[3] != 0) time.wYear = static_cast<uint16_t>(2000 + FromBcd(answer[3]));
            time.wHour = FromBcd(answer[4]);
            time.wMinute = FromBcd(answer[5]);
            time.wSecond = FromBcd(answer[6]);
            return;
        }
        if (length == 2 && answer[0] == kNak) Fail(armcode::kCheckArmReturnCode, "NAK received");
        Fail(armcode::kBadAnswer, "Bad answer");
    });
}

uint32_t COrxMotherboard::SetRTCC(uint8_t address, const platform::SystemTime& time)
{
    return RunCodeOperation("COrxMotherboard::SetRTCC", __LINE__, ORX_OP_SET_RTCC, 0, [&] {
        // The clock holds only two year digits. The check also keeps the subtraction of 2000 below
        // from wrapping: 2024 gives 24, sent as 0x24.
        if (time.wYear < 2000 || time.wYear > 2099)
            Fail(armcode::kBadArgument,
                 platform::Format("Year %u cannot be set in the arm's clock", time.wYear));
        const uint8_t command[8] = {0x48,
                                    0xFF,
                                    ToBcd(time.wMonth),
                                    ToBcd(time.wDay),
                                    ToBcd(time.wYear - 2000u),
                                    ToBcd(time.wHour),
                                    ToBcd(time.wMinute),
                                    ToBcd(time.wSecond)};
        SendAckedDirectCommand(address, command, false);
    });
}

// Reads a 32-bit register from an encoder given by its number, not its address. value is cleared
// first, so it is 0 after any failure.
bool COrxMotherboard::GetRegisterValue(uint32_t encoderIndex, uint16_t registerId, uint32_t& value)
{
    value = 0;
    return RunOperation("COrxMotherboard::GetRegisterValue", __LINE__, ORX_OP_GET_REGISTER_VALUE, 0, [&] {
        const sBoardInfo* encoder = EncoderOrFail(encoderIndex);
        // The register number goes low byte first: register 20 is sent as 47 14 00 01.
        const uint8_t command[4] = {0x47, static_cast<uint8_t>(registerId),
                                    static_cast<uint8_t>(registerId >> 8), 0x01};
        std::array<uint8_t, 5> answer{};
        uint32_t length = 0;
        if (!DirectCommand(encoder->byAddress, command, answer, &length, true))
            RaiseError("DirectCommand -> FALSE");
        if (length != 5) {
            LogError("GetRegisterValue - dwNumberOfBytesReceived %d", length);
            Fail(armcode::kBadAnswer, "Bad answer");
        }
        // The value follows the first answer byte, low byte first: 10 27 00 00 gives 10000.
        value = GetLe32(std::span(answer).subspan<1, 4>());
        return true;
    });
}

bool COrxMotherboard::SendEncoderResolution(uint32_t encoderIndex, uint16_t resolution)
{
    return RunOperation("COrxMotherboard::SendEncoderResolution", __LINE__, 0, 0, [&] {
        const sBoardInfo* encoder = EncoderOrFail(encoderIndex);
        // The resolution goes low byte first: 20000 is 0x4E20 and is sent as 20 4E.
        const uint8_t command[4] = {0x58, 0x01, static_cast<uint8_t>(resolution),
                                    static_cast<uint8_t>(resolution >> 8)};
        SendAckedDirectCommand(encoder->byAddress, command, true);
        return true;
    });
}

// Sends a default to each encoder board except those of subtype 1 or 2. The first failure ends the
// loop, and encoders already handled keep what they were sent.
bool COrxMotherboard::SendDefaultEncodersResolutions()
{
    return RunOperation("COrxMotherboard::SendDefaultEncodersResolutions", __LINE__, 0, 0, [&] {
        for (uint32_t n = 0; const sBoardInfo* encoder = m_boards.NthBoard(BOARD_ENCODER, n); ++n) {
            if (encoder->dwSubType == 1 || encoder->dwSubType == 2) continue;
            // Addresses 0 to 3 get 20000 and those from 4 up get 10000.
            const uint16_t resolution = encoder->byAddress < 4 ? 20000 : 10000;
            // n also counts the skipped encoders, which keeps it equal to the number that
            // SendEncoderResolution looks up.
            if (!SendEncoderResolution(n, resolution)) RaiseError("SendEncoderResolution -> FALSE");
        }
        return true;
    });
}

bool COrxMotherboard::SetTriggerGenerator(uint8_t period)
{
    return RunOperation("COrxMotherboard::SetTriggerGenerator", __LINE__, ORX_OP_SET_TRIGGER_GENERATOR, 0,
                        [&] {
                            // Both ends are allowed: 5 and 50 pass, while 4 and 51 are refused
                            // before any board is looked up.
                            if (period < 5 || period > 50)
                                Fail(armcode::kBadArgument, "byPeriod < 5 || byPeriod > 50 !");
                            // Only the first event board is set; others, if present, are left
                            // alone.
                            const sBoardInfo* eventBoard = m_boards.NthBoard(BOARD_EVENT, 0);
                            if (eventBoard == nullptr) RaiseError("No event board found !");
                            const uint8_t command[4] = {0x58, 0x09, period, 0x00};
                            SendAckedDirectCommand(eventBoard->byAddress, command, true);
                            return true;
                        });
}
