#include "api/client.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/messages/chunk_types.h"
#include "tests/api/api_test_support.h"
#include "tests/api/step_clock.h"
#include "tests/foundation/global_log_capture.h"

namespace {

using namespace Halvik::KeltService::APIServer;
using testing::ElementsAre;
using testing::HasSubstr;
using testsupport::FakeListener;
using testsupport::TaggedChunk;
using testsupport::TagOf;
using testsupport::TestApiOptions;

class ClientQueueTest : public testing::Test {
protected:
    // Queues `count` scanner messages at the current tick (the queue is young then:
    // none is dropped).
    void QueueOldMessages(std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(client.PushMessage(TaggedChunk(KELTCI_SCANNER_DATA, 0)), 0u);
    }
    // Pushes `count` scanner messages; "Q" for each one queued, "D" for each dropped.
    std::string PushScannerMessages(std::size_t count, int32_t type = KELTCI_SCANNER_DATA)
    {
        std::string pattern;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t before = client.GetQueueSize();
            EXPECT_EQ(client.PushMessage(TaggedChunk(type, static_cast<uint32_t>(i))), 0u);
            pattern += client.GetQueueSize() > before ? 'Q' : 'D';
        }
        return pattern;
    }
    std::vector<uint32_t> DeliveredTags()
    {
        std::vector<uint32_t> tags;
        for (const auto& message : listener.Sent()) tags.push_back(TagOf(message));
        return tags;
    }

    platform::FakeClock clock;
    TestApiOptions options;
    FakeListener listener;
    cSessionBase* session = listener.FindOrCreateSession(0x1234);
    cClient client{&listener, session, 7, options, clock};
};

// Scanner messages meet the length limit first, then the latency rule.
TEST_F(ClientQueueTest, LengthLimitComesBeforeTheLatencyRule)
{
    struct Case {
        const char* name;
        bool latencyCheck;
        std::size_t queued;
        int ageMs;
        const char* expected;
    };
    const Case cases[] = {
        {"latency off, 600 queued: still queued", false, 600, 400, "Q"},
        {"latency off, 601 queued: dropped", false, 601, 0, "DD"},
        {"latency on, 600 queued, young queue: queued", true, 600, 100, "Q"},
        {"latency on, 600 queued, x = 0.4: the latency rule decides", true, 600, 200, "DQ"},
        {"latency on, 601 queued, young queue: dropped", true, 601, 0, "DD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeListener localListener;
        cClient local(&localListener, localListener.FindOrCreateSession(1), 1, options, clock);
        options.latencyCheck = c.latencyCheck;
        for (std::size_t i = 0; i < c.queued; ++i) local.PushMessage(TaggedChunk(KELTCI_SCANNER_DATA, 0));
        clock.Advance(std::chrono::milliseconds(c.ageMs));
        std::string pattern;
        for (std::size_t i = 0; i < std::char_traits<char>::length(c.expected); ++i) {
            const std::size_t before = local.GetQueueSize();
            local.PushMessage(TaggedChunk(KELTCI_SCANNER_DATA, 1));
            pattern += local.GetQueueSize() > before ? 'Q' : 'D';
        }
        EXPECT_EQ(pattern, c.expected);
    }
}

// With the oldest message x = age / 500 ms late, scanner messages are thinned to
// one in (budget + 1).
TEST_F(ClientQueueTest, LatencyRuleThinsScannerMessagesByTheAgeOfTheOldest)
{
    struct Case {
        int ageMs;
        const char* expected;
    };
    const Case cases[] = {
        {0, "QQQQQQQQQQQQ"},     // no positive age: nothing dropped
        {149, "QQQQQQQQQQQQ"},   // x below 0.3
        {150, "DQDQDQDQDQDQ"},   // x = 0.3: every second
        {200, "DQDQDQDQDQDQ"},   // x = 0.4: every second
        {250, "DDQDDQDDQDDQ"},   // x = 0.5: one in three
        {300, "DDDDQDDDDQDD"},   // x = 0.6: one in five
        {399, "DDDDQDDDDQDD"},   // x just below 0.8: one in five
        {400, "DDDDDDDQDDDD"},   // x = 0.8: one in eight
        {425, "DDDDDDDQDDDD"},   // x = 0.85: one in eight
        {475, "DDDDDDDDDDDQ"},   // x = 0.95: one in twelve
        {5000, "DDDDDDDDDDDQ"},  // far too late: one in twelve
    };
    options.latencyCheck = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ageMs);
        FakeListener localListener;
        cClient local(&localListener, localListener.FindOrCreateSession(1), 1, options, clock);
        local.PushMessage(TaggedChunk(KELTCI_PRIV_SCANNER_DATA, 0));
        clock.Advance(std::chrono::milliseconds(c.ageMs));
        std::string pattern;
        for (int i = 0; i < 12; ++i) {
            const std::size_t before = local.GetQueueSize();
            local.PushMessage(TaggedChunk(i % 2 ? KELTCI_SCANNER_DATA : KELTCI_PRIV_SCANNER_DATA, 1));
            pattern += local.GetQueueSize() > before ? 'Q' : 'D';
        }
        EXPECT_EQ(pattern, c.expected);
    }
}

