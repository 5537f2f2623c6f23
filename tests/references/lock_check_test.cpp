// The per-reading check of the holder: events, arm signals on the worker, status
// texts, notices, the grid lock picture, macros and tool files.

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "foundation/translation/trans_engine.h"
#include "platform/desktop/message_box.h"
#include "platform/folders.h"
#include "references/components/macro_program.h"
#include "references/components/vaq.h"
#include "references/files/reference_folders.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/references/reference_test_support.h"

namespace {

using namespace reftest;
using ::testing::ElementsAre;

// A reference whose checks give the results it is told.
class cScriptedReference : public cReference {
public:
    cScriptedReference(std::string name, std::string guid, int32_t kind = REFERENCE_SPACE_LOCATOR)
    {
        // The kind defaults to a space locator. The reference starts enabled because the holder
        // passes over disabled ones without calling Check.
        m_strName = std::move(name);
        m_strGUID = std::move(guid);
        m_nKind = kind;
        m_bEnabled = 1;
    }
    using cReference::Init;
    // Overriding one overload hides the base class's others of the same name, so the
    // using-declarations around these two bring them back. Loading and exporting play no part in a
    // scripted reference.
    ResultCode Init(const char*, std::size_t) override { return ORX_ERROR_NOT_IMPLEMENTED; }
    ResultCode ExportVarsBlock(std::string&, std::string_view) override { return ORX_ERROR_NOT_IMPLEMENTED; }
    using cReference::ExportVarsBlock;
    std::string GetKindName() const override { return "Scripted"; }
    int IsLeapfrog() const override { return m_nKind == REFERENCE_LEAPFROG ? 1 : 0; }
    int Check(sGeoFrame& first, sGeoFrame&, sReferenceReading&) override
    {
        // Each check shifts x by 1.0, so a test can read from the returned frame how many
        // references handled the reading. The script gives one result per check and then "no
        // change" for good. The locked flag follows the lock and unlock results, as the holder
        // would find it on a real locator.
        ++checks;
        first.origin.x += 1.0;
        if (results.empty()) return REFERENCE_NO_CHANGE;
        const int result = results.front();
        results.pop_front();
        if (result == REFERENCE_LOCKED) m_bLocked = 1;
        if (result == REFERENCE_UNLOCKED) m_bLocked = 0;
        return result;
    }
    std::string GetStatusText(int result, bool) const override
    {
        // Result 1 gives "<name> locked" and result 2 "<name> unlocked". Any other result, a rest
        // included, gives an empty text.
        return result == 1 || result == 2 ? m_strName + (result == 1 ? " locked" : " unlocked") : "";
    }

    std::deque<int> results;
    int checks = 0;
};

// Drives a reference holder one probe reading at a time and looks at what comes out: queued
// events, the current status text, and the calls recorded by the arm, the display and the macro
// launcher. The test framework builds a new fixture for every test, so locks and events do not
// carry over from one to the next.
class LockCheck : public ::testing::Test, protected sHostFixture {
protected:
    LockCheck() : m_holder(TempFolder() / "KELT_TEMP_REFS.txt") {}

    cScriptedReference& Add(std::string name, std::string guid, std::deque<int> results)
    {
        auto reference = std::make_unique<cScriptedReference>(std::move(name), std::move(guid));
        reference->results = std::move(results);
        // Taken before the move, since the unique_ptr is null afterwards. The object itself stays
        // where it is and belongs to the holder, so the returned reference is good only while the
        // holder keeps it.
        cScriptedReference& added = *reference;
        EXPECT_EQ(m_holder.AddRef(std::move(reference)), 0u);
        return added;
    }

    sGeoFrame Reading(const sGeoPoint& at = {0, 0, 0})
    {
        sGeoFrame first = ProbeFrameAt(at);
        sGeoFrame second = first;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The references change `first` in place, and the caller gets it as they
        // left it.
        EXPECT_EQ(m_holder.CheckReferences(*host, first, second), 0u);
        return first;
    }

    // Readings of a probe resting on each point in turn, then leaving it.
    void RestOn(const std::vector<sGeoPoint>& points)
    {
        for (const sGeoPoint& point : points) {
            // Seventy readings outlast the 62 after which the locator tests see a rest reported.
            // The single far reading that follows is the departure, and a lock or unlock comes
            // with the departure from the third point.
            for (int i = 0; i < 70; ++i) Reading(point);
            Reading({500, 500, 500});
        }
    }

