// The Quolla arm's thin operations: sounds, status texts, specs header, the
// library's configuration window, reset, forced probe and error texts.
#include <atomic>
#include <future>

#include "tests/legacyarms/quolla_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_for.h"

namespace quollatest {
namespace {

using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::Pair;

// Each call must return 0, whether or not the id has anything to play, and the arm's own record of
// tones shows what really reached the library.
TEST_F(QuollaTest, SpeakerSoundsPlayTheirTable)
{
    // The row index is the sound id, and each pair is one tone in the order it must be played. Id
    // 1, for example, alternates 375 and 250 twice. Ids 7 to 9 are valid but silent, so they keep
    // empty rows instead of being left out, which would also shorten the loop below.
    const std::vector<std::pair<int32_t, int32_t>> sounds[] = {
        {{225, 50}}, {{375, 50}, {250, 50}, {375, 50}, {250, 50}},
        {{400, 50}}, {{200, 50}, {250, 50}, {200, 50}, {250, 50}},
        {{500, 1}},  {{250, 13}},
        {{250, 50}}, {},
        {},          {},
    };
    auto mover = Connected();
    for (uint32_t id = 0; id < std::size(sounds); ++id) {
        SCOPED_TRACE(id);
        // The arm appends tones to its record, so it is emptied before each id. Otherwise id 1
        // would be compared with the tone of id 0 followed by its own four.
        arm->Change([](sScriptedQuollaState& s) { s.Sounds.clear(); });
        EXPECT_EQ(mover->SpeakerSound(id, 0), 0u);
        EXPECT_THAT(arm->Copy().Sounds, ElementsAreArray(sounds[id]));
    }
    // No clearing is needed here: the last id in the table plays nothing, so the record is still
    // empty and must hold just this one pair.
    EXPECT_EQ(mover->SpeakerCustomSound(880, 20, 0, 0), 0u);
    EXPECT_THAT(arm->Copy().Sounds, ElementsAreArray({Pair(880, 20)}));
}

TEST_F(QuollaTest, WithoutTheLibraryNothingIsPlayedOrAnswered)
{
    // The mover is only constructed, not prepared, so no library call can be made. Each method has
    // to answer with its own fallback: an error code, "?", zero or false.
    auto mover = MakeMover();
    EXPECT_EQ(mover->SpeakerSound(0, 0), ORX_ERROR_NOT_CONNECTED);
    EXPECT_EQ(mover->GetErrorText(0x25145803), "?");
    EXPECT_EQ(mover->GetForcedProbeID(), 0u);
    EXPECT_FALSE(mover->ResetArm());
    EXPECT_FALSE(mover->EnableRemoteMouse(true, 0));
    bool show = true;
    std::string text;
    uint32_t code = 0;
    // The status text reports a different code from the sound above, so a caller can tell the two
    // conditions apart.
    EXPECT_EQ(mover->GetStatusText(show, text, code), ORX_ERROR_NOT_INITIALIZED);
}

TEST_F(QuollaTest, StatusTextsFollowTheirPriority)
{
    // The quality probe reads its live point while the encoders keep it from being
    // armed; the arm stays so for the cases after.
    auto overLimit = [this] {
        Mount(1, 3);
        arm->Change([](sScriptedQuollaState& s) {
            s.Sample.bOverLimit = true;
            s.Sample.dExtra[1] = 100;
            s.Sample.dExtra[2] = 200;
            s.Sample.dExtra[3] = 200;
        });
    };
    // The set-up takes the mover as an argument because the loop creates a new one for each case.
    struct sCase {
        const char* name;
        std::function<void(CQuolla&)> setUp;
        const char* text;  // none: nothing shown
    };
    // The texts exclude each other, so the order of the checks inside GetStatusText matters. The
    // last case makes two conditions true at once: probe 5 is forced while an encoder is over its
    // limit, and T30024 must win over T30027. The cases that change the mounted probe and the
    // sample stand last because the scripted arm outlives each mover.
    const sCase cases[] = {
        {"no data yet", [](CQuolla&) {}, "T30042"},
        {"no probe",
         [this](CQuolla& m) {
             arm->Change([](sScriptedQuollaState& s) {
                 s.nProbeIndex = 0;
                 s.nUnknownProbeType = 2;
             });
             // Without a cycle the answer would still be T30042, as in the first case, so the arm
             // has to be read before the missing probe can show.
             Cycle(m), Cycle(m);
         },
         "T30023"},
        {"forced probe", [this](CQuolla& m) { Cycle(m), Cycle(m), m.SetForcedProbeID(5), Cycle(m); },
         "T30024"},
        {"all well", [this](CQuolla& m) { Cycle(m), Cycle(m); }, nullptr},
        {"encoder over limit", [this, overLimit](CQuolla& m) { overLimit(), Cycle(m); }, "T30027"},
        {"forced probe before over limit",
         [this, overLimit](CQuolla& m) { overLimit(), Cycle(m), m.SetForcedProbeID(5), Cycle(m); }, "T30024"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto mover = Connected();
        c.setUp(*mover);
        bool show = false;
        std::string text;
        // Starting at 1 makes the check for 0 below meaningful: the method has to write the code,
        // even when there is no text to show.
        uint32_t code = 1;
        ASSERT_EQ(mover->GetStatusText(show, text, code), 0u);
        EXPECT_EQ(show, c.text != nullptr);
        EXPECT_EQ(text, c.text != nullptr ? c.text : "");
        EXPECT_EQ(code, 0u);
    }
}

TEST_F(QuollaTest, GetSpecsGivesTheHeaderBytesAndChecksItsParameter)
{
    // Two UTF-16 units, one of them outside ASCII, show that the header is passed on as raw bytes.
    // U+00E9 becomes E9 00, low byte first, so the blob has four bytes and no terminator.
    arm->Change([](sScriptedQuollaState& s) { s.strSpecsHeader = u"Q\u00e9"; });
    auto mover = Connected();
    std::vector<std::byte> blob;
    uint32_t size = 0, kind = 0;
    ASSERT_EQ(mover->GetSpecs(2, &blob, &size, &kind), 0u);
    EXPECT_EQ(blob, (std::vector<std::byte>{std::byte{'Q'}, std::byte{0}, std::byte{0xE9}, std::byte{0}}));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(kind, 2u);

    testsupport::GlobalLogCapture log;
    EXPECT_EQ(mover->GetSpecs(4, &blob, &size, &kind), ORX_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(CountLines(log, ") - Unexpected SpecsParameter value 4"), 1);
    // The blob still held the four bytes of the successful call, so this proves that a refused
    // parameter clears the outputs and leaves no old header behind.
    EXPECT_TRUE(blob.empty());
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(mover->GetSpecs(1, nullptr, &size, &kind), ORX_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(CountLines(log, ") - An argument is null"), 1);
    // The failure is scripted for a single call, so the request after it gets through to the
    // library again and meets the empty header.
    failCall("veskGetStuff", 0x25145803, 1);
    EXPECT_EQ(mover->GetSpecs(1, &blob, &size, &kind), 0x25145803u);
    EXPECT_EQ(CountLines(log, ") - Unable to retrieve arm specs header (0x25145803, Invalid argument)"), 1);
    arm->Change([](sScriptedQuollaState& s) { s.strSpecsHeader.clear(); });
    // An empty header counts as an error although the library call itself succeeded.
    EXPECT_EQ(mover->GetSpecs(1, &blob, &size, &kind), ORX_ERROR_UNKNOWN);
    EXPECT_EQ(CountLines(log, ") - Specs header empty"), 1);
}

TEST_F(QuollaTest, ASecondSetupWhileTheFirstIsOpenReturnsAtOnce)
{
    arm->Change([](sScriptedQuollaState& s) { s.bHoldConfig = true; });
    auto mover = MakeMover();
    auto first = std::async(std::launch::async, [&] { return mover->DisplaySetup(); });
    // The second call must not start before the window is open, or it could become the one that
    // opens it. nConfigWindowsOpen is the number open now, while nConfigWindows counts every
    // opening so far.
    ASSERT_TRUE(testsupport::WaitFor([&] { return arm->Copy().nConfigWindowsOpen == 1; }));
    // The second call reports success without waiting for the first. The total stays at 1, so it
    // did not open a window of its own.
    EXPECT_TRUE(mover->DisplaySetup());
    EXPECT_EQ(arm->Copy().nConfigWindows, 1);
    arm->Change([](sScriptedQuollaState& s) { s.bHoldConfig = false; });
    EXPECT_TRUE(first.get());
    // Closed: the next call opens the window again.
    EXPECT_TRUE(mover->DisplaySetup());
    EXPECT_EQ(arm->Copy().nConfigWindows, 2);
}

TEST_F(QuollaTest, TheBusyCursorShowsWhileTheSetupWindowOpens)
{
    // The callback runs on the thread of the asynchronous setup while this thread reads the
    // counters, hence the atomics. The plain pointer below is read only after get() has joined the
    // two.
    std::atomic<int> shown = 0, restored = 0;
    const sMoverContext* given = nullptr;
    // The returned pointer is null, yet a shared_ptr built with a deleter runs it when the last
    // owner lets go. The restored count therefore marks the moment the mover drops its busy
    // cursor.
    sQuollaOptions options{.libraryPath = KELT_VESK_LIBRARY, .busyCursor = [&](const sMoverContext& c) {
                               given = &c;
                               ++shown;
                               return std::shared_ptr<void>(nullptr, [&](void*) { ++restored; });
                           }};
    arm->Change([](sScriptedQuollaState& s) { s.bHoldConfig = true; });
    auto mover = std::make_unique<CQuolla>(context, MOVER_QUOLLA_LINKED_TCP, options);
    auto setup = std::async(std::launch::async, [&] { return mover->DisplaySetup(); });
    // This is an EXPECT so that the test goes on to release the window even if the wait fails. The
    // destructor of a future from std::async waits for its task, which would not end while the
    // window is held.
    EXPECT_TRUE(testsupport::WaitFor([&] { return arm->Copy().nConfigWindowsOpen == 1; }));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(restored, 0);
    arm->Change([](sScriptedQuollaState& s) { s.bHoldConfig = false; });
    EXPECT_TRUE(setup.get());
    EXPECT_EQ(restored, 1);
    // Addresses are compared, so the callback has to receive the caller's own context object and
    // not a copy of it.
    EXPECT_EQ(given, &context);
    // A failing window restores the cursor too.
    arm->Change([](sScriptedQuollaState& s) { s.nConfigResult = 0x25145803; });
    EXPECT_FALSE(mover->DisplaySetup());
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(restored, 2);
}

TEST_F(QuollaTest, TheArmIsReadWhileTheSetupWindowIsOpen)
{
    arm->Change([](sScriptedQuollaState& s) { s.bHoldConfig = true; });
    auto mover = Connected();
    auto setup = std::async(std::launch::async, [&] { return mover->DisplaySetup(); });
    EXPECT_TRUE(testsupport::WaitFor([&] { return arm->Copy().nConfigWindowsOpen == 1; }));
    // The read runs on its own thread so that a GetData blocked by the open window shows up as a
    // timeout instead of hanging the test.
    auto cycle = std::async(std::launch::async, [&] { return mover->GetData(nullptr); });
    // A wait of zero seconds only polls the future. The result is kept and checked after the
    // window is released, so both tasks can finish even when the read was blocked.
    const bool read = testsupport::WaitFor(
        [&] { return cycle.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    arm->Change([](sScriptedQuollaState& s) { s.bHoldConfig = false; });
    EXPECT_TRUE(read);
    EXPECT_TRUE(cycle.get());
    EXPECT_TRUE(setup.get());
}

TEST_F(QuollaTest, AFailedSetupIsShownAndLetsTheNextOneOpen)
{
    arm->Change([](sScriptedQuollaState& s) { s.nConfigResult = 0x25145803; });
    testsupport::TempFolder folder("quolla");
    // The folder is empty, so the load fails and the entry point stays unset. The message box
    // names the missing function instead of a library code.
    EXPECT_FALSE(MakeMover((folder.Path() / kVeskLibraryFileName).string())->DisplaySetup());
    ASSERT_EQ(messageBox.Shown().size(), 1u);
    EXPECT_EQ(messageBox.Shown()[0].text, "pveskConfigArm is NULL");
    // Without a connection: the set-up loads the library itself.
    auto mover = MakeMover();
    EXPECT_FALSE(mover->DisplaySetup());
    // The second failing call must reach the window again, which shows that a failure clears the
    // mark that a setup is open. With the box of the first mover this makes three.
    EXPECT_FALSE(mover->DisplaySetup());
    const auto shown = messageBox.Shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].text, "pveskConfigArm -> 0x25145803 (Invalid argument)");
    EXPECT_EQ(shown[1].caption, "KeltService");
    EXPECT_EQ(shown[1].flags, 0x10030u);
    // Only the two calls that had a library got as far as the window.
    EXPECT_EQ(arm->Copy().nConfigWindows, 2);
}

TEST_F(QuollaTest, ResetForcedProbeAndErrorTextsGoThroughTheLibrary)
{
    auto mover = Connected();
    EXPECT_TRUE(mover->ResetArm());
    // Connecting already sent the request 0, and ResetArm adds the 1.
    EXPECT_THAT(arm->Copy().ResetRequests, ElementsAreArray({0, 1}));
    arm->Change([](sScriptedQuollaState& s) {
        s.nResetResult = 0x25145803;
        s.nNewProbe = -2;
    });
    testsupport::GlobalLogCapture log;
    EXPECT_FALSE(mover->ResetArm());
    EXPECT_EQ(
        CountLines(log, "Error|CQuolla::ResetArm - pveskArmResetDisplayed -> 0x25145803 (Invalid argument)"),
        1);
    // The library's signed -2 is widened to 64 bits with its sign, giving 2^64 - 2.
    EXPECT_EQ(mover->GetForcedProbeID(), 0xFFFFFFFFFFFFFFFEull);
    EXPECT_EQ(mover->GetErrorText(kVeskEncoderOverLimit), "Encoder over limit");
    mover->SetForcedProbeID(7);
    EXPECT_EQ(CountLines(log, " - pveskSetProbeIndex -> 0x25145806 (Unknown error)"), 1);
    std::array<uint32_t, 8> states;
    // The filler 3 differs from the expected 0, so the zeros must come from the call.
    states.fill(3);
    EXPECT_EQ(mover->GetAxesResetStatus(states), 0u);
    EXPECT_THAT(states, testing::Each(0u));
}

}  // namespace
}  // namespace quollatest
