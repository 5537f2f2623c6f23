/*
 * Checks the rules behind the notification area without a window or a thread: which icon and which
 * left-click command a mover type gets, which menu items follow from a set of facts, and how items
 * are measured and coloured. A test fills sTrayMenuFacts, passes it to TrayMenuItems and then
 * compares the whole command sequence or looks up single commands. The last test joins these rules
 * with the list of program icons, so that an icon id without a picture is noticed.
 */
#include "ui/tray/tray_menu_items.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ui/dialogs/program_icons.h"
#include "ui/tray/tray_menu_measures.h"

namespace {

using Commands = std::vector<uint32_t>;

// Keeps the order and the separators, which carry command 0, so comparing two lists also checks
// where each item stands.
Commands CommandsOf(const std::vector<ui::sTrayMenuItem>& items)
{
    Commands commands;
    for (const auto& item : items) commands.push_back(item.command);
    return commands;
}

// Gives the first match, or null. The pointer leads into `items`; when a temporary list is passed,
// it is valid only until the end of that statement.
const ui::sTrayMenuItem* Find(const std::vector<ui::sTrayMenuItem>& items, uint32_t command)
{
    for (const auto& item : items)
        if (item.command == command) return &item;
    return nullptr;
}

TEST(TrayIcons, TrackersShowTheTrackerForms)
{
    struct sCase {
        uint32_t arm, tracker;
    };
    // Types 20 and 21 swap the icon, for example 20141 for 20219, while type 7 keeps 20141.
    for (const sCase c :
         {sCase{20101, 20215}, sCase{20141, 20219}, sCase{20142, 20217}, sCase{20143, 20218}}) {
        EXPECT_EQ(ui::TrayIconFor(c.arm, 20), c.tracker);
        EXPECT_EQ(ui::TrayIconFor(c.arm, 21), c.tracker);
        EXPECT_EQ(ui::TrayIconFor(c.arm, 7), c.arm);
    }
    // An icon without a tracker form comes back unchanged, even for a tracker.
    EXPECT_EQ(ui::TrayIconFor(20132, 21), 20132u);
}

// The command agrees with the first menu item of the same type in the tests below: 40031 for types
// 0 and 7, 40004 for types 4 and 21.
TEST(TrayIcons, LeftClickOpensTheToolBoxForOrxArmsElseTheControlPanel)
{
    EXPECT_EQ(ui::LeftClickCommand(0), 40031u);
    EXPECT_EQ(ui::LeftClickCommand(7), 40031u);
    EXPECT_EQ(ui::LeftClickCommand(4), 40004u);
    EXPECT_EQ(ui::LeftClickCommand(21), 40004u);
}

struct sMenuCase {
    int32_t moverType;
    int32_t profileLevel;
    Commands commands;
};

class TrayMenuPerMover : public testing::TestWithParam<sMenuCase> {};

TEST_P(TrayMenuPerMover, HoldsTheItemsOfItsType)
{
    ui::sTrayMenuFacts facts;
    facts.moverType = GetParam().moverType;
    facts.profileLevel = GetParam().profileLevel;
    // Class 5 lies outside the classes that are offered the encoder errors, so 40028 is absent
    // from every expected list.
    facts.userClass = 5;
    EXPECT_EQ(CommandsOf(ui::TrayMenuItems(facts)), GetParam().commands);
}

// A 0 marks the separator, and the five commands after it are the same in each row. Before it the
// type decides: 7 begins with 40031, 2 has 40007 instead, and 4 has neither of them nor 40008. For
// type 21 the profile level matters too: level 30 adds 40022, 40015 and 40029, which level 20
// leaves out.
INSTANTIATE_TEST_SUITE_P(
    Types, TrayMenuPerMover,
    testing::Values(
        sMenuCase{
            7,
            0,
            {40031, 40004, 40027, 40022, 40015, 40029, 40008, 40006, 0, 40011, 40023, 40024, 40012, 40009}},
        sMenuCase{
            2,
            0,
            {40004, 40027, 40007, 40022, 40015, 40029, 40008, 40006, 0, 40011, 40023, 40024, 40012, 40009}},
        sMenuCase{4, 0, {40004, 40027, 40022, 40015, 40029, 40006, 0, 40011, 40023, 40024, 40012, 40009}},
        sMenuCase{21, 30, {40004, 40022, 40015, 40029, 0, 40011, 40023, 40024, 40012, 40009}},
        sMenuCase{21, 20, {40004, 0, 40011, 40023, 40024, 40012, 40009}},
        sMenuCase{20, 30, {40004, 40022, 0, 40011, 40023, 40024, 40012, 40009}}));

TEST(TrayMenu, WithoutAConnectionResetAndCalibrationAreGreyedAndSensorOffGone)
{
    ui::sTrayMenuFacts facts;
    facts.moverType = 0;
    facts.sensorPresent = true;
    const auto items = ui::TrayMenuItems(facts);
    // Stops the test before the lookups are dereferenced if the item is missing; a greyed item
    // must still be in the list.
    ASSERT_NE(Find(items, 40008), nullptr);
    EXPECT_FALSE(Find(items, 40008)->enabled);
    EXPECT_FALSE(Find(items, 40015)->enabled);
    EXPECT_FALSE(Find(items, 40029)->enabled);
    // A sensor that is present isn't enough for this item. The next test also sets the connection
    // and the probe, and there the item appears.
    EXPECT_EQ(Find(items, 40030), nullptr);
    EXPECT_TRUE(items.front().isDefault);
    EXPECT_EQ(items.front().command, 40031u);
}

TEST(TrayMenu, AConnectedArmWithAProbeAndASensor)
{
    ui::sTrayMenuFacts facts;
    facts.moverType = 1;
    facts.connected = true;
    facts.probeKnown = true;
    facts.sensorPresent = true;
    facts.armInfoHigh = true;
    const auto items = ui::TrayMenuItems(facts);
    EXPECT_EQ(Find(items, 40008), nullptr);  // no reset for such an arm
    EXPECT_TRUE(Find(items, 40015)->enabled);
    // The item is there but disabled, because sensorOn keeps its default; being offered and being
    // enabled are separate decisions.
    ASSERT_NE(Find(items, 40030), nullptr);
    EXPECT_FALSE(Find(items, 40030)->enabled);  // the sensor is off
}

TEST(TrayMenu, TrackerCalibrationNeedsItsProbeType)
{
    ui::sTrayMenuFacts facts;
    facts.moverType = 21;
    // One above the level 20 that hides the calibration item in the table above, so here the item
    // exists and only its enabled state is in question.
    facts.profileLevel = 21;
    facts.connected = true;
    // The connection alone doesn't enable it; the probe type set next does.
    EXPECT_FALSE(Find(ui::TrayMenuItems(facts), 40015)->enabled);
    facts.snapshotProbeType = 24;
    EXPECT_TRUE(Find(ui::TrayMenuItems(facts), 40015)->enabled);
}

TEST(TrayMenu, AccessRightsAndUserClassDecideTheirItems)
{
    ui::sTrayMenuFacts facts;
    facts.moverType = 4;
    // All four rights are refused at once, so the test shows that the four commands disappear
    // together but not which right belongs to which command.
    facts.refused = {true, true, true, true};
    facts.userClass = 2;
    facts.encoderErrorsShown = true;
    // A running status widget puts the check mark on 40006, just as the shown encoder errors do on
    // 40028.
    facts.statusWidgetRunning = true;
    const auto items = ui::TrayMenuItems(facts);
    for (uint32_t command : {40009u, 40011u, 40023u, 40024u})
        EXPECT_EQ(Find(items, command), nullptr) << command;
    ASSERT_NE(Find(items, 40028), nullptr);
    EXPECT_TRUE(Find(items, 40028)->checked);
    EXPECT_TRUE(Find(items, 40006)->checked);
}

// "Display encoder errors" is offered to user classes 1 to 4 only, checked while
// the errors are shown.
TEST(TrayMenu, EncoderErrorsAreOfferedToUserClassesOneToFour)
{
    // Classes 0 and 5 lie just outside the offered range, so a limit moved by one at either end
    // fails.
    const struct {
        int32_t userClass;
        bool offered;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, true}, {5, false}};
    for (const auto& c : cases) {
        for (bool shown : {false, true}) {
            ui::sTrayMenuFacts facts;
            facts.moverType = 0;
            facts.userClass = c.userClass;
            facts.encoderErrorsShown = shown;
            const std::vector<ui::sTrayMenuItem> items = ui::TrayMenuItems(facts);
            const ui::sTrayMenuItem* item = Find(items, 40028);
            // Whether the item is offered must not depend on `shown`, which is why each class is
            // tried with both values.
            ASSERT_EQ(item != nullptr, c.offered) << c.userClass;
            if (item != nullptr) EXPECT_EQ(item->checked, shown) << c.userClass;
        }
    }
}