    std::vector<sReferenceEvent> PopAll()
    {
        std::vector<sReferenceEvent> events;
        // Passing true removes the event, so the loop ends when the queue is empty and the call
        // returns an error. The vector keeps the order in which the holder hands events out.
        sReferenceEvent event{};
        while (m_holder.PopReferenceEvent(event, true) == 0) events.push_back(event);
        return events;
    }

    cReferenceHolder m_holder;
};

std::vector<std::string> Blinks(int times, bool restoreOn = false)
{
    // The expected calls are one on/off pair per blink plus a last call that puts the light back
    // as it was. Two blinks thus make five calls and eight make seventeen.
    std::vector<std::string> calls;
    for (int i = 0; i < times; ++i) {
        calls.push_back("light on");
        calls.push_back("light off");
    }
    calls.push_back(restoreOn ? "light on" : "light off");
    return calls;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST_F(LockCheck, ToolLockEventHasTheGoldenBytes)
{
    ASSERT_EQ(m_holder.AddRef(LoadReference(TestReferences() / "Tool.vaq")), 0u);
    cReference* tool = nullptr;
    m_holder.GetReferenceByIndex(0, &tool);
    // The holder would pass over the tool while this flag is 0, and the rests below would lead to
    // no event.
    tool->m_bEnabled = 1;
    RestOn({Place({110, 18, 0}), Place({100, 0, 0}), Place({145, 0, 0})});
    ASSERT_TRUE(m_holder.HasReferenceEvents());
    sReferenceEvent event{};
    ASSERT_EQ(m_holder.PopReferenceEvent(event, false), 0u);
    EXPECT_TRUE(m_holder.HasReferenceEvents()) << "looked at, not removed";

    // The event is 528 bytes: a 16-byte head, then 512 bytes for the name. Starting from zeros
    // covers the high bytes of the characters and the rest of the name field.
    std::array<uint8_t, 528> golden{};
    const uint8_t head[] = {0x11, 0x11, 0x00, 0x00, 0xD4, 0xC3, 0xB2, 0xA1,  // id A1B2C3D400001111
                            0x01, 0x00, 0x00, 0x00,                          // locked
                            0x04, 0x00, 0x00, 0x00};                         // tool locator
    std::memcpy(golden.data(), head, sizeof(head));
    const char name[] = "Reamer-B";
    // Each character takes two bytes with the low one first, so the eight letters land on offsets
    // 16, 18 and so on up to 30. The loop stops before the terminating null, which is zero
    // already.
    for (std::size_t i = 0; i + 1 < sizeof(name); ++i) golden[16 + 2 * i] = static_cast<uint8_t>(name[i]);
    std::array<uint8_t, 528> bytes{};
    std::memcpy(bytes.data(), &event, sizeof(event));
    EXPECT_EQ(bytes, golden);
    // The first look at the event passed false and left it queued, so exactly one is still there
    // to remove.
    EXPECT_EQ(PopAll().size(), 1u);
    EXPECT_EQ(m_holder.PopReferenceEvent(event, true), ORX_ERROR_NOT_FOUND);
}

TEST_F(LockCheck, ExcludedAndDisabledReferencesAreSkipped)
{
    cScriptedReference& excluded = Add("X", "1", {REFERENCE_LOCKED});
    excluded.m_bExcluded = 1;
    // Excluding wins even over a reference that is already locked and would otherwise go on
    // mapping readings.
    excluded.m_bLocked = 1;
    cScriptedReference& disabled = Add("D", "2", {REFERENCE_LOCKED});
    disabled.m_bEnabled = 0;
    // A single check would have made x 6.0, so 5.0 confirms that neither reference touched the
    // frame.
    const sGeoFrame frame = Reading({5, 0, 0});
    EXPECT_EQ(excluded.checks + disabled.checks, 0);
    EXPECT_EQ(frame.origin.x, 5.0) << "the reading is not transformed";
    EXPECT_FALSE(m_holder.HasReferenceEvents());
}

TEST_F(LockCheck, TwoLocksInOneReading)
{
    Add("First", "1", {REFERENCE_LOCKED});
    Add("Second", "2", {REFERENCE_LOCKED});
    const sGeoFrame frame = Reading();
    EXPECT_EQ(frame.origin.x, 2.0) << "each reference carried the reading";
    // The arm signals run on a worker, so the recorded calls are complete only after this wait.
    // Each lock gives its own full sequence of sound, blinks and pulse, and the second starts
    // after the first has ended.
    host->WaitForSignals();
    const std::vector<std::string> one = Join({{"sound 14"}, Blinks(8), {"haptic 250"}});
    EXPECT_EQ(arm.Calls(), Join({one, one}));
    EXPECT_EQ(m_holder.GetCurrentReferenceName(), "Second locked");
    const std::vector<sReferenceEvent> events = PopAll();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].qwReferenceId, 2u) << "newest first";
    EXPECT_EQ(events[1].qwReferenceId, 1u);
}

