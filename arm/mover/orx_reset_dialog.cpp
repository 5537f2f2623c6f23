/*
 * Wraps a motherboard in the interface that the reset polling reads and returns a callable that
 * runs one complete reset for a given arm type. Each call builds its own display and adapter,
 * reads the sound settings, and returns what the polling's Run returns.
 */
#include "arm/mover/orx_reset_dialog.h"

#include "foundation/operator/arm_reset_polling.h"

namespace {

// What the poller reads of the motherboard, on the thread that holds its lock.
class cResetArm : public ui::IResetArm {
public:
    explicit cResetArm(COrxMotherboard& board) : m_board(board) {}

    uint32_t EncoderCount() override { return m_board.GetNumberOfBoards(BOARD_ENCODER); }
    char AxisLetter(uint32_t axis) override
    {
        // An axis without board data gets the letter '?', so the display has something to show for
        // it.
        const sBoardInfo* board = m_board.GetEncoderBoardData(axis);
        return board != nullptr ? static_cast<char>(board->encoder.byAxisLetter) : '?';
    }
    bool ReadStatus() override { return m_board.GetStatus(); }
    bool IsEncoderReset(uint32_t axis) override { return m_board.IsEncoderReset(axis); }
    std::string LastErrorText() override { return m_board.GetLastErrorText(); }
    bool PlaysMelodies() override { return m_board.IsPlayMelodySupported(); }
    void PlayMelody(uint8_t index, uint8_t volume) override
    {
        m_board.PlayStoredMelody(index, volume, false);
    }

private:
    COrxMotherboard& m_board;
};

}  // namespace

std::function<int(COrxMotherboard&, int32_t)> OrxResetDialog(const sMoverContext& context)
{
    if (!context.makeResetDisplay) return {};
    // Settings and clock are captured as pointers, so both objects must outlive the returned
    // function; the display factory is copied into it.
    CKeltSettings* settings = &context.settings;
    platform::Clock* clock = &context.clock;
    return
        [makeDisplay = context.makeResetDisplay, settings, clock](COrxMotherboard& board, int32_t armType) {
            const std::unique_ptr<ui::IArmResetDisplay> display = makeDisplay();
            cResetArm arm(board);
            // Read at each call, not when the function is built, so a changed volume or sound file
            // applies from the next reset on.
            const ui::sArmResetSignals signals{
                .playbackVolumePercent = settings->Copy(&CKeltSettings::m_Arm).dwPlaybackVolume,
                .soundFile = settings->Copy(&CKeltSettings::m_Sounds).sAxisReset,
                .soundFolder = settings->Copy(&CKeltSettings::m_Directories).sSoundFiles,
            };
            return ui::cArmResetPolling(arm, *display, *clock, signals).Run(armType);
        };
}
