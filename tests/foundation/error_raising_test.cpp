/*
 * Exercises the guard that turns exceptions in a method body into a logged line and a result. A
 * body raises text, throws something else or returns; RunGuarded catches what its policy covers,
 * names the site in the log, may show the text to the operator, and gives back the preset result
 * unless a code replaces it. The log capture has to exist before the guarded call, since it is
 * what the tests read the lines from. The later tests cover the site's forms, repeated texts,
 * errors passed on and a library's own exceptions.
 */
#include "foundation/error_raising.h"

#include <new>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "foundation/result_codes.h"
#include "tests/foundation/global_log_capture.h"

namespace {

using testing::AnyOf;
using testing::ElementsAre;
using testing::IsEmpty;

// A public method in the system's form: preset result, guarded body.
class cDevice {
public:
    // Each behaviour leaves the body another way: 1 raises with a code, 2 raises text only, 3
    // throws a foreign type, 4 fails a condition, and 0 returns normally.
    uint32_t Open(int behaviour)
    {
        // The offsets 2 and 8 below count the lines to the start and the end of the guarded call.
        // Adding or removing a line from there to the end of the call, even a comment, means
        // changing them.
        uint32_t result = ORX_ERROR_UNKNOWN;
        // A call spread over several lines gets the line of its start from one
        // compiler and the line of its end from another.
        firstLine = __LINE__ + 2;
        lastLine = __LINE__ + 8;
        return KELT_GUARDED("cDevice::Open", result, [&]() -> uint32_t {
            if (behaviour == 1)
                RaiseErrorCode(result, ORX_ERROR_NOT_CONNECTED, "port.Open('%s') -> %ld", "COM3", 5L);
            if (behaviour == 2) RaiseError("cThread::Create -> 0x%lx", 0x25145E21ul);
            if (behaviour == 3) throw 42;
            if (behaviour == 4) KELT_RAISE_UNLESS(m_pScanner != nullptr);
            return 0;
        });
    }