TEST_F(LockCheck, UnlockComesOutBeforeTheLockOfTheSameReading)
{
    Add("Locks", "1", {REFERENCE_LOCKED});
    Add("Unlocks", "2", {REFERENCE_UNLOCKED});
    Reading();
    const std::vector<sReferenceEvent> events = PopAll();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].bLocked, 0);
    EXPECT_EQ(events[0].qwReferenceId, 2u);
    EXPECT_EQ(events[1].bLocked, 1);
    EXPECT_EQ(events[1].nReferenceKind, REFERENCE_SPACE_LOCATOR);
}

TEST_F(LockCheck, SignalsFollowTheSettings)
{
    settings.m_References.bMakeSound = false;
    settings.m_Arm.bHaptic_Enabled = false;
    // With the head light off no blinks are made. Together with the two settings above, this
    // silences all three kinds of signal.
    arm.bHeadLight = false;
    Add("A", "1", {REFERENCE_LOCKED, REFERENCE_UNLOCKED});
    Reading();
    Reading();
    host->WaitForSignals();
    EXPECT_TRUE(arm.Calls().empty());

    settings.m_References.bMakeSound = true;
    settings.m_Arm.bHaptic_Enabled = true;
    arm.bHeadLight = true;
    // The script of A is used up by now and yields "no change", so the signals recorded below
    // belong to the unlock of B alone.
    Add("B", "2", {REFERENCE_UNLOCKED});
    Reading();
    host->WaitForSignals();
    EXPECT_EQ(arm.Calls(), Join({{"sound 15"}, Blinks(8)})) << "no pulse at an unlock";
}

TEST_F(LockCheck, RestIsSignalledOncePerReading)
{
    Add("A", "1", {REFERENCE_REST_REACHED});
    Add("B", "2", {REFERENCE_REST_REACHED});
    Reading();
    host->WaitForSignals();
    // Two references reach their rest in this reading, yet there is one sound and one pair of
    // blinks. Locks differ: two in one reading are signalled twice.
    EXPECT_EQ(arm.Calls(), Join({{"sound 16"}, Blinks(2)}));
    EXPECT_EQ(m_holder.GetCurrentReferenceName(), "");
}

TEST_F(LockCheck, BlinksDoNotHoldTheSolvingThread)
{
    Add("A", "1", {REFERENCE_LOCKED});
    arm.Hold();  // every sound, pulse and head-light switch now waits
    Reading();   // returns although neither the sound nor the blinks can run
    EXPECT_TRUE(m_holder.HasReferenceEvents());
    EXPECT_EQ(m_holder.GetCurrentReferenceName(), "A locked");
    // Must come before the wait, which would otherwise wait for arm calls that are still held
    // back. The checks above show that the event and the status text do not depend on the worker.
    arm.Release();
    host->WaitForSignals();
    EXPECT_EQ(arm.Calls(), Join({{"sound 14"}, Blinks(8), {"haptic 250"}}));
}

TEST_F(LockCheck, HeadLightIsRestoredAfterTheBlinks)
{
    // This switch is itself recorded, hence the leading "light on" in the expected calls. The
    // blinks must then end with the light on, not off.
    arm.SwitchHeadLight(true);
    Add("A", "1", {REFERENCE_REST_REACHED});
    Reading();
    host->WaitForSignals();
    EXPECT_EQ(arm.Calls(), Join({{"light on", "sound 16"}, Blinks(2, true)}));
}

