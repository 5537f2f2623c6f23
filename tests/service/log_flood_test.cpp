// A client that sends bad requests by the thousand does not flood the server's
// log: repeated lines are folded, one client's refusals are limited, and the
// lines of the start stay when the file is cut.
#include <cstdio>

#include "tests/service/server_process_fixture.h"

namespace servertest {
namespace {

using testing::HasSubstr;

constexpr int kBadRequests = 2000;
// What the bad requests may add to the log at most (138,067 bytes before the
// log folded repeated lines; 3,669 after).
constexpr std::uintmax_t kMaxFloodBytes = 64 * 1024;

// Unknown request ids, each another, and known ones with payloads of the wrong size.
void SendBadRequests(TestClient& test)
{
    int64_t answer = 0;
    for (int i = 0; i < kBadRequests; ++i) {
        switch (i % 4) {
            case 0:
                ASSERT_TRUE(test.Client().Send(3000 + i, {}, 0, {}, &answer)) << i;
                break;
            case 1:
                ASSERT_TRUE(test.Client().Send(2015, {}, 0, std::vector<uint8_t>(3, 0xFF), &answer)) << i;
                break;
            case 2:
                ASSERT_TRUE(test.Client().Send(5007, {}, 0, std::vector<uint8_t>(7, 0x41), &answer)) << i;
                break;
            default:
                ASSERT_TRUE(test.Client().Send(2004, {}, 0, std::vector<uint8_t>(1, 0), &answer)) << i;
                break;
        }
    }
    // Every request was answered: the server has logged what it logs for them.
    ASSERT_TRUE(test.Client().PumpUntil([&] { return test.Results().size() >= 1u + kBadRequests; }, 120000))
        << test.Results().size();
}

class LogFloodTest : public ServerProcessTest {};

TEST_F(LogFloodTest, ThousandsOfBadRequestsDoNotFloodTheLog)
{
    auto server = Start({"-debug"}, {{"KELT_MOVER", "simulated"}});
    TestClient test;
    ASSERT_TRUE(test.Client().Create());
    ASSERT_NE(test.Client().FindServer(kStartMs), 0u) << server->Stderr();
    int64_t answer = 0;
    ASSERT_TRUE(test.Client().Register(nullptr, 0, &answer));
    ASSERT_TRUE(test.WaitForResults(1));
    const std::uintmax_t before = Log().size();

    SendBadRequests(test);
    EXPECT_EQ(RunCommand({"-stop"}), 0);
    ASSERT_EQ(server->WaitForExit(kStopMs), 0);
    const std::string log = Log();
    const std::uintmax_t added = log.size() - before;
    std::printf("log bytes for %d bad requests: %ju\n", kBadRequests, added);
    RecordProperty("flood_bytes", std::to_string(added));
    EXPECT_LE(added, kMaxFloodBytes);
    // Folded, not lost: the refusals are there with their counts.
    EXPECT_THAT(log, HasSubstr(" - Invalid data size 7 instead 2092\r\n"));
    EXPECT_THAT(log, HasSubstr("|Trace|KeltService|cMainThread::ExecuteRequestNow(2015)... (repeated "));
}

}  // namespace
}  // namespace servertest
