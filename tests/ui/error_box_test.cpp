/*
 * Checks that a text raised inside a guarded method reaches the message box given to the error
 * box, using a box that records its calls.
 */
#include "ui/error_box.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::FieldsAre;

class RecordingMessageBox : public ui::IMessageBox {
public:
    struct Shown {
        std::string text, caption;
        uint32_t flags;
    };
    int Show(const std::string& text, const std::string& caption, uint32_t flags) override
    {
        shown.push_back({text, caption, flags});
        return 1;
    }
    std::vector<Shown> shown;
};

TEST(ErrorBox, AGuardedMethodShowsItsRaisedTextInAWarningBoxInFront)
{
    RecordingMessageBox box;
    ui::cErrorBox errorBox(&box);
    int result = 0;
    // The lambda raises instead of returning, so the guarded call gives back the 0 set above.
    EXPECT_EQ(
        KELT_GUARDED("cDevice::Open", result, errorBox.Policy(), [&]() -> int { RaiseError("Open -> 5"); }),
        0);
    EXPECT_THAT(box.shown, ElementsAre(FieldsAre("Open -> 5", "KeltService", 0x10030u)));
}

TEST(ErrorBox, WithoutAMessageBoxNothingIsShown)
{
    // Passing means not crashing: both calls must cope with a null box.
    ui::cErrorBox errorBox(nullptr);
    errorBox.ShowRaised("text");
    errorBox.ShowUnknown();
}

}  // namespace