TEST(TrayMenuMeasures, ItemsAndSeparators)
{
    // The width is 32 + 100 + 6 = 138. The check mark's room isn't part of this result;
    // cTrayMenuStyle adds 24 for it. The height is 4 more than the icon's 32.
    const auto item = ui::MeasureMenuItem(false, 32, 32, 100);
    EXPECT_EQ(item.width, 138);
    EXPECT_EQ(item.height, 36);
    // The same icon and text sizes are passed again, and a separator must ignore them.
    const auto separator = ui::MeasureMenuItem(true, 32, 32, 100);
    EXPECT_EQ(separator.width, 10);
    EXPECT_EQ(separator.height, 6);
}

TEST(TrayMenuMeasures, Colours)
{
    // Red is in the lowest byte, then green, then blue, so 40, 155, 207 gives 0xCF9B28. The shifts
    // bind tighter than the |, which is why no brackets are needed.
    EXPECT_EQ(ui::MenuItemColours(true, true).background, 40u | 155u << 8 | 207u << 16);
    EXPECT_EQ(ui::MenuItemColours(true, true).text, 253u | 253u << 8 | 253u << 16);
    EXPECT_EQ(ui::MenuItemColours(true, false).background, 51u | 73u << 8 | 79u << 16);
    EXPECT_EQ(ui::MenuItemColours(true, false).text, 233u | 233u << 8 | 233u << 16);
    // With the first argument false the text is grey even though the second is true.
    EXPECT_EQ(ui::MenuItemColours(false, true).text, 160u | 160u << 8 | 160u << 16);
}

}  // namespace