TEST_F(LockCheck, StatusTextStaysTenSecondsAfterAnUnlock)
{
    arm.bHeadLight = false;  // no blinks: they would move the clock
    Add("A", "1", {REFERENCE_LOCKED, REFERENCE_NO_CHANGE, REFERENCE_UNLOCKED});
    Reading();
    EXPECT_EQ(m_holder.GetCurrentReferenceName(), "A locked");
    Reading();
    EXPECT_EQ(m_holder.GetCurrentReferenceName(), "A locked") << "shown while locked";
    Reading();
    EXPECT_EQ(m_holder.GetCurrentReferenceName(), "A unlocked");
    // The limit is inclusive: at exactly 10000 ms after the unlock the text still shows, and one
    // millisecond later it is gone.
    clock.Advance(std::chrono::milliseconds(10000));
    Reading();
    EXPECT_EQ(m_holder.GetCurrentReferenceName(), "A unlocked");
    clock.Advance(std::chrono::milliseconds(1));
    Reading();
    EXPECT_EQ(m_holder.GetCurrentReferenceName(), "");
}

TEST_F(LockCheck, ActiveLeapfrogNamesItselfAtEveryReading)
{
    // Built by hand because Add makes space locators only. With an empty script every check gives
    // "no change", for which the reference has no status text, so the name seen after SelectLeap
    // is put together by the holder.
    auto leapfrog = std::make_unique<cScriptedReference>("Move 2", "7", REFERENCE_LEAPFROG);
    ASSERT_EQ(m_holder.AddRef(std::move(leapfrog)), 0u);
    Reading();
    EXPECT_EQ(m_holder.GetCurrentReferenceName(), "");
    ASSERT_EQ(m_holder.SelectLeap(0), 0u);
    Reading();
    EXPECT_EQ(m_holder.GetCurrentReferenceName(), "Move 2 - " + GlobalTransEngine().GetString(14000));
}