// The drop rule weighs the scanner messages alone: however many other messages
// wait, and however old, no scanner message is dropped for them.
TEST_F(ClientQueueTest, OtherMessagesNeverMakeAScannerMessageDrop)
{
    struct Case {
        const char* name;
        int32_t type;
        std::size_t queued;
        int ageMs;
    };
    const Case cases[] = {
        {"one position 300 ms old", KELTCI_POSITION, 1, 300},
        {"a private position 5 s old", KELTCI_PRIV_POSITION, 1, 5000},
        {"a result 400 ms old", KELTCI_RESULT, 1, 400},
        {"701 positions", KELTCI_POSITION, 701, 0},
    };
    options.latencyCheck = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeListener localListener;
        cClient local(&localListener, localListener.FindOrCreateSession(1), 1, options, clock);
        for (std::size_t i = 0; i < c.queued; ++i) ASSERT_EQ(local.PushMessage(TaggedChunk(c.type, 0)), 0u);
        clock.Advance(std::chrono::milliseconds(c.ageMs));
        for (int i = 0; i < 3; ++i) local.PushMessage(TaggedChunk(KELTCI_SCANNER_DATA, 1));
        EXPECT_EQ(local.GetQueueSize(), c.queued + 3);
        EXPECT_EQ(local.GetDroppedCount(), 0);
    }
}

// Stripes no longer share the 600 messages with positions: their own lane is also
// bounded by what it holds, so that a late client's stripes take no more memory
// than when positions came between them.
TEST_F(ClientQueueTest, ScannerMessagesAreDroppedOnceTheyWouldHoldMoreThan128MiB)
{
    const std::vector<uint8_t> stripe(1024 * 1024 - 64);
    cChunk chunk;
    chunk.MakeChunk(KELTCI_SCANNER_DATA, stripe.data(), static_cast<uint32_t>(stripe.size()));
    const std::size_t fit = cClient::kMaxLossyQueueBytes / cClient::QueuedMessageCost(chunk.Bytes().size());
    for (std::size_t i = 0; i < fit + 5; ++i) ASSERT_EQ(client.PushMessage(chunk), 0u);
    EXPECT_EQ(client.GetQueueSize(), fit);
    EXPECT_EQ(client.GetDroppedCount(), 5);
    // Other messages still go in, and small stripes meet only the 600 messages.
    ASSERT_EQ(client.PushMessage(TaggedChunk(KELTCI_POSITION, 0)), 0u);
    EXPECT_EQ(client.GetQueueSize(), fit + 1);
}

