/*
 * Checks the set-up values from clicks in the window to their storage. The first test works on the
 * window's model alone; the others let a connected mover show the set-up with a scripted answer.
 * The window runs on a thread of its own, so the mover must be destroyed, which waits for that
 * thread, before results are checked.
 */
#include <gtest/gtest.h>

#include "tests/legacyarms/tavero_fixture.h"
#include "ui/tavero_setup.h"

namespace taverotest {
namespace {

TEST(TaveroSetup, ClicksInvertTheVisibleValuesAndKeepTheHiddenOnes)
{
    ui::cTaveroSetup setup({.nIgnoreSmartProbes = 0,
                            .nForceProbe = 1,
                            .nSetupValue = 7,
                            .nAlwaysLoad = 1,
                            .nLightsOn = 0,
                            .nOverlimitSound = 0});
    EXPECT_TRUE(setup.AlwaysLoadChecked());
    EXPECT_FALSE(setup.OverlimitSoundChecked());
    setup.ClickOverlimitSound();
    setup.ClickLightsOn();
    setup.ClickAlwaysLoad();
    // The three clicks turn always-load from 1 to 0 and lights and sound from 0 to 1, while the
    // leading 0, 1 and 7 pass through untouched.
    EXPECT_EQ(setup.Values(), (ui::sTaveroSetupValues{0, 1, 7, 0, 1, 1}));
}

TEST_F(TaveroTest, SetupAnswerIsStoredInTheMoverAndTheRegistry)
{
    auto mover = Connected();
    dialogs.answer = ui::sTaveroSetupValues{0, 0, 3, 0, 1, 1};
    EXPECT_TRUE(mover->DisplaySetup());
    mover.reset();  // waits for the set-up window's thread
    // Must stop the test when no window was shown, since the next line dereferences the optional.
    ASSERT_TRUE(dialogs.shown);
    EXPECT_EQ(*dialogs.shown, (ui::sTaveroSetupValues{1, 1, 1, 0, 0, 0}));
    EXPECT_TRUE(settings.m_Tavero.bLightOn);
    EXPECT_TRUE(settings.m_Tavero.bOverlimitSound);
    EXPECT_FALSE(settings.m_Tavero.bAlwaysLoadArmspecs);
    // A fresh object read from the registry shows that the answer was stored, not just kept in the
    // mover's settings.
    CKeltSettings stored;
    stored.Read(SETTINGS_AREA_TAVERO);
    EXPECT_TRUE(stored.m_Tavero.bLightOn);
    EXPECT_TRUE(stored.m_Tavero.bOverlimitSound);
    // The lights switched on.
    const auto outputs = arm->Outputs();
    ASSERT_GE(outputs.size(), 2u);
    EXPECT_EQ(outputs[outputs.size() - 2], (std::pair<uint32_t, uint32_t>{128, 4}));
    EXPECT_EQ(outputs.back(), (std::pair<uint32_t, uint32_t>{129, 4}));
}

TEST_F(TaveroTest, SetupCancelChangesNothing)
{
    CKeltSettings before;
    before.Read(SETTINGS_AREA_TAVERO);
    auto mover = Connected();
    dialogs.answer.reset();
    EXPECT_TRUE(mover->DisplaySetup());
    const std::size_t outputs = arm->Outputs().size();
    mover.reset();
    EXPECT_TRUE(dialogs.shown);
    EXPECT_FALSE(settings.m_Tavero.bLightOn);
    EXPECT_EQ(arm->Outputs().size(), outputs);
    CKeltSettings stored;
    stored.Read(SETTINGS_AREA_TAVERO);
    EXPECT_EQ(stored.m_Tavero, before.m_Tavero);
}

}  // namespace
}  // namespace taverotest
