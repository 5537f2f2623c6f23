/*
 * Runs a CQuolla against a scripted arm and lets a test see what it delivers. SetUp opens the
 * library, fetches its control functions, resets it and hands it the arm. A test then adjusts the
 * settings, connects a mover, changes the arm through Mount, Buttons or Change, and calls Cycle
 * for one GetData. The returned record is read with StatusText, SlotCount and PositionInt, and the
 * recorded texts, sounds and log lines show the side effects.
 */
#pragma once
// A Quolla mover over the arm library's stand-in, loaded by its absolute path from
// the build tree, with the scripted arm behind it, a fake clock and recording
// on-screen display and message box.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/operator/ui_services.h"
#include "legacyarms/quolla.h"
#include "platform/clock.h"
#include "platform/shared_library.h"
#include "platform/text.h"
#include "sim/quolla/scripted_quolla_arm.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/support/test_translations.h"
#include "vendorlibs/vesk/vesk_control.h"

namespace quollatest {

// Keeps the texts in call order, empty ones included. It has no lock, so read the list only while
// no other thread can write to the display.
class cQuollaOsd : public ui::IOnScreenDisplay {
public:
    void SetText(const std::string& text, ui::COLORREF colour) override { shown.emplace_back(text, colour); }
    std::vector<std::pair<std::string, ui::COLORREF>> shown;
};

// Answers at once with 1, so no test waits for a user. Calls may come from another thread, so the
// list is guarded by the lock.
class cQuollaMessageBox : public ui::IMessageBox {
public:
    int Show(const std::string& text, const std::string& caption, uint32_t flags) override
    {
        std::lock_guard lock(m_lock);
        shown.push_back({text, caption, flags});
        return 1;
    }
    struct sShown {
        std::string text, caption;
        uint32_t flags;
    };
    // Returns a copy made under the lock, so the caller can walk through it while further boxes
    // arrive.
    std::vector<sShown> Shown()
    {
        std::lock_guard lock(m_lock);
        return shown;
    }

private:
    std::mutex m_lock;
    std::vector<sShown> shown;
};

class QuollaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::LoadTestTranslations({10003, 10052, 10080, 30023, 30024, 30027, 30042}, "quolla.trans");
        std::string error;
        ASSERT_TRUE(library.Open(KELT_VESK_LIBRARY, error)) << error;
        setArm = reinterpret_cast<VeskSetArmFn>(library.Symbol("veskControl_SetArm", error));
        failCall = reinterpret_cast<VeskFailCallFn>(library.Symbol("veskControl_FailCall", error));
        reset = reinterpret_cast<VeskResetFn>(library.Symbol("veskControl_Reset", error));
        // A failure here ends SetUp and GoogleTest skips the test body, but TearDown still runs;
        // that is why it checks the reset pointer.
        ASSERT_TRUE(setArm && failCall && reset) << error;
        reset();
        // The library receives a bare pointer; the fixture remains the owner of the arm.
        setArm(arm.get());
        // The arm each test starts from: one probe of library type 2 with diameter 6, and six
        // counters, so axes 6 and 7 have no counts unless a test raises the number.
        arm->Change([](sScriptedQuollaState& s) {
            s.Info.dwSerialNumber = 4242;
            s.Info.dwCounters = 6;
            s.Info.dwProbes = 1;
            s.Info.dDiameters[0] = 6;
            s.Info.dwProbeTypes[0] = 2;
        });
        settings.m_Arm.eType = MOVER_QUOLLA_LINKED_TCP;
    }
    void TearDown() override
    {
        if (reset) reset();
    }

    std::unique_ptr<CQuolla> MakeMover(std::string path = KELT_VESK_LIBRARY)
    {
        return std::make_unique<CQuolla>(context, MOVER_QUOLLA_LINKED_TCP,
                                         sQuollaOptions{.libraryPath = path, .reported = reported});
    }
    // Uses EXPECT because ASSERT needs a function returning void; the mover is returned even when
    // the preparation failed. Settings must be changed before this call to take part in it.
    std::unique_ptr<CQuolla> Connected()
    {
        auto mover = MakeMover();
        EXPECT_EQ(mover->PreparePCMM(settings), 0u);
        return mover;
    }
    // Mounts library probe `index` of `type` (diameter `diameter`).
    void Mount(int32_t index, int32_t type, double diameter = 6)
    {
        arm->Change([&](sScriptedQuollaState& s) {
            // The index counts from 1, and 0 would reach outside the list. The list only grows, so
            // probes mounted earlier stay.
            s.Probes.resize(std::max<std::size_t>(s.Probes.size(), static_cast<std::size_t>(index)));
            s.Probes[static_cast<std::size_t>(index) - 1] = {type, diameter};
            s.nProbeIndex = index;
        });
    }
    void Buttons(uint32_t bits)
    {
        arm->Change([bits](sScriptedQuollaState& s) { s.Sample.dwButtons = bits; });
    }
    // Each cycle gets a new record, so nothing from an earlier one can show through. Pass false
    // for a cycle that should fail; its record is returned as well.
    sMachineState Cycle(CQuolla& mover, bool expected = true)
    {
        auto state = std::make_unique<sMachineState>();
        EXPECT_EQ(mover.GetData(state.get()), expected);
        return *state;
    }
    static std::string StatusText(const sMachineState& state);
    static int32_t SlotCount(const sMachineState& state, std::size_t axis, std::size_t reading);
    static int32_t PositionInt(const sMachineState& state, std::size_t offset);

    platform::FakeClock clock;
    CKeltSettings settings;
    // Shared by the movers of a test, as by those of one factory.
    std::shared_ptr<sQuollaReportedFailures> reported = std::make_shared<sQuollaReportedFailures>();
    cQuollaOsd osd;
    cQuollaMessageBox messageBox;
    // Holds the addresses of the display and the message box, so it is declared after them and
    // destroyed before them.
    sMoverContext context{
        .clock = clock, .settings = settings, .bOSD_Enabled = true, .pOSD = &osd, .pMessageBox = &messageBox};
    std::shared_ptr<cScriptedQuollaArm> arm = std::make_shared<cScriptedQuollaArm>();
    // Declared after the arm, so it is destroyed first, while the arm handed to the library still
    // exists.
    platform::SharedLibrary library;
    VeskSetArmFn setArm = nullptr;
    VeskFailCallFn failCall = nullptr;
    VeskResetFn reset = nullptr;
};

inline std::string QuollaTest::StatusText(const sMachineState& state)
{
    return platform::Utf16ToUtf8(state.ArmInfo.wszStatusText);
}

// The offset is in bytes from the start of Position, not of the whole record. Copying the bytes
// avoids alignment and aliasing trouble at any offset.
inline int32_t QuollaTest::PositionInt(const sMachineState& state, std::size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&state.Position) + offset, sizeof value);
    return value;
}

inline int32_t QuollaTest::SlotCount(const sMachineState& state, std::size_t axis, std::size_t reading)
{
    // Counts lie 12 bytes apart within a reading, and eight axes make the 96 bytes of one reading.
    // Axis 2, reading 3 is at 8 + 24 + 288 = 320. An axis of 8 would land in the next reading.
    return PositionInt(state, 8 + 12 * axis + 96 * reading);
}

// Captured log lines that contain `text`.
inline int CountLines(const testsupport::GlobalLogCapture& log, const std::string& text)
{
    int count = 0;
    for (const std::string& line : log.Lines())
        if (line.find(text) != std::string::npos) ++count;
    return count;
}

}  // namespace quollatest