// Positions are never queued behind scanner messages: each goes out ahead of the
// scanner messages queued before it. Everything else keeps its order, scanner
// messages included.
TEST_F(ClientQueueTest, PositionsGoOutAheadOfQueuedScannerMessages)
{
    const std::pair<int32_t, uint32_t> pushed[] = {
        {KELTCI_SCANNER_DATA, 1},  {KELTCI_PRIV_SCANNER_DATA, 2}, {KELTCI_RESULT, 3},
        {KELTCI_SCANNER_DATA, 4},  {KELTCI_POSITION, 5},          {KELTCI_PRIV_POSITION, 6},
        {KELTCI_POSITION, 7},      {KELTCI_SCANNER_DATA, 8},      {KELTCI_ARM, 9},
        {KELTCI_SCANNER_DATA, 10},
    };
    for (const auto& [type, tag] : pushed) ASSERT_EQ(client.PushMessage(TaggedChunk(type, tag)), 0u);
    client.DeliverQueuedMessages();
    EXPECT_EQ(DeliveredTags(), (std::vector<uint32_t>{1, 2, 3, 5, 6, 7, 4, 8, 9, 10}));
}

TEST_F(ClientQueueTest, YoungQueueResetsTheDropCounter)
{
    options.latencyCheck = true;
    QueueOldMessages(1);
    clock.Advance(std::chrono::milliseconds(300));
    EXPECT_EQ(PushScannerMessages(3), "DDD");
    // Once the old message is delivered, the queue is young again and the counter
    // starts afresh when it grows old.
    client.DeliverQueuedMessages();
    EXPECT_EQ(PushScannerMessages(1), "Q");  // a message of the current tick: age 0
    clock.Advance(std::chrono::milliseconds(100));
    EXPECT_EQ(PushScannerMessages(1), "Q");  // x = 0.2 resets the counter
    clock.Advance(std::chrono::milliseconds(200));
    EXPECT_EQ(PushScannerMessages(5), "DDDDQ");
}

TEST_F(ClientQueueTest, WrappedTickCountQueuesWithoutTouchingTheCounter)
{
    options.latencyCheck = true;
    clock.SetTickCount(0xFFFFFF00);
    QueueOldMessages(1);
    clock.SetTickCount(0x00000100);  // 512 ms later, after the wrap
    EXPECT_EQ(PushScannerMessages(3), "QQQ");
}

TEST_F(ClientQueueTest, OtherMessagesAreNeverDroppedHoweverLongTheQueue)
{
    options.latencyCheck = true;
    for (const int32_t type :
         {KELTCI_ARM, KELTCI_PROBE, KELTCI_POSITION, KELTCI_RESULT, KELTCI_REFERENCE_EVENT,
          KELTCI_VIDEO_FRAME, KELTCI_PRIV_POSITION, KELTCI_PRIV_ARM, KELTCI_PRIV_PROBE}) {
        SCOPED_TRACE(type);
        FakeListener localListener;
        cClient local(&localListener, localListener.FindOrCreateSession(1), 1, options, clock);
        local.PushMessage(TaggedChunk(type, 0));
        clock.Advance(std::chrono::milliseconds(5000));
        for (int i = 0; i < 700; ++i) ASSERT_EQ(local.PushMessage(TaggedChunk(type, 1)), 0u);
        EXPECT_EQ(local.GetQueueSize(), 701u);
        EXPECT_EQ(local.GetDroppedCount(), 0);
    }
}

TEST_F(ClientQueueTest, DroppedMessagesAreCountedAsQueueFull)
{
    options.latencyCheck = true;
    QueueOldMessages(1);
    clock.Advance(std::chrono::milliseconds(300));
    PushScannerMessages(10);
    EXPECT_THAT(client.StatisticsToString(), HasSubstr("QueueSize=3/3, QueueFull=8, DeliveryProblems=0"));
}

