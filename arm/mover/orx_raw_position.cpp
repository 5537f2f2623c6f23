// COrx::StoreRawArmPos: the encoder readings of the last position set as the
// kinematic model reads them, with the ZT encoders' error reports.
#include <cstring>

#include "arm/mover/orx.h"
#include "foundation/operator/error_box.h"
#include "foundation/translation/trans_engine.h"
#include "vendorlibs/kinematics/solve/arm_sample.h"

namespace {

// Packs the encoder boards' latest readings into the block the kinematic model reads and reports
// encoder errors on the way. StoreRawArmPos goes through each reading of each encoder and chooses
// the source of the count by the board's subtype. Errors go to the monitoring, the log and, if
// enabled, the display, and the return code tells the caller about them. m_LastErrorRegisters
// lasts between calls, so that the monitoring gets new occurrences instead of running totals. The
// boards come from m_Boards, so CopyBoards has to run first.
constexpr uint32_t kIndicatorZtStatus = 21000;
constexpr uint32_t kIndicatorZt40Register8 = 22000;
constexpr uint32_t kIndicatorZt40Register9 = 22100;
constexpr uint32_t kIndicatorZt40Status = 22200;
constexpr uint32_t kTextEncoderError = 30091;

// The reading quality a ZT40 encoder's status stands for, in percent.
int32_t ReadingQuality(uint8_t status)
{
    // For example, status 4 gives 50, 6 gives 25, and 7 or more gives 0. The value is used only in
    // the log text.
    if (status <= 1) return 100;
    if (status <= 3) return 75;
    if (status <= 5) return 50;
    return status == 6 ? 25 : 0;
}

}  // namespace

// Returns 0, kOrxNoEncoderBoard with the block untouched, or kOrxEncoderReadingError with the
// block written all the same. The caller has to check the code before using the sample.
ResultCode COrx::StoreRawArmPos(uint32_t& readingCount, std::span<std::byte, kArmSampleBlockSize> block)
{
    constexpr const char* kMethod = "COrx::StoreRawArmPos";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        readingCount = 0;
        if (m_Boards.encoderCount == 0) return kOrxNoEncoderBoard;
        const sBoardInfo* first = m_Boards.encoders[0];
        // Both counts are limited to the sample's array sizes. The first board's number of
        // readings is used for all boards.
        const uint32_t encoders = std::min<uint32_t>(m_Boards.encoderCount, kinematics::kMaxAxes);
        readingCount = std::min<uint32_t>(first->encoder.dwNumberOfReadings, kinematics::kMaxReadings);
        kinematics::ArmSample sample;
        // The first board's first reading gives the time and trigger for the whole sample.
        sample.timeStamp = first->encoder.readings[0].dwTime;
        sample.triggerIndex = first->encoder.readings[0].dwTriggerCounter;

        bool failure = false;
        for (uint32_t r = 0; r < readingCount; ++r) {
            for (uint32_t k = 0; k < encoders; ++k) {
                const sBoardInfo* board = m_Boards.encoders[k];
                const sEncoderReading& reading = board->encoder.readings[r];
                kinematics::EncoderReading& entry = sample.readings[r][k];
                // Encoder 0 is reported as 'A', encoder 2 as 'C'.
                const char axis = static_cast<char>('A' + k);
                if (board->dwSubType == 1 && reading.byStatus != 0) {
                    m_Monitoring.PushIndicator(kIndicatorZtStatus, 1, 1, static_cast<uint16_t>(k),
                                               reading.byStatus);
                    LogError("ZT encoder board '%c' returned status %u at position %lu", axis,
                             reading.byStatus, m_dwConnectionCount);
                    ShowEncoderError();
                    failure = true;
                } else if (board->dwSubType == 2 && (reading.byStatus != 0 || reading.wErrorCode != 0)) {
                    // Registers 9 and 8 count the encoder's errors; the indicators get
                    // the occurrences since the last value kept for the board.
                    static constexpr std::pair<uint16_t, uint32_t> kRegisters[2] = {
                        {9, kIndicatorZt40Register9}, {8, kIndicatorZt40Register8}};
                    for (std::size_t i = 0; i < 2; ++i) {
                        uint32_t value = 0;
                        // A register that can't be read or holds 0 leaves the kept value as it is.
                        if (!m_pMotherboard->GetRegisterValue(k, kRegisters[i].first, value) || value == 0)
                            continue;
                        uint32_t& last = m_LastErrorRegisters[k][i];
                        // With 5 kept and 8 read, 3 new occurrences are reported. If 2 is read
                        // next, the counter has started again, so all 2 count.
                        const uint32_t occurrences = value >= last ? value - last : value;
                        last = value;
                        if (occurrences != 0)
                            m_Monitoring.PushIndicator(kRegisters[i].second, occurrences, 1,
                                                       static_cast<uint16_t>(k), 0xFFFF);
                    }
                    // Pushed once for each bad reading, even when the registers show nothing new.
                    // The status can be 0 here if only the error code is set.
                    m_Monitoring.PushIndicator(kIndicatorZt40Status, 1, 1, static_cast<uint16_t>(k),
                                               reading.byStatus);
                    LogError(
                        "ZT40 encoder board '%c' returned a status %u (%ld%%) and errorcode %lu (%s) at "
                        "position "
                        "%lu",
                        axis, reading.byStatus, ReadingQuality(reading.byStatus), reading.wErrorCode,
                        COrxMotherboard::GetEncoderErrorText(reading.wErrorCode), m_dwConnectionCount);
                    ShowEncoderError();
                    failure = true;
                } else if (board->dwSubType == 1 || board->dwSubType == 2) {
                    // After the first failure no more raw angles are stored, and those entries
                    // keep their initial value. Angles stored before it remain.
                    if (!failure) entry.count = static_cast<int32_t>(reading.dwRawAngle);
                } else {
                    entry.count = reading.lPosition;
                    // The casts take the 16 bits as signed, so 0xFFFF becomes -1.
                    entry.interpolation1 = static_cast<int16_t>(reading.wSine);
                    entry.interpolation2 = static_cast<int16_t>(reading.wCosine);
                }
            }
        }
        // The number 1 fills the first four bytes of the block, and the sample follows at offset
        // 4.
        const uint32_t one = 1;
        std::memcpy(block.data(), &one, sizeof one);
        kinematics::WriteArmSample(sample, block.subspan<4, kinematics::kArmSampleBytes>());
        return failure ? kOrxEncoderReadingError : 0;
    });
}

// Needs both the display setting and the flag that PreparePCMM sets for certain user classes. The
// log and the monitoring get the error regardless.
void COrx::ShowEncoderError()
{
    if (!m_context.bOSD_Enabled || !m_pFlags->bDisplayEncoderErrors) return;
    ShowOnDisplay(GlobalTransEngine().GetString(kTextEncoderError), m_context.dwOSD_DefaultColor);
}

// Shows the text in the error box without raising an error, so the caller carries on afterwards.
void COrx::ShowWarning(const std::string& text)
{
    ui::cErrorBox(m_context.pMessageBox).ShowRaised(text);
}

// Without a display the text is dropped silently, so callers need no check of their own.
void COrx::ShowOnDisplay(const std::string& text, uint32_t colour)
{
    if (m_context.pOSD != nullptr) m_context.pOSD->SetText(text, colour);
}
