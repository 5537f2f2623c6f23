// The program's icon pictures: every number the desktop shows has a picture of
// its own, 32 x 32, and the pictures that tell states apart differ.
#include "ui/dialogs/program_icons.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/ui/support/ui_fixture.h"
#include "ui/message_box_layout.h"

namespace {

QImage Picture(uint32_t id)
{
    return ui::ProgramIcon(id).pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
}

bool Listed(uint32_t id)
{
    return std::find(std::begin(ui::kProgramIconIds), std::end(ui::kProgramIconIds), id) !=
           std::end(ui::kProgramIconIds);
}

class ProgramIcons : public uitest::UiFixture {};

TEST_F(ProgramIcons, EveryNumberShownHasAPictureOfItsOwn)
{
    OnUi([] {
        for (uint32_t id : ui::kProgramIconIds) {
            const QImage picture = Picture(id);
            ASSERT_FALSE(picture.isNull()) << id;
            EXPECT_EQ(picture.size(), QSize(32, 32)) << id;
        }
        EXPECT_TRUE(ui::ProgramIcon(20999).isNull());
    });
}

TEST_F(ProgramIcons, StatesLookDifferent)
{
    // Connected, disconnected and neutral, for arms and trackers; the check box
    // checked and not; the radio button on and off.
    const std::vector<std::vector<uint32_t>> groups = {
        {20141, 20142, 20143, 100}, {20219, 20217, 20218, 100}, {20190, 20192}, {20116, 20117}};
    OnUi([&] {
        for (const auto& group : groups)
            for (std::size_t a = 0; a < group.size(); ++a)
                for (std::size_t b = a + 1; b < group.size(); ++b)
                    EXPECT_NE(Picture(group[a]), Picture(group[b])) << group[a] << " " << group[b];
    });
}

TEST(ProgramIconNumbers, TheMessageBoxesNumbersAreListed)
{
    for (uint32_t set = 0; set <= 5; ++set) {
        const ui::sMessageBoxButtonSet& buttons = ui::MessageBoxButtons(set);
        for (const ui::sMessageBoxButton& button : {buttons.left, buttons.middle, buttons.right})
            if (button.result != -1) EXPECT_TRUE(Listed(button.iconId)) << button.iconId;
    }
    for (uint32_t flags : {0x20u, 0x30u, 0x40u}) EXPECT_TRUE(Listed(ui::MessageBoxIcon(flags))) << flags;
}

}  // namespace