// A client whose queue would go past its cap is over it: its queue is freed at once
// (its memory returns), every later message is refused, and one line says so.
TEST_F(ClientQueueTest, AQueuePastItsCapIsFreedAndTheClientRefusesEverythingAfter)
{
    testsupport::GlobalLogCapture log;
    std::atomic<std::size_t> allQueues{0};
    const std::size_t cost = cClient::QueuedMessageCost(TaggedChunk(KELTCI_RESULT, 0).Bytes().size());
    cClient small(&listener, session, 3, options, clock, 3 * cost, &allQueues);
    for (uint32_t tag = 0; tag < 3; ++tag) ASSERT_EQ(small.PushMessage(TaggedChunk(KELTCI_RESULT, tag)), 0u);
    EXPECT_EQ(small.GetQueuedBytes(), 3 * cost);
    EXPECT_EQ(allQueues, 3 * cost);
    EXPECT_FALSE(small.IsOverCap());

    EXPECT_EQ(small.PushMessage(TaggedChunk(KELTCI_RESULT, 3)), 8u);
    EXPECT_TRUE(small.IsOverCap());
    EXPECT_EQ(small.GetQueueSize(), 0u);
    EXPECT_EQ(small.GetQueuedBytes(), 0u);
    EXPECT_EQ(allQueues, 0u);
    EXPECT_EQ(small.PushMessage(TaggedChunk(KELTCI_ARM, 4)), 8u);
    small.DeliverQueuedMessages();
    EXPECT_TRUE(DeliveredTags().empty());
    EXPECT_THAT(small.StatisticsToString(), HasSubstr("QueueSize=0/3, QueueFull=5,"));
    int memoryLines = 0;
    for (const std::string& line : log.Lines())
        if (line.find("Memory exception - Client3 ") != std::string::npos) ++memoryLines;
    EXPECT_EQ(memoryLines, 1);
    EXPECT_THAT(
        log.Lines(),
        testing::Contains(HasSubstr("Client3 queue went past its cap of " + std::to_string(3 * cost) +
                                    " bytes: its 3 queued messages are dropped and it is disconnected")));
}

// The cost a queue counts for a message is at least what the allocator really
// takes for it, so a cap bounds the memory and not only the chunk bytes.
TEST_F(ClientQueueTest, QueuedMessagesCountWhatTheyCostInMemory)
{
    constexpr std::size_t kMessages = 20000;
    const cChunk chunk = TaggedChunk(KELTCI_RESULT, 0);
    cClient measured(&listener, session, 4, options, clock);
    const std::size_t before = mallinfo2().uordblks;
    for (std::size_t i = 0; i < kMessages; ++i) ASSERT_EQ(measured.PushMessage(chunk), 0u);
    const std::size_t used = mallinfo2().uordblks - before;
    if (used == 0) GTEST_SKIP() << "the allocator does not report its use here";
    EXPECT_GE(measured.GetQueuedBytes(), used);
    EXPECT_EQ(measured.GetQueuedBytes(), kMessages * cClient::QueuedMessageCost(chunk.Bytes().size()));
    EXPECT_GE(cClient::QueuedMessageCost(chunk.Bytes().size()), 2 * chunk.Bytes().size());
}

