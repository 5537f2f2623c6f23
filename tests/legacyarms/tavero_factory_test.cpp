/*
 * The factory test asks one cTaveroMoverFactory for a USB and a Wi-Fi mover and checks that both
 * use the single dialogs object that its counting lambda made.
 */
#include "legacyarms/tavero_factory.h"

#include <gtest/gtest.h>

#include "legacyarms/tavero.h"
#include "tests/legacyarms/tavero_fixture.h"

namespace taverotest {
namespace {

TEST_F(TaveroTest, TheFactoryMakesTheWindowsOnceAndHandsThemToItsMovers)
{
    int made = 0;
    // The factory gets the ownership, so this plain pointer is good only as long as the factory
    // keeps the dialogs.
    cFakeDialogs* windows = nullptr;
    cTaveroMoverFactory factory([&](const sMoverContext& given) -> std::unique_ptr<ui::ITaveroDialogs> {
        EXPECT_EQ(&given, &context);
        ++made;
        auto fake = std::make_unique<cFakeDialogs>();
        windows = fake.get();
        return fake;
    });
    for (const eMoverType type : {MOVER_TAVERO_USB, MOVER_TAVERO_WIFI}) {
        sMoverObjects objects = factory.Create(type, context);
        ASSERT_NE(objects.pMover, nullptr);
        EXPECT_TRUE(objects.pMover->DisplaySetup());
        objects = {};  // waits for the set-up window's thread
    }
    EXPECT_EQ(made, 1);
    ASSERT_NE(windows, nullptr);
    EXPECT_TRUE(windows->shown);
}

}  // namespace
}  // namespace taverotest
