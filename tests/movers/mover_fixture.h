/*
 * Connects a mover to doubles owned by the fixture, so a test scripts a service, calls the mover
 * and reads the recordings from the same object. The context only points at those members, which
 * is why it is filled before the mover is built and the mover is destroyed before them.
 */
#pragma once
// A bare mover on a fake clock with recording doubles for every service, and the
// translations that the mover base shows ("T<id>" for each id).

#include <gtest/gtest.h>

#include "tests/movers/mover_doubles.h"
#include "tests/support/test_translations.h"

namespace moverstest {

inline void LoadTestTranslations()
{
    // An inline function has one such flag for the whole program, so the texts load once however
    // many tests run.
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    testsupport::LoadTestTranslations(
        {10003u, 10038u, 10136u, 10141u, 10142u, 10143u, 10144u, 10145u, 10146u, 10147u, 10148u, 10149u,
         10150u, 10151u, 10152u, 10154u, 10164u, 10223u, 10233u, 10237u, 10245u, 10275u, 30035u, 30036u,
         30037u, 30069u, 30085u, 30086u, 30087u, 30094u, 30095u, 30096u, 30097u, 30104u, 30129u, 30135u},
        "movers_test.trn");
}

class MoverFixture : public ::testing::Test {
protected:
    MoverFixture()
    {
        LoadTestTranslations();
        context.pPointer = &pointer;
        context.pOSD = &osd;
        context.pMessageBox = &messageBox;
        context.pInputBoxes = &inputBoxes;
        context.pDesktopWindows = &windows;
        context.pSMART = &smart;
        context.pNewDataFlag = &newData;
        context.makeLaserTracker = [this] {
            auto tracker = std::make_unique<FakeLaserTracker>();
            // Kept before ownership passes to the mover. Tests use this pointer before their first
            // EnableLaserTracking, so the mover has to call the factory while it is being
            // constructed.
            laserTracker = tracker.get();
            return tracker;
        };
        mover = std::make_unique<BareMover>(context);
    }

    platform::FakeClock clock;
    CKeltSettings settings;
    RecordingPointer pointer;
    RecordingOSD osd;
    RecordingMessageBox messageBox;
    ScriptedInputBoxes inputBoxes;
    RecordingDesktopWindows windows;
    FakeSMART smart;
    std::atomic<bool> newData{false};
    FakeLaserTracker* laserTracker = nullptr;
    sMoverContext context{.clock = clock, .settings = settings};
    // Declared last, so it is destroyed first, while the services it points to still exist.
    std::unique_ptr<BareMover> mover;
};

}  // namespace moverstest
