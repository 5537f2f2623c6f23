// The current arm's reset dialog: the reset polls the arm on the thread that holds
// its lock and only sends display updates, axis by axis, until every encoder is
// reset.
#include "arm/mover/orx_reset_dialog.h"

#include <gtest/gtest.h>

#include "foundation/operator/ui_services.h"
#include "tests/arm/support/arm_fixtures.h"

namespace {

// Records the dialog's updates; resets the arm's encoders one per poll, from the
// second poll on, as an operator moving the arm would.
class ScriptedResetDisplay : public ui::IArmResetDisplay {
public:
    ScriptedResetDisplay(armtest::cLoopbackArm& arm, std::vector<std::string>& seen)
        : events(seen), m_arm(arm)
    {
    }

    void Open(int32_t armType, const std::vector<char>& axisLetters) override
    {
        events.push_back("open " + std::to_string(armType) + " " +
                         std::string(axisLetters.begin(), axisLetters.end()));
        m_axes = axisLetters.size();
    }
    void ShowAxisReset(std::size_t axis) override { events.push_back("axis " + std::to_string(axis)); }
    void ShowStatus(const std::string& text) override
    {
        if (!text.empty()) return events.push_back("status");
        // Called at the start of each poll.
        if (++m_polls >= 2 && m_polls - 2 < static_cast<int>(m_axes))
            m_arm.arm.SetEncoderReset(static_cast<std::size_t>(m_polls - 2), true);
    }
    bool ClosedByOperator() const override { return false; }
    void Close() override { events.push_back("close"); }

    std::vector<std::string>& events;

private:
    armtest::cLoopbackArm& m_arm;
    std::size_t m_axes = 0;
    int m_polls = 0;
};

TEST(OrxResetDialogTest, TheResetPollsTheArmAndMarksEachAxisAsItIsReset)
{
    CKeltSettings settings;
    platform::FakeClock clock;
    armtest::cLoopbackArm* fixture = nullptr;
    std::vector<std::string> events;
    sMoverContext context{.clock = clock, .settings = settings};
    context.makeResetDisplay = [&]() -> std::unique_ptr<ui::IArmResetDisplay> {
        return std::make_unique<ScriptedResetDisplay>(*fixture, events);
    };
    armtest::sLoopbackOptions options;
    options.resetDialog = OrxResetDialog(context);
    ASSERT_TRUE(options.resetDialog);
    armtest::cLoopbackArm arm(options);
    fixture = &arm;
    ASSERT_TRUE(arm.OpenWired());
    arm.arm.SetEncodersReset(false);
    const uint32_t axes = arm.Board().GetNumberOfBoards(BOARD_ENCODER);
    ASSERT_GT(axes, 0u);

    ASSERT_TRUE(arm.Board().Reset(false, 7));
    EXPECT_TRUE(arm.Board().AreAllEncodersReset());
    std::vector<std::string> expected = {"open 7 " + std::string("ABCDEFGHI").substr(0, axes)};
    for (uint32_t axis = 0; axis < axes; ++axis) expected.push_back("axis " + std::to_string(axis));
    expected.push_back("status");
    expected.push_back("close");
    EXPECT_EQ(events, expected);
}

TEST(OrxResetDialogTest, WithoutAResetDisplayThereIsNoDialog)
{
    CKeltSettings settings;
    platform::FakeClock clock;
    const sMoverContext context{.clock = clock, .settings = settings};
    EXPECT_FALSE(OrxResetDialog(context));
}

}  // namespace
