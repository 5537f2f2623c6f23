/*
 * Polls the arm until every encoder reports its reset, the status read fails or the operator
 * closes the display, and turns the outcome into a dialog result. Run owns the loop and remembers
 * which axes it has already announced; Signal picks between the arm's melodies and a sound file.
 * Every way out of the loop goes through CloseAfter, so the display that Run opened is closed
 * again.
 */
#include "foundation/operator/arm_reset_polling.h"

#include "foundation/files/sound_file.h"
#include "foundation/log/log.h"
#include "foundation/operator/arm_reset_picture.h"
#include "foundation/translation/trans_engine.h"
#include "platform/clock.h"
#include "platform/format.h"

namespace ui {

namespace {

constexpr int kResultOk = 1;
constexpr int kResultCancel = 2;
constexpr uint8_t kAxisMelody = 0;
constexpr uint8_t kDoneMelody = 10;
constexpr uint32_t kTextStatusFailed = 10035;
constexpr uint32_t kTextResetDone = 11002;

}  // namespace

cArmResetPolling::cArmResetPolling(IResetArm& arm, IArmResetDisplay& display, platform::Clock& clock,
                                   sArmResetSignals sounds)
    : m_arm(arm), m_display(display), m_clock(clock), m_sounds(std::move(sounds))
{
}

int cArmResetPolling::Run(int32_t armType)
{
    const uint32_t total = m_arm.EncoderCount();
    uint32_t boards = total;
    // Only the display is limited to `boards`; the loop below still waits for all `total`
    // encoders.
    if (boards > kResetDialogAxes) {
        LogWarn("The arm has %lu encoder boards; the reset dialog shows the first %lu", total,
                static_cast<uint32_t>(kResetDialogAxes));
        boards = kResetDialogAxes;
    }
    std::vector<char> letters;
    for (uint32_t axis = 0; axis < boards; ++axis) letters.push_back(m_arm.AxisLetter(axis));
    std::vector<bool> marked(boards, false);
    m_display.Open(armType, letters);
    const cTransEngine& trans = GlobalTransEngine();
    while (true) {
        m_clock.Sleep(kPollMs);
        // Asked before the arm is read, so a closed dialog ends the run without another status
        // read.
        if (m_display.ClosedByOperator()) return CloseAfter(0, kResultCancel);
        m_display.ShowStatus({});
        if (!m_arm.ReadStatus()) {
            m_display.ShowStatus(
                platform::Format("%s : %s", trans.GetString(kTextStatusFailed), m_arm.LastErrorText()));
            return CloseAfter(kFailureCloseMs, kResultCancel);
        }
        // Starts true each round: an arm with no encoder boards succeeds after its first good
        // read.
        bool all = true;
        for (uint32_t axis = 0; axis < total; ++axis) {
            const bool reset = m_arm.IsEncoderReset(axis);
            all = all && reset;
            // A marked axis is not signalled again, yet it still counts in `all` if it stops
            // reporting its reset.
            if (axis >= boards || marked[axis] || !reset) continue;
            marked[axis] = true;
            m_display.ShowAxisReset(axis);
            Signal(kAxisMelody);
        }
        // The round that marks the last axis gives both signals, the axis one first.
        if (all) {
            Signal(kDoneMelody);
            m_display.ShowStatus(trans.GetString(kTextResetDone));
            return CloseAfter(kSuccessCloseMs, kResultOk);
        }
    }
}

int cArmResetPolling::CloseAfter(uint32_t ms, int result)
{
    // The wait comes before Close so that the operator can read the last status text.
    if (ms != 0) m_clock.Sleep(ms);
    m_display.Close();
    return result;
}

void cArmResetPolling::Signal(uint8_t melody)
{
    if (m_arm.PlaysMelodies()) {
        // 20 percent gives 20 * 255 / 100 = 51; values above 100 would not fit the byte.
        m_arm.PlayMelody(melody, static_cast<uint8_t>(m_sounds.playbackVolumePercent * 255 / 100));
        return;
    }
    platform::SoundOutput& output =
        m_sounds.pOutput != nullptr ? *m_sounds.pOutput : platform::CurrentSoundOutput();
    if (!PlaySoundFile(m_sounds.soundFile, m_sounds.soundFolder, output))
        LogWarn("The sound '%s' could not be played", m_sounds.soundFile);
}

}  // namespace ui