// Every icon the notification area and its menu show has a picture.
TEST(TrayIcons, EveryIconShownIsAProgramIcon)
{
    const auto listed = [](uint32_t id) {
        return std::find(std::begin(ui::kProgramIconIds), std::end(ui::kProgramIconIds), id) !=
               std::end(ui::kProgramIconIds);
    };
    // The ids go through TrayIconFor first, so types 20 and 21 check the tracker forms and the
    // other types the plain icons.
    for (int32_t moverType : {0, 2, 4, 20, 21})
        for (uint32_t id : {20101u, 20141u, 20142u, 20143u, ui::kMenuIconChecked})
            EXPECT_TRUE(listed(ui::TrayIconFor(id, moverType))) << id << " " << moverType;
    // Type 99 is used by no other test here and covers a mover type that the menu has no special
    // rule for.
    for (int32_t moverType : {0, 2, 4, 21, 99}) {
        ui::sTrayMenuFacts facts;
        facts.moverType = moverType;
        // The facts are set to bring in as many items as possible: everything present and switched
        // on, a high profile level, a class that is offered the encoder errors, and the probe type
        // that tracker calibration needs.
        facts.connected = facts.probeKnown = facts.sensorPresent = facts.sensorOn = true;
        facts.profileLevel = 30;
        facts.userClass = 1;
        facts.snapshotProbeType = 24;
        // An icon of 0 means that the item has no picture, so there is nothing to look up.
        for (const ui::sTrayMenuItem& item : ui::TrayMenuItems(facts))
            if (item.icon != 0) EXPECT_TRUE(listed(item.icon)) << item.icon;
    }
}