TEST_F(ClientQueueTest, FailedSendEndsThePassAndTheRestWaitsInOrder)
{
    testsupport::GlobalLogCapture log;
    options.apiLoggingLevel = 30;
    for (uint32_t tag = 0; tag < 6; ++tag) client.PushMessage(TaggedChunk(KELTCI_RESULT, tag));
    listener.failAt = 3;
    client.DeliverQueuedMessages();
    EXPECT_EQ(DeliveredTags(), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(client.GetQueueSize(), 3u);
    client.DeliverQueuedMessages();
    EXPECT_EQ(DeliveredTags(), (std::vector<uint32_t>{0, 1, 3, 4, 5}));
    EXPECT_THAT(client.StatisticsToString(), HasSubstr("NbCycles=6,"));
    EXPECT_THAT(client.StatisticsToString(), HasSubstr("DeliveryProblems=1"));
    EXPECT_THAT(log.Lines(),
                testing::Contains(HasSubstr("Error|cClient - Sending of Msg 2 (2/200) failed -> 0x5b4 (")));
}

// The window had the failed message and the two after it of its batch: those are
// not sent again; the rest of the batch waits first in the queue, in order.
TEST_F(ClientQueueTest, AFailedBatchKeepsOnlyWhatItDidNotHandOver)
{
    for (uint32_t tag = 0; tag < 10; ++tag) client.PushMessage(TaggedChunk(KELTCI_RESULT, tag));
    const std::size_t cost = cClient::QueuedMessageCost(TaggedChunk(KELTCI_RESULT, 0).Bytes().size());
    listener.failAt = 3;
    listener.unansweredAfterFailure = 2;
    client.DeliverQueuedMessages();
    EXPECT_EQ(DeliveredTags(), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(client.GetQueueSize(), 5u);
    EXPECT_EQ(client.GetQueuedBytes(), 5 * cost);
    client.DeliverQueuedMessages();
    EXPECT_EQ(DeliveredTags(), (std::vector<uint32_t>{0, 1, 5, 6, 7, 8, 9}));
    EXPECT_EQ(client.GetQueuedBytes(), 0u);
    EXPECT_EQ(listener.batches, (std::vector<std::size_t>{10, 5}));
    EXPECT_THAT(client.StatisticsToString(), HasSubstr("NbCycles=10,"));
    EXPECT_THAT(client.StatisticsToString(), HasSubstr("DeliveryProblems=3"));
}

// A pass sends the oldest messages in batches of at most 32 messages, closed once
// they hold 1 MiB; a message that alone passes that size goes alone.
// Messages a failed batch put back count toward the cap until they are sent.
TEST_F(ClientQueueTest, MessagesPutBackCountTowardTheCap)
{
    const std::size_t cost = cClient::QueuedMessageCost(TaggedChunk(KELTCI_RESULT, 0).Bytes().size());
    cClient small(&listener, session, 3, options, clock, 6 * cost);
    for (uint32_t tag = 0; tag < 6; ++tag) ASSERT_EQ(small.PushMessage(TaggedChunk(KELTCI_RESULT, tag)), 0u);
    listener.failAt = 3;
    small.DeliverQueuedMessages();
    ASSERT_EQ(small.GetQueueSize(), 3u);
    for (uint32_t tag = 6; tag < 9; ++tag) ASSERT_EQ(small.PushMessage(TaggedChunk(KELTCI_RESULT, tag)), 0u);
    EXPECT_EQ(small.GetQueuedBytes(), 6 * cost);
    EXPECT_FALSE(small.IsOverCap());
    EXPECT_EQ(small.PushMessage(TaggedChunk(KELTCI_RESULT, 9)), 8u);
    EXPECT_TRUE(small.IsOverCap());
}

TEST_F(ClientQueueTest, ABatchHoldsAtMost32MessagesOrAbout1MiB)
{
    for (uint32_t tag = 0; tag < 70; ++tag) client.PushMessage(TaggedChunk(KELTCI_RESULT, tag));
    const std::vector<uint8_t> large(600 * 1024);
    const std::vector<uint8_t> huge(1536 * 1024);
    for (const auto* payload : {&large, &large, &huge, &large}) {
        cChunk chunk;
        chunk.MakeChunk(KELTCI_RESULT, payload->data(), static_cast<uint32_t>(payload->size()));
        client.PushMessage(chunk);
    }
    client.DeliverQueuedMessages();
    EXPECT_EQ(listener.batches, (std::vector<std::size_t>{32, 32, 8, 1, 1}));
    EXPECT_EQ(listener.Sent().size(), 74u);
}

TEST_F(ClientQueueTest, PassSendsAtMostTwoHundredMessages)
{
    for (uint32_t tag = 0; tag < 250; ++tag) client.PushMessage(TaggedChunk(KELTCI_RESULT, tag));
    client.DeliverQueuedMessages();
    EXPECT_EQ(listener.Sent().size(), 200u);
    EXPECT_EQ(client.GetQueueSize(), 50u);
}

TEST(ClientDescriptionTest, ToStringGivesTheRegistration)
{
    platform::FakeClock clock;
    TestApiOptions options;
    FakeListener listener;
    cClient client(&listener, listener.FindOrCreateSession(4660), 12, options, clock);
    client.m_dwApiVersion = 0x04010203;
    client.m_dwClientFlags = 0x11;
    client.m_eClientType = CLIENT_TYPE_TOOLBOX;
    client.m_bUnicodeCharset = false;
    EXPECT_EQ(client.ToString(),
              "ClientId=12, Listener=Fake, Handle=4660, API v4.1.2.3, Flags=0x11, Type=Toolbox, Unicode=0");
}

TEST(ClientThreadTest, DeliversInOrderAndLogsItsStatisticsEveryTenSeconds)
{
    testsupport::GlobalLogCapture log;
    testsupport::StepClock clock;
    TestApiOptions options;
    FakeListener listener;
    auto client = std::make_unique<cClient>(&listener, listener.FindOrCreateSession(1), 5, options, clock);
    ASSERT_TRUE(client->StartDelivery());
    for (uint32_t tag = 0; tag < 6; ++tag) client->PushMessage(TaggedChunk(KELTCI_RESULT, tag));
    ASSERT_TRUE(listener.WaitForSent(6));
    std::vector<uint32_t> tags;
    for (const auto& message : listener.Sent()) tags.push_back(TagOf(message));
    EXPECT_THAT(tags, ElementsAre(0, 1, 2, 3, 4, 5));

    // Neither the send times nor the longest queue are checked: they depend on
    // when the thread ran.
    const auto statistics = testing::AllOf(
        testing::StartsWith("Debug|Halvik::KeltService::APIServer::cClient::Run - Client5: NbCycles=6, "),
        HasSubstr(" ms, QueueSize=0/"), testing::EndsWith(", QueueFull=0, DeliveryProblems=0"));
    // The thread's wait after its last pass, for its statistics, is under way.
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(std::chrono::milliseconds(9999));
    clock.Advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(testsupport::WaitForLogLine(log, statistics));
    client.reset();
    const auto lines = log.Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) { return testing::Matches(statistics)(line); }),
              1);
    EXPECT_THAT(lines, testing::Contains("Trace|cClient - Stop event signaled..."));
    EXPECT_THAT(lines,
                testing::Contains(HasSubstr("Debug|Halvik::KeltService::APIServer::cClient::OnUninitialize - "
                                            "Client5: NbCycles=0,")));
}