TEST_F(LockCheck, OperatorNoticesAndTheGridLockPicture)
{
    const std::filesystem::path picture = GridLockPicturePath(settings.m_Directories);
    // Removes a picture left by an earlier run, so that its presence later tells only about this
    // test.
    std::filesystem::remove(picture);
    auto grid = LoadReference(DataReferences() / "DemoGrid.vaq");
    grid->m_bEnabled = 1;
    ASSERT_EQ(m_holder.AddRef(std::move(grid)), 0u);
    const std::vector<sGeoPoint> seats = DemoGridSeats();

    // The on-screen display switched off: a balloon, and no picture.
    options.bOSDEnabled = false;
    // The host is made again after each change of the display option, while the holder and its
    // lock live on. That is why the second half must unlock the grid before it can lock it again.
    MakeHost();
    RestOn({Place(seats[5]), Place(seats[9]), Place(seats[6])});
    EXPECT_THAT(display.Calls(),
                ElementsAre(::testing::StartsWith(
                    "balloon KeltService: Demo grid plate\r\nGRIDVAQ - LOCKED \r\nBest Fit:")));
    EXPECT_FALSE(std::filesystem::exists(picture));

    // Switched on: the picture with the text, in the display's own colour.
    options.bOSDEnabled = true;
    MakeHost();
    const sGeoPoint seat = Place(seats[14]);
    RestOn({seat, seat, seat});  // three rests on one seat unlock
    RestOn({Place(seats[5]), Place(seats[9]), Place(seats[6])});
    const std::vector<std::string> calls = display.Calls();
    // One balloon from the first lock, then two calls for each of the next two notices: a balloon
    // and the on-screen form. An unlock shows as text and a lock as the picture.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[1], "balloon KeltService: Demo grid plate\r\nGRIDVAQ - UNLOCKED");
    EXPECT_EQ(calls[2], "text 02befd: Demo grid plate\r\nGRIDVAQ - UNLOCKED");
    EXPECT_THAT(calls[4], ::testing::StartsWith(
                              "picture GridVAQ.wmf 5000 ce9b2c: Demo grid plate\r\nGRIDVAQ - LOCKED"));
    const std::string bytes = ReadFileBytes(picture);
    // The placeable header takes 22 bytes and the metafile header 18, so a file of 40 bytes would
    // hold no drawing records.
    ASSERT_GT(bytes.size(), 40u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xD7\xCD\xC6\x9A", 4)) << "a placeable metafile";
    // The metafile header's size (in 16-bit words) covers the file after the placeable header.
    uint32_t words = 0;
    // The size field lies 6 bytes into the metafile header, at offset 28 of the file. It is copied
    // out because the bytes of a string need not be aligned for a 32-bit read.
    std::memcpy(&words, bytes.data() + 22 + 6, 4);
    EXPECT_EQ(words * 2 + 22, bytes.size());
}

TEST_F(LockCheck, MacrosAreOffByDefaultButToolFilesAreWritten)
{
    ASSERT_TRUE(settings.m_References.bDisableMacros);
    auto tool = LoadReference(TestReferences() / "Tool.vaq");
    tool->m_bEnabled = 1;
    tool->m_strMacroEngaged = "/usr/bin/touch /tmp/never";
    ASSERT_EQ(m_holder.AddRef(std::move(tool)), 0u);
    RestOn({Place({110, 18, 0}), Place({100, 0, 0}), Place({145, 0, 0})});
    EXPECT_TRUE(launcher.runs.empty());
    // The comparison is exact: the name stands alone in both files, with no line end after it.
    EXPECT_EQ(ReadFileBytes(platform::KeltRoot() / "toolvaq.txt"), "Reamer-B");
    EXPECT_EQ(ReadFileBytes(TempFolder() / "toolvaq.txt"), "Reamer-B");
}

TEST_F(LockCheck, EnabledMacroRunsAsAnArgumentVectorWithoutShell)
{
    settings.m_References.bDisableMacros = false;
    // The launcher is handed the resolved path, so the expected one is made canonical too;
    // canonical() throws if the program does not exist. The folder name contains a space, which is
    // why the command line below quotes the path.
    const std::string beep = std::filesystem::canonical(MacroProgram("kelt tools/beep")).string();
    cScriptedReference& scripted = Add("A", "1", {});
    scripted.m_strMacroEngaged = "\"" + beep + "\" --level 3;rm -rf /";
    testsupport::GlobalLogCapture log;
    host->RunMacro(scripted.m_strMacroEngaged);
    ASSERT_EQ(launcher.runs.size(), 1u);
    // Blanks split the line and nothing else is interpreted. The semicolon stays inside the
    // argument "3;rm", and what follows it reaches the program as plain arguments.
    EXPECT_THAT(launcher.runs[0], ElementsAre(beep, "--level", "3;rm", "-rf", "/"));
    EXPECT_NE(log.Text().find("Reference macro started: '\"" + beep + "\" --level 3;rm -rf /'"),
              std::string::npos);

    // A locator runs its engaged macro when it locks and its disengaged one when it unlocks.
    const std::string logger = std::filesystem::canonical(MacroProgram("logger")).string();
    auto grid = LoadReference(DataReferences() / "DemoGrid.vaq");
    grid->m_bEnabled = 1;
    grid->m_strMacroEngaged = logger + " locked";
    grid->m_strMacroDisengaged = "logger unlocked";  // relative to the macros folder
    ASSERT_EQ(m_holder.AddRef(std::move(grid)), 0u);
    const std::vector<sGeoPoint> seats = DemoGridSeats();
    RestOn({Place(seats[5]), Place(seats[9]), Place(seats[6])});
    RestOn({Place(seats[14]), Place(seats[14]), Place(seats[14])});
    // One run from the direct call above, one from the lock and one from the unlock.
    ASSERT_EQ(launcher.runs.size(), 3u);
    EXPECT_THAT(launcher.runs[1], ElementsAre(logger, "locked"));
    EXPECT_THAT(launcher.runs[2], ElementsAre(logger, "unlocked"));
}

// Only a program of the macros folder starts, whatever the settings say; any other
// macro is refused as access denied, logged and shown like a start that fails.
TEST_F(LockCheck, OnlyProgramsOfTheMacrosFolderStart)
{
    namespace fs = std::filesystem;
    // With macros enabled, a refusal below can come only from the check of the program and not
    // from the general switch.
    settings.m_References.bDisableMacros = false;
    const fs::path inside = MacroProgram("inside.sh");
    const fs::path outside = MacrosFolder().parent_path() / "outside.sh";
    WriteFileBytes(outside, "#!/bin/sh\n");
    fs::create_symlink(outside, MacrosFolder() / "link-out.sh");
    // The name lies in the macros folder but resolves to a program elsewhere, so "sh -c id" is
    // refused: the target of a link counts, not where the link sits.
    fs::create_symlink("/bin/sh", MacrosFolder() / "sh");
    const struct {
        std::string line;
        bool starts;
    } cases[] = {
        {inside.string() + " a", true},
        {"inside.sh a", true},
        {"/bin/sh -c \"touch /tmp/kelt-macro-never\"", false},
        {"sh -c id", false},
        {"../outside.sh", false},
        {"..\\outside.sh", false},
        {(MacrosFolder() / ".." / "outside.sh").string(), false},
        {"link-out.sh", false},
        {"missing.sh", false},
        {"", false},
        {"\"\" inside.sh", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        testsupport::GlobalLogCapture log;
        // Runs pile up over the cases, so each one is measured against the count before it.
        const std::size_t before = launcher.runs.size();
        sMacroProgram macro;
        EXPECT_EQ(ResolveMacro(c.line, macro), c.starts ? 0u : ORX_ERROR_ACCESS_DENIED);
        host->RunMacro(c.line);
        EXPECT_EQ(launcher.runs.size(), before + (c.starts ? 1 : 0));
        if (c.starts) {
            // The absolute and the relative spelling both end as the same canonical path in the
            // first argument.
            EXPECT_THAT(launcher.runs.back(), ElementsAre(fs::canonical(inside).string(), "a"));
            continue;
        }
        EXPECT_THAT(log.Text(), ::testing::HasSubstr("Reference macro '" + c.line +
                                                     "' refused: only programs of the macros folder '" +
                                                     MacrosFolder().string() + "' are started"));
        EXPECT_THAT(log.Text(), ::testing::HasSubstr("CreateProcess('" + c.line + "') -> 5"));
    }
    // A reference may keep no macro (the empty text) or one that starts.
    EXPECT_EQ(CheckMacroToKeep(""), 0u);
    EXPECT_EQ(CheckMacroToKeep("inside.sh"), 0u);
    // The same rule holds when a macro is stored on a reference, so a refused program is turned
    // down before any lock could run it.
    EXPECT_EQ(CheckMacroToKeep("/bin/sh"), ORX_ERROR_ACCESS_DENIED);
}

// The server runs a macro with its own rights: a macros folder or a program that
// someone else could change is refused, logged with the path and the reason.
TEST_F(LockCheck, AMacroSomeoneElseCouldChangeIsRefused)
{
    namespace fs = std::filesystem;
    settings.m_References.bDisableMacros = false;
    const fs::path program = MacroProgram("changed.sh");
    const struct {
        fs::path spoilt;
        unsigned mode;
    } cases[] = {{MacrosFolder(), 0777}, {MacrosFolder(), 0775}, {program, 0777}};
    for (const auto& c : cases) {
        // The trace prints the mode in decimal, so 0777 appears as 511 and 0775 as 509.
        SCOPED_TRACE(c.spoilt.string() + " " + std::to_string(c.mode));
        ASSERT_EQ(chmod(c.spoilt.c_str(), c.mode), 0);
        testsupport::GlobalLogCapture log;
        host->RunMacro(program.string() + " a");
        EXPECT_TRUE(launcher.runs.empty());
        EXPECT_THAT(log.Text(),
                    ::testing::HasSubstr("Reference macro '" + program.string() + " a' refused: '" +
                                         c.spoilt.string() + "' is not trusted: '" + c.spoilt.string() +
                                         "' may be written by"));
        EXPECT_THAT(log.Text(), ::testing::HasSubstr("CreateProcess('" + program.string() + " a') -> 5"));
        // Put back before the next case, so that one path at a time is spoilt and the log names
        // that one. The final run also depends on it.
        ASSERT_EQ(chmod(c.spoilt.c_str(), 0755), 0);
    }
    // The same command line now starts, which ties the refusals above to the permissions alone.
    host->RunMacro(program.string() + " a");
    EXPECT_EQ(launcher.runs.size(), 1u);
}

TEST_F(LockCheck, MacroThatDoesNotStartIsLoggedAndShown)
{
    settings.m_References.bDisableMacros = false;
    // Makes the launcher fail with code 2, the number that then appears in the log.
    launcher.error = 2;
    const std::string macro = MacroProgram("macro").string() + " arg";
    testsupport::GlobalLogCapture log;
    host->RunMacro(macro);
    host->WaitForSignals();
    EXPECT_NE(log.Text().find("CreateProcess('" + macro + "') -> 2"), std::string::npos) << log.Text();
    EXPECT_THAT(display.Calls(),
                ElementsAre("box KeltService 10010: " + GlobalTransEngine().GetString(30058)));

    // A command line beyond 511 characters is not started at all.
    host->RunMacro(MacroProgram("echo").string() + " " + std::string(510, 'x'));
    // Still the one attempt from before, which is recorded although it failed. The blank and the
    // 510 letters already make 511 characters, so any program path in front goes past the limit
    // and the launcher is not called.
    EXPECT_EQ(launcher.runs.size(), 1u);
    EXPECT_NE(log.Text().find("longer than 511 characters"), std::string::npos);
}

}  // namespace
