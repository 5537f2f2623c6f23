/*
 * Raises errors inside guarded methods and checks what the error box's policy makes of them. With
 * a message box the raised text is shown; without one it reaches the log alone. In both cases the
 * guarded call gives back the result variable it was handed.
 */
#include "foundation/operator/error_box.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "tests/foundation/global_log_capture.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::FieldsAre;
using ::testing::MatchesRegex;

class RecordingMessageBox : public ui::IMessageBox {
public:
    struct Shown {
        std::string text, caption;
        uint32_t flags;
    };
    int Show(const std::string& text, const std::string& caption, uint32_t flags) override
    {
        shown.push_back({text, caption, flags});
        // Answers 1, the Windows code for the OK button.
        return 1;
    }
    std::vector<Shown> shown;
};

TEST(ErrorBox, AGuardedMethodShowsItsRaisedTextInAWarningBoxInFront)
{
    RecordingMessageBox box;
    ui::cErrorBox errorBox(&box);
    int result = 0;
    EXPECT_EQ(
        KELT_GUARDED("cDevice::Open", result, errorBox.Policy(), [&]() -> int { RaiseError("Open -> 5"); }),
        0);
    // 0x10030 joins the Windows flags for a foreground window (0x10000) and a warning icon (0x30).
    EXPECT_THAT(box.shown, ElementsAre(FieldsAre("Open -> 5", "KeltService", 0x10030u)));
}

// Without a message box the guarded method still logs what it caught and returns
// its failure; nothing is shown.
TEST(ErrorBox, WithoutAMessageBoxNothingIsShown)
{
    ui::cErrorBox errorBox(nullptr);
    testsupport::GlobalLogCapture log;
    // Not zero, so the 7 expected below can come from nowhere but this variable.
    int result = 7;
    EXPECT_EQ(
        KELT_GUARDED("cDevice::Open", result, errorBox.Policy(), [&]() -> int { RaiseError("Open -> 5"); }),
        7);
    // An int carries no text, so the log line falls back to "Unknown exception".
    EXPECT_EQ(KELT_GUARDED("cDevice::Close", result, errorBox.Policy(), [&]() -> int { throw 5; }), 7);
    EXPECT_THAT(log.Lines(), Contains(MatchesRegex(R"(Error\|cDevice::Open\([0-9]+\) - Open -> 5)")));
    EXPECT_THAT(log.Lines(),
                Contains(MatchesRegex(R"(Error\|cDevice::Close\([0-9]+\) - Unknown exception)")));
}

}  // namespace