// The main loop queues while the delivery thread takes: every message goes out
// once, in order, and the queue and the count of all queues end empty.
TEST(ClientThreadTest, MessagesQueuedWhileTheThreadTakesThemAllGoOutInOrder)
{
    constexpr uint32_t kMessages = 20000;
    testsupport::StepClock clock;
    TestApiOptions options;
    FakeListener listener;
    std::atomic<std::size_t> allQueues{0};
    auto client = std::make_unique<cClient>(&listener, listener.FindOrCreateSession(1), 5, options, clock,
                                            cClient::kDefaultMaxQueuedBytes, &allQueues);
    ASSERT_TRUE(client->StartDelivery());
    std::thread producer([&] {
        for (uint32_t tag = 0; tag < kMessages; ++tag) client->PushMessage(TaggedChunk(KELTCI_RESULT, tag));
    });
    producer.join();
    ASSERT_TRUE(listener.WaitForSent(kMessages));
    std::vector<uint32_t> tags;
    for (const auto& message : listener.Sent()) tags.push_back(TagOf(message));
    ASSERT_EQ(tags.size(), kMessages);
    for (uint32_t tag = 0; tag < kMessages; ++tag) ASSERT_EQ(tags[tag], tag);
    EXPECT_EQ(client->GetQueuedBytes(), 0u);
    EXPECT_EQ(allQueues, 0u);
    client.reset();
}

