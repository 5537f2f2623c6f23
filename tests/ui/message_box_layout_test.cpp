// The message box's text wrapping and layout, in client pixels.
#include "ui/message_box_layout.h"

#include <gmock/gmock.h>

namespace {

using ui::sRect;

// Ten pixels a UTF-16 unit.
int TenPixels(const std::u16string& line)
{
    // The size counts UTF-16 units, so a surrogate pair measures 20 pixels. A fixed width makes
    // the expected numbers independent of installed fonts.
    return 10 * static_cast<int>(line.size());
}

// Reduces the wrapped lines to their lengths, so one comparison shows every cut point.
std::vector<std::size_t> Sizes(const ui::sWrappedText& text)
{
    std::vector<std::size_t> sizes;
    for (const std::u16string& line : text.lines) sizes.push_back(line.size());
    return sizes;
}

TEST(MessageBoxLayout, LayoutTable)
{
    struct Case {
        const char* name;
        uint32_t flags;
        int tw, th;
        int clientWidth, clientHeight, textLeft;
        std::array<int, 3> buttonX;  // -1: hidden
    };
    // The widths fit text plus 50, or plus 133 with an icon (300 + 133 = 433), but at least 210,
    // 395 or 580 for one, two or three buttons. Buttons are centred in equal slots with integer
    // division: 433 / 2 = 216, (216 - 160) / 2 = 28, and the second button is at 28 + 216 = 244.
    const Case cases[] = {
        {"abort/retry/ignore, short text", 0x2, 100, 20, 580, 157, 25, {16, 209, 402}},
        {"OK, short text", 0x0, 100, 20, 210, 157, 25, {25, -1, -1}},
        {"OK, wide text", 0x0, 400, 20, 450, 157, 25, {145, -1, -1}},
        {"OK/cancel with an exclamation", 0x30 | 0x1, 300, 40, 433, 177, 108, {28, -1, 244}},
        {"yes/no/cancel", 0x3, 50, 20, 580, 157, 25, {16, 209, 402}},
        {"yes/no, error icon shows none", 0x10 | 0x4, 100, 20, 395, 157, 25, {18, -1, 215}},
        {"retry/cancel, question", 0x20 | 0x5, 400, 60, 533, 197, 108, {53, -1, 319}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::sWrappedText text;
        text.width = c.tw;
        text.height = c.th;
        const ui::sMessageBoxLayout layout = ui::LayOutMessageBox(text, c.flags);
        EXPECT_EQ(layout.clientWidth, c.clientWidth);
        EXPECT_EQ(layout.clientHeight, c.clientHeight);
        EXPECT_EQ(layout.text, (sRect{c.textLeft, 25, c.tw, c.th}));
        // Text starts at 108 only beside an icon: 25 margin, 58 icon, 25 gap. The 0x10 row expects
        // 25, so that flag reserves no icon space.
        EXPECT_EQ(layout.bIcon, c.textLeft == 108);
        if (layout.bIcon) {
            EXPECT_EQ(layout.icon, (sRect{25, 25, 58, 58}));
        }
        for (std::size_t i = 0; i < 3; ++i) {
            // A hidden button is recognised by its zero width; its position is not checked.
            if (c.buttonX[i] < 0) {
                EXPECT_EQ(layout.buttons[i].width, 0) << i;
            } else {
                // Buttons start 50 below the text, which itself starts at 25, hence the height
                // plus 75.
                EXPECT_EQ(layout.buttons[i], (sRect{c.buttonX[i], c.th + 75, 160, 50})) << i;
            }
        }
    }
}

TEST(MessageBoxLayout, ButtonSetsGiveThePlatformsResults)
{
    // These are the Windows dialog results, such as 1 for OK, 2 for Cancel and 6 for Yes; -1 marks
    // an unused place. Two-button sets fill left and right and leave the middle empty.
    const std::pair<uint32_t, std::array<int, 3>> cases[] = {
        {0, {1, -1, -1}}, {1, {1, -1, 2}}, {2, {3, 4, 5}}, {3, {6, 7, 2}}, {4, {6, -1, 7}}, {5, {4, -1, 2}},
    };
    for (const auto& [flags, results] : cases) {
        // The extra bits lie outside the button number, so the lookup must ignore them.
        const ui::sMessageBoxButtonSet& set = ui::MessageBoxButtons(flags | 0x10030);
        EXPECT_EQ((std::array{set.left.result, set.middle.result, set.right.result}), results) << flags;
    }
}

TEST(MessageBoxWrapping, AnEmptyTextIsOneEmptyLine)
{
    const ui::sWrappedText text = ui::WrapMessageText(u"", 1000, 800, 16, TenPixels);
    EXPECT_EQ(Sizes(text), std::vector<std::size_t>{0});
    // Nothing is measured, so 14 is the fixed addition to the widest line. The same addition turns
    // 650 into 664 in the next test.
    EXPECT_EQ(text.width, 14);
    EXPECT_EQ(text.height, 16);
    // Text this narrow needs only 14 + 50 = 64, so the two-button minimum of 395 decides.
    EXPECT_EQ(ui::LayOutMessageBox(text, 0x4).clientWidth, 395);
}

TEST(MessageBoxWrapping, LongLinesAreCutByEightyPercentAndTheFactorSquaresEveryThirdPass)
{
    // 200 units: 2014 px > 900; limits 160, 128, 102, then 102 x 0.64 = 65, which fits.
    const std::u16string line(200, u'x');
    const ui::sWrappedText text = ui::WrapMessageText(u"short\r\n" + line, 1000, 800, 16, TenPixels);
    // The short line is left alone while the long one becomes 3 x 65 + 5 = 200 units. Its widest
    // piece measures 650 + 14 = 664.
    EXPECT_EQ(Sizes(text), (std::vector<std::size_t>{5, 65, 65, 65, 5}));
    EXPECT_EQ(text.width, 664);
    EXPECT_EQ(text.height, 5 * 16);
}

TEST(MessageBoxWrapping, TextIsCutToTheScreen)
{
    // Never fits: the width is cut to the screen minus 200, the height minus 250.
    std::u16string tall;
    for (int i = 0; i < 100; ++i) tall += u"line\r\n";
    // A constant measure means that cutting lines never helps, and 100 lines of 16 pixels exceed
    // the height as well, so both limits apply.
    const ui::sWrappedText text =
        ui::WrapMessageText(tall, 1000, 800, 16, [](const std::u16string&) { return 5000; });
    EXPECT_EQ(text.width, 800);
    EXPECT_EQ(text.height, 550);
    // The buttons stay below the cut text.
    EXPECT_EQ(ui::LayOutMessageBox(text, 0).buttons[0].y, 625);
}

TEST(MessageBoxWrapping, WrappingAlwaysAdvancesAndNeverSplitsASurrogatePair)
{
    // 300 emoji (two units each) and a line no width fits: the limit shrinks to
    // nothing, yet every piece holds a whole character.
    std::u16string emoji;
    for (int i = 0; i < 300; ++i) emoji += u"\U0001F600";
    // The leading letter shifts the pairs to odd offsets, so an even cut position would split one.
    // The third text has no pairs and checks plain progress.
    for (const std::u16string& text : {emoji, u"a" + emoji, std::u16string(50, u'z')}) {
        const ui::sWrappedText wrapped =
            ui::WrapMessageText(text, 1000, 800, 16, [](const std::u16string&) { return 100000; });
        std::u16string joined;
        for (const std::u16string& piece : wrapped.lines) {
            // Stops here on an empty piece, because front and back need at least one unit.
            ASSERT_FALSE(piece.empty());
            EXPECT_FALSE(piece.back() >= 0xD800 && piece.back() <= 0xDBFF) << "cut inside a pair";
            EXPECT_FALSE(piece.front() >= 0xDC00 && piece.front() <= 0xDFFF) << "cut inside a pair";
            joined += piece;
        }
        // Joining gives back the input exactly, so wrapping neither drops nor repeats a unit.
        EXPECT_EQ(joined, text);
    }
    // With a limit of three units, pairs stay whole.
    const ui::sWrappedText wrapped = ui::WrapMessageText(
        emoji, 1000, 800, 16, [](const std::u16string& line) { return line.size() <= 3 ? 0 : 100000; });
    // A cut after three units would fall inside the second pair, so it has to move back to two.
    for (const std::u16string& piece : wrapped.lines) EXPECT_EQ(piece.size() % 2, 0u);
}

}  // namespace
