// The folding of refusal lines: the first of a kind from a client at once, the
// repeats of the second after it as one count, nothing lost.
#include "api/refusal_log.h"

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/foundation/global_log_capture.h"

namespace {

using namespace Halvik::KeltService::APIServer;
using std::chrono::milliseconds;
using testing::ElementsAre;

class RefusalLogTest : public testing::Test {
protected:
    // The refusals that the captured lines account for: one for each line, plus the
    // repeats that a count line gives.
    static unsigned long Accounted(const std::vector<std::string>& lines)
    {
        static const std::regex count(R"( \(repeated (\d+) times\)$)");
        static const std::regex unlogged(R"(^Error\|(\d+) more refusals of client \d+ not logged$)");
        unsigned long total = 0;
        for (const std::string& line : lines) {
            std::smatch match;
            if (std::regex_search(line, match, count) || std::regex_search(line, match, unlogged))
                total += std::stoul(match[1]);
            else
                ++total;
        }
        return total;
    }

    testsupport::GlobalLogCapture log;
    platform::FakeClock clock;
    cRefusalLog refusals{clock};
};

TEST_F(RefusalLogTest, TwoThousandRefusalsOfAClientWriteTwoLinesASecondAndLoseNone)
{
    // 2,000 refusals over ten seconds, one every 5 ms.
    for (int i = 0; i < 2000; ++i) {
        refusals.Refused(7, "kind", "Error text");
        clock.Advance(milliseconds(5));
    }
    clock.Advance(milliseconds(1000));
    refusals.Flush();

    const auto lines = log.Lines();
    EXPECT_EQ(lines.size(), 20u);
    EXPECT_EQ(Accounted(lines), 2000u);
    EXPECT_EQ(lines[0], "Error|Error text");
    EXPECT_EQ(lines[1], "Error|Error text (repeated 199 times)");
}

TEST_F(RefusalLogTest, TheCountComesOnceTheSecondIsOver)
{
    refusals.Refused(7, "kind", "first");
    refusals.Refused(7, "kind", "second");
    refusals.Refused(7, "kind", "third");
    clock.Advance(milliseconds(999));
    refusals.Flush();
    EXPECT_THAT(log.Lines(), ElementsAre("Error|first"));

    clock.Advance(milliseconds(1));
    refusals.Flush();
    EXPECT_THAT(log.Lines(), ElementsAre("Error|first", "Error|first (repeated 2 times)"));

    // A new second begins with the next refusal, logged at once.
    refusals.Refused(7, "kind", "fourth");
    clock.Advance(milliseconds(1000));
    refusals.Refused(7, "kind", "fifth");
    EXPECT_THAT(log.Lines(),
                ElementsAre("Error|first", "Error|first (repeated 2 times)", "Error|fourth", "Error|fifth"));
}

TEST_F(RefusalLogTest, OtherKindsAndOtherClientsAreLoggedApart)
{
    struct Refusal {
        int64_t client;
        const char* kind;
        const char* line;
    };
    const Refusal refused[] = {
        {7, "a", "7a"}, {7, "b", "7b"}, {8, "a", "8a"}, {7, "a", "7a"}, {8, "a", "8a"}, {8, "a", "8a"},
    };
    for (const Refusal& refusal : refused) refusals.Refused(refusal.client, refusal.kind, refusal.line);
    clock.Advance(milliseconds(1000));
    refusals.Flush();
    EXPECT_THAT(log.Lines(), ElementsAre("Error|7a", "Error|7b", "Error|8a", "Error|7a (repeated 1 times)",
                                         "Error|8a (repeated 2 times)"));
}

// A client that makes up another kind for each refusal (another request id, say)
// gets ten lines a second and a count of the rest; another client is not held back.
TEST_F(RefusalLogTest, AClientsRefusalsOfManyKindsAreLimitedPerSecondAndLoseNone)
{
    for (int i = 0; i < 2000; ++i) {
        refusals.Refused(7, "kind " + std::to_string(i), "refused " + std::to_string(i));
        if (i == 1000) refusals.Refused(8, "kind", "other client");
        clock.Advance(milliseconds(5));
    }
    clock.Advance(milliseconds(1000));
    refusals.Flush();

    const auto lines = log.Lines();
    EXPECT_EQ(lines.size(), 10u * 11u + 1u);
    EXPECT_EQ(Accounted(lines), 2001u);
    EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 12),
                ElementsAre("Error|refused 0", "Error|refused 1", "Error|refused 2", "Error|refused 3",
                            "Error|refused 4", "Error|refused 5", "Error|refused 6", "Error|refused 7",
                            "Error|refused 8", "Error|refused 9",
                            "Error|190 more refusals of client 7 not logged", "Error|refused 200"));
    EXPECT_THAT(lines, testing::Contains("Error|other client"));
}

TEST_F(RefusalLogTest, CountsStillDueAreWrittenWhenTheLogGoes)
{
    {
        cRefusalLog ending(clock);
        ending.Refused(7, "kind", "text");
        ending.Refused(7, "kind", "text");
    }
    EXPECT_THAT(log.Lines(), ElementsAre("Error|text", "Error|text (repeated 1 times)"));
}

TEST_F(RefusalLogTest, AGuardedMethodsLinesGoThroughItsSink)
{
    cRefusalLog::cSink sink(refusals, 7, "kind");
    for (int i = 0; i < 3; ++i) {
        bool done = false;
        RunGuarded(cGuardSite("cThing::Do", 12), done, sGuardPolicy{.log = &sink},
                   [] { RaiseError("Request %lu not supported", 1234UL); });
    }
    clock.Advance(milliseconds(1000));
    refusals.Flush();
    EXPECT_THAT(log.Lines(),
                ElementsAre("Error|cThing::Do(12) - Request 1234 not supported",
                            "Error|cThing::Do(12) - Request 1234 not supported (repeated 2 times)"));
}

}  // namespace