// A message queued while the delivery thread sends the last one it took (the queue
// looked empty, and the thread did not wait yet) still goes out: after a pass the
// thread says it waits and then looks at the queue once more.
TEST(ClientThreadTest, AMessageQueuedWhileAPassSendsItsLastOneGoesOut)
{
    testsupport::StepClock clock;
    TestApiOptions options;
    FakeListener listener;
    cSessionBase* session = listener.FindOrCreateSession(1);
    auto client = std::make_unique<cClient>(&listener, session, 5, options, clock);
    listener.Hang(session->GetHandle());
    ASSERT_TRUE(client->StartDelivery());
    client->PushMessage(TaggedChunk(KELTCI_RESULT, 0));
    ASSERT_TRUE(listener.WaitForWaitingSends(1));
    client->PushMessage(TaggedChunk(KELTCI_RESULT, 1));
    listener.Resume(session->GetHandle());
    ASSERT_TRUE(listener.WaitForSent(2));
    std::vector<uint32_t> tags;
    for (const auto& message : listener.Sent()) tags.push_back(TagOf(message));
    EXPECT_THAT(tags, ElementsAre(0, 1));
    client.reset();
}

// A fake clock that records each wait's time-out and waits for real on the events:
// a short wait as if its time ran out at once, a long one until an event comes.
class RecordingClock : public platform::FakeClock {
public:
    uint32_t WaitAny(std::span<platform::Event* const> events, uint32_t timeoutMs) override
    {
        timeouts.push_back(timeoutMs);
        ++waits;
        return platform::BlockingWaitAny(events, timeoutMs < 1000 ? 0 : platform::kInfinite);
    }
    std::vector<uint32_t> timeouts;  // written by the delivery thread only
    std::atomic<int> waits{0};
};

// What the delivery thread waits for after each pass over a queue filled before
// it started: a backlog longer than a pass goes on at once, pass after pass (it
// has no new message to wake it); what a failed send left waits 4 ms.
TEST(ClientThreadTest, ABacklogGoesOnAtOnceAndAFailedPassWaits)
{
    struct Case {
        uint32_t messages;
        uint32_t failAt;  // the send that fails, from 1; 0: none
        std::size_t sent;
        std::vector<uint32_t> waits;
    };
    const Case cases[] = {
        {450, 0, 450, {10000, 0, 0, 10000}},
        {6, 3, 5, {10000, 4, 10000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.messages);
        RecordingClock clock;
        TestApiOptions options;
        FakeListener listener;
        listener.failAt = c.failAt;
        auto client =
            std::make_unique<cClient>(&listener, listener.FindOrCreateSession(1), 5, options, clock);
        for (uint32_t tag = 0; tag < c.messages; ++tag) client->PushMessage(TaggedChunk(KELTCI_RESULT, tag));
        ASSERT_TRUE(client->StartDelivery());
        EXPECT_TRUE(listener.WaitForSent(c.sent));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (clock.waits < static_cast<int>(c.waits.size()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        client.reset();
        EXPECT_EQ(clock.timeouts, c.waits);
    }
}

// The delivery thread wakes for a message, its stop or its statistics, never to
// look for messages every few milliseconds: an idle client costs no processor time.
TEST(ClientThreadTest, WaitsForAMessageOrItsStatisticsWithoutPolling)
{
    RecordingClock clock;
    TestApiOptions options;
    FakeListener listener;
    auto client = std::make_unique<cClient>(&listener, listener.FindOrCreateSession(1), 5, options, clock);
    ASSERT_TRUE(client->StartDelivery());
    client->PushMessage(TaggedChunk(KELTCI_RESULT, 1));
    ASSERT_TRUE(listener.WaitForSent(1));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (clock.waits < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    client.reset();
    ASSERT_GE(clock.timeouts.size(), 2u);
    // The first wait and the one after the delivery both last until the statistics.
    EXPECT_EQ(clock.timeouts[0], 10000u);
    EXPECT_EQ(clock.timeouts[1], 10000u);
}

}  // namespace