    int firstLine = 0;
    int lastLine = 0;
    const int* m_pScanner = nullptr;
};

// One way out of cDevice::Open with the result and log text it must give. An empty text means that
// nothing may be logged.
struct GuardCase {
    int behaviour;
    uint32_t result;
    std::string logged;  // after "Error|cDevice::Open(<line>) - "
};

// GoogleTest finds this by argument-dependent look-up and uses it to name the case when a test
// fails.
void PrintTo(const GuardCase& c, std::ostream* os)
{
    *os << "behaviour " << c.behaviour;
}

class RunGuardedTest : public testing::TestWithParam<GuardCase> {};

TEST_P(RunGuardedTest, LogsTheRaiseAndReturnsTheResult)
{
    testsupport::GlobalLogCapture log;
    cDevice device;
    EXPECT_EQ(device.Open(GetParam().behaviour), GetParam().result);
    if (GetParam().logged.empty()) {
        EXPECT_THAT(log.Lines(), IsEmpty());
    } else {
        const auto logged = [&](int line) {
            return "Error|cDevice::Open(" + std::to_string(line) + ") - " + GetParam().logged;
        };
        // ElementsAre with one entry also proves that the error was logged exactly once. Either
        // line number is accepted.
        EXPECT_THAT(log.Lines(), ElementsAre(AnyOf(logged(device.firstLine), logged(device.lastLine))));
    }
}

// Only behaviour 1 changes the result; the others keep the preset ORX_ERROR_UNKNOWN. Behaviour 4
// logs the source text of the failed condition.
INSTANTIATE_TEST_SUITE_P(Bodies, RunGuardedTest,
                         testing::Values(GuardCase{0, 0, ""},
                                         // RaiseErrorCode stores its code before the text leaves the body.
                                         GuardCase{1, ORX_ERROR_NOT_CONNECTED, "port.Open('COM3') -> 5"},
                                         GuardCase{2, ORX_ERROR_UNKNOWN, "cThread::Create -> 0x25145e21"},
                                         GuardCase{3, ORX_ERROR_UNKNOWN, "Unknown exception"},
                                         GuardCase{4, ORX_ERROR_UNKNOWN, "m_pScanner != nullptr"}));

// Records what a guarded method shows to the operator.
class RecordingShow : public IGuardShow {
public:
    void ShowRaised(const std::string& text) override { shown.push_back(text); }
    void ShowUnknown() override { shown.push_back("<unknown>"); }
    std::vector<std::string> shown;
};

// A policy, the way the body fails and what must come out in the log, to the operator and as the
// result.
struct PolicyCase {
    const char* name;
    eGuardMemory memory;
    bool bLog;
    int behaviour;  // 1 raise, 2 unknown, 3 out of memory
    uint32_t result;
    std::string logged;  // after "Error|cDevice::Read(7) - "; empty: nothing logged
    std::string shown;
};

void PrintTo(const PolicyCase& c, std::ostream* os)
{
    *os << c.name;
}

// Runs the same guarded call under different policies, with a fixed site so that the line number
// is known.
class GuardPolicyTest : public testing::TestWithParam<PolicyCase> {};

TEST_P(GuardPolicyTest, LogsShowsAndGivesTheResultAsThePolicySays)
{
    const PolicyCase& c = GetParam();
    testsupport::GlobalLogCapture log;
    RecordingShow show;
    sGuardPolicy policy;
    policy.memory = c.memory;
    policy.bLog = c.bLog;
    // The policy only points at the recorder, which therefore has to live until the guarded call
    // is over.
    policy.show = &show;
    uint32_t result = ORX_ERROR_UNKNOWN;
    EXPECT_EQ(RunGuarded(cGuardSite("cDevice::Read", 7L), result, policy,
                         [&]() -> uint32_t {
                             if (c.behaviour == 1) RaiseError("port.Read -> %ld", 5L);
                             if (c.behaviour == 2) throw 42;
                             // Reached for behaviour 3, as the two cases above have already left
                             // the body.
                             throw std::bad_alloc();
                         }),
              c.result);
    if (c.logged.empty())
        EXPECT_THAT(log.Lines(), IsEmpty());
    else
        EXPECT_THAT(log.Lines(), ElementsAre("Error|cDevice::Read(7) - " + c.logged));
    // The operator sees exactly one report per failure, and sees it even when logging is off. An
    // unknown exception goes to ShowUnknown, recorded here as "<unknown>".
    EXPECT_THAT(show.shown, ElementsAre(c.shown));
}

// The last case throws std::bad_alloc, but eGuardMemory::Unknown makes it look like any other
// foreign exception in both log and display.
INSTANTIATE_TEST_SUITE_P(Policies, GuardPolicyTest,
                         testing::Values(PolicyCase{"raise", eGuardMemory::Unknown, true, 1,
                                                    ORX_ERROR_UNKNOWN, "port.Read -> 5", "port.Read -> 5"},
                                         PolicyCase{"unknown", eGuardMemory::Unknown, true, 2,
                                                    ORX_ERROR_UNKNOWN, "Unknown exception", "<unknown>"},
                                         PolicyCase{"silenced", eGuardMemory::Unknown, false, 1,
                                                    ORX_ERROR_UNKNOWN, "", "port.Read -> 5"},
                                         PolicyCase{"memoryAsUnknown", eGuardMemory::Unknown, true, 3,
                                                    ORX_ERROR_UNKNOWN, "Unknown exception", "<unknown>"}));

// How a policy treats std::bad_alloc, with the result that follows from it.
struct MemoryCase {
    eGuardMemory memory;
    uint32_t result;
};

class GuardMemoryTest : public testing::TestWithParam<MemoryCase> {};

// Both settings log the same memory text and differ only in the result.
TEST_P(GuardMemoryTest, LogsTheMemoryExceptionAndGivesItsCodeWhenAsked)
{
    testsupport::GlobalLogCapture log;
    sGuardPolicy policy;
    policy.memory = GetParam().memory;
    uint32_t result = ORX_ERROR_UNKNOWN;
    EXPECT_EQ(RunGuarded(cGuardSite("cDevice::Read", 7L), result, policy,
                         []() -> uint32_t { throw std::bad_alloc(); }),
              GetParam().result);
    EXPECT_THAT(log.Lines(), ElementsAre("Error|cDevice::Read(7) - Memory exception - std::bad_alloc"));
}

// Logged keeps the preset result, while Code replaces it with 8.
INSTANTIATE_TEST_SUITE_P(Memory, GuardMemoryTest,
                         testing::Values(MemoryCase{eGuardMemory::Logged, ORX_ERROR_UNKNOWN},
                                         MemoryCase{eGuardMemory::Code, 8}));

// A site can hold a pointer to a counter instead of a fixed line, for a method that fails at some
// row of the file it reads.
TEST(GuardSiteTest, NamesACounterAsItStandsWhenTheErrorIsCaught)
{
    testsupport::GlobalLogCapture log;
    uint32_t line = 0;
    bool read = false;
    EXPECT_FALSE(RunGuarded(cGuardSite("cFile::Read", &line), read, [&]() -> bool {
        // The loop ends when line reaches 4. The site was made while line was 0, so the 4 in the
        // log shows that the counter is read when the error is caught.
        for (line = 1; line < 4; ++line) {
        }
        RaiseError("Line is too long");
    }));
    EXPECT_THAT(log.Lines(), ElementsAre("Error|cFile::Read(4) - Line is too long"));
}

// The third form of site puts a text between the brackets, here the string the method was asked
// for.
TEST(GuardSiteTest, NamesWhatTheMethodWorkedOn)
{
    testsupport::GlobalLogCapture log;
    std::string text = "Hello";
    RunGuarded(cGuardSite("cTransEngine::GetString", std::string_view("Hello")), text,
               [&]() -> std::string { RaiseError("Destination language not selected"); });
    EXPECT_THAT(log.Lines(),
                ElementsAre("Error|cTransEngine::GetString(Hello) - Destination language not selected"));
}

// The caller owns the last reported text and lends it to the guard through the policy, so the
// memory lasts from one call to the next.
TEST(GuardOnceTest, ARepeatedTextIsReportedOnceAndANewTextAgain)
{
    testsupport::GlobalLogCapture log;
    RecordingShow show;
    std::string lastText;
    const sGuardPolicy policy{.show = &show, .pLastRaisedText = &lastText};
    const auto check = [&](const char* text) {
        // Preset to false on each call, so a failure whose report is held back still returns
        // false.
        bool ok = false;
        return RunGuarded(cGuardSite("cArm::Check", 3L), ok, policy, [&]() -> bool {
            if (text != nullptr) RaiseError("%s", text);
            return true;
        });
    };
    // A failure that repeats is reported once; a new text is reported again, and so is
    // the first text once the caller cleared it after a success.
    for (const char* text : {"bad axis", "bad axis", "no model", "no model", "bad axis"})
        EXPECT_FALSE(check(text));
    // A run without an error gives the body's own value and adds nothing to the log or the
    // display.
    EXPECT_TRUE(check(nullptr));
    // With the remembered text gone, "bad axis" counts as new although it was also the last one
    // reported. This gives the fourth line below.
    lastText.clear();
    EXPECT_FALSE(check("bad axis"));
    EXPECT_THAT(log.Lines(),
                ElementsAre("Error|cArm::Check(3) - bad axis", "Error|cArm::Check(3) - no model",
                            "Error|cArm::Check(3) - bad axis", "Error|cArm::Check(3) - bad axis"));
    EXPECT_THAT(show.shown, ElementsAre("bad axis", "no model", "bad axis", "bad axis"));
}

// With bRaisedOnly the guard handles only what RaiseError throws. An int and a std::bad_alloc
// leave RunGuarded with their type intact and without a log line, so the log holds a single entry.
TEST(GuardRaisedOnlyTest, OtherErrorsPassOnToTheCaller)
{
    testsupport::GlobalLogCapture log;
    const sGuardPolicy policy{.bRaisedOnly = true};
    bool ok = false;
    EXPECT_FALSE(
        RunGuarded(cGuardSite("cArm::Step", 4L), ok, policy, []() -> bool { RaiseError("bad row"); }));
    EXPECT_THROW(RunGuarded(cGuardSite("cArm::Step", 4L), ok, policy, []() -> bool { throw 42; }), int);
    EXPECT_THROW(
        RunGuarded(cGuardSite("cArm::Step", 4L), ok, policy, []() -> bool { throw std::bad_alloc(); }),
        std::bad_alloc);
    EXPECT_THAT(log.Lines(), ElementsAre("Error|cArm::Step(4) - bad row"));
}

// Stands for an exception type that the guard itself knows nothing about.
struct LibraryError {
    uint32_t code;
};

// Returns true when it recognised the exception and set the code. On false the code is untouched
// and the guard treats the error as unknown.
bool TranslateLibraryError(const cGuardSite& site, uint32_t& code)
{
    try {
        // Throws the exception being handled once more so that its type can be tested here. It
        // must be called from inside a handler: with no current exception this ends the process.
        throw;
    } catch (const LibraryError& e) {
        LogError("%s(%s) - library %lu", site.Method(), site.Where(), static_cast<unsigned long>(e.code));
        // The shift by 1000 makes library error 26 come out as 1026.
        code = e.code + 1000;
        return true;
    } catch (...) {
        return false;
    }
}

TEST(GuardTranslateTest, ALibrarysOwnErrorBecomesItsCodeAndOthersStayUnknown)
{
    testsupport::GlobalLogCapture log;
    const sGuardPolicy policy{.translate = TranslateLibraryError};
    ResultCode result = ORX_ERROR_UNKNOWN;
    EXPECT_EQ(RunGuarded(cGuardSite("cDB::Open", 7L), result, policy,
                         []() -> ResultCode { throw LibraryError{26}; }),
              1026u);
    // Preset again so that nothing from the first call can pass for the second one's result.
    result = ORX_ERROR_UNKNOWN;
    EXPECT_EQ(RunGuarded(cGuardSite("cDB::Open", 8L), result, policy, []() -> ResultCode { throw 5; }),
              ORX_ERROR_UNKNOWN);
    // The translator writes the line for its own error and the guard adds no second one.
    EXPECT_THAT(log.Lines(),
                ElementsAre("Error|cDB::Open(7) - library 26", "Error|cDB::Open(8) - Unknown exception"));
}

// The wrapped call's value passes through when it succeeds. On std::bad_alloc the given name
// becomes the text of a cRaisedError.
TEST(RaiseOnNoMemoryTest, RaisesTheTextInsteadOfTheMemoryException)
{
    EXPECT_EQ(RaiseOnNoMemory("pbBuffer", [] { return 3; }), 3);
    try {
        RaiseOnNoMemory("pbBuffer", [] { throw std::bad_alloc(); });
    } catch (const cRaisedError& e) {
        EXPECT_STREQ(e.what(), "pbBuffer");
        return;
    }
    // Reached only when nothing was thrown, because the handler returns.
    FAIL() << "RaiseOnNoMemory returned";
}

TEST(RaiseErrorTest, CutsTheTextTo2047Characters)
{
    try {
        RaiseError("%s", std::string(3000, 'x'));
    } catch (const cRaisedError& e) {
        // 3000 characters go in and kMaxRaisedTextChars must come out, so the tail is cut off and
        // the text is not refused.
        EXPECT_EQ(std::string(e.what()), std::string(kMaxRaisedTextChars, 'x'));
        return;
    }
    FAIL() << "RaiseError returned";
}

}  // namespace
