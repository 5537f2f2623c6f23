// The events queue: decoding 'E' answers, handing events out into the board table,
// thinning, ageing and the queue's bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arm/arm_result_codes.h"
#include "arm/motherboard/motherboard.h"
#include "tests/arm/support/arm_fixtures.h"
#include "tests/foundation/global_log_capture.h"

namespace {

using armtest::MakeFrame;
using Bytes = std::vector<uint8_t>;

void AppendBe64(Bytes& out, uint64_t value)
{
    // Highest byte first, unlike the times and trigger counters of the events: 0x77 becomes seven
    // zero bytes and then 0x77.
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

Bytes Record(uint8_t type, uint8_t subType, uint8_t address)
{
    // A board record is 17 bytes: nine fixed ones and an eight-byte number, for which the address
    // is reused so that the boards differ.
    Bytes out{type, subType, address, 2, 1, 0, 1, 0, 0};
    AppendBe64(out, address);
    return out;
}

// Mother board, a sub-type 0 encoder, a ZT encoder (sub-type 2), an event board and
// a probe board: one position event is 9 + 6 + 6 + 1 + 1 = 23 bytes.
Bytes SmallArmConfiguration()
{
    // The second byte, 5, counts the mother board together with the four records appended below,
    // so it must change when a record is added or removed.
    Bytes payload{0, 5, 0, 10, 17, 1};
    AppendBe64(payload, 0x77);
    payload.insert(payload.end(), {3, 2, 8, 3, 1, 2});
    AppendBe64(payload, 0);
    payload.push_back(0);
    // The order of these records fixes the order of the readings inside a position event; Position
    // must append its parts in the same order.
    for (const Bytes& record : {Record(1, 0, 1), Record(1, 2, 2), Record(2, 2, 8), Record(3, 0, 9)})
        payload.insert(payload.end(), record.begin(), record.end());
    return MakeFrame('C', 2, payload);
}

// The defaults describe a single, unsynced position with no button pressed, which thinning may
// drop. The time 0x030201 has three different bytes, so a wrong byte order would show.
struct sPosition {
    uint8_t type = 1;
    uint32_t time = 0x030201;
    uint32_t trigger = 0;
    Bytes encoder0 = Bytes(6, 0);
    Bytes encoder2 = Bytes(6, 0);
    uint8_t eventByte = 0;
    uint8_t probeByte = 0;
};

Bytes Position(const sPosition& p, uint8_t version = 1)
{
    // The time takes three bytes, low byte first, so values above 0xFFFFFF lose their upper part.
    Bytes out{p.type, 1, static_cast<uint8_t>(p.time), static_cast<uint8_t>(p.time >> 8),
              static_cast<uint8_t>(p.time >> 16)};
    // Only a version 1 header has the four-byte trigger counter, low byte first. For version 0 the
    // event shrinks from 23 to 19 bytes, so the same version must be given to Events.
    if (version == 1)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(p.trigger >> (8 * i)));
    out.insert(out.end(), p.encoder0.begin(), p.encoder0.end());
    out.insert(out.end(), p.encoder2.begin(), p.encoder2.end());
    out.push_back(p.eventByte);
    out.push_back(p.probeByte);
    return out;
}

Bytes ProbeEvent(uint8_t probeType, uint64_t id)
{
    // Type 2 marks a probe change. It has no time or trigger counter, just the probe type and the
    // eight-byte ID, ten bytes in all.
    Bytes out{2, probeType};
    AppendBe64(out, id);
    return out;
}

Bytes Events(std::vector<Bytes> events, uint8_t version = 1, uint8_t returnCode = 0)
{
    // The number of events is a single byte, so a list of more than 255 would announce too few.
    // The largest list used here has 200.
    Bytes payload{returnCode, static_cast<uint8_t>(events.size())};
    for (const Bytes& event : events) payload.insert(payload.end(), event.begin(), event.end());
    return MakeFrame('E', version, payload);
}

std::vector<Bytes> Positions(std::size_t count, uint8_t eventByte, uint32_t firstTrigger = 0)
{
    std::vector<Bytes> events;
    for (std::size_t i = 0; i < count; ++i) {
        // The events differ only in their trigger counters, which rise by one from firstTrigger. A
        // nonzero eventByte stands for a pressed button and protects the events from thinning and
        // ageing.
        sPosition p;
        p.eventByte = eventByte;
        p.trigger = firstTrigger + static_cast<uint32_t>(i);
        events.push_back(Position(p));
    }
    return events;
}

class MotherboardEventsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The fake clock lets the tests decide how old a queued event is. No link is opened:
        // answers are handed straight to QueueEvents, which needs the stored board table to know
        // how long a position event is.
        options.pClock = &clock;
        board = std::make_unique<COrxMotherboard>(options);
        ASSERT_TRUE(board->StoreConfigurationV2(SmallArmConfiguration()));
    }

    // The clock is declared before the board that holds a pointer to it, so it is destroyed after
    // the board.
    platform::FakeClock clock;
    sOrxMotherboardOptions options;
    std::unique_ptr<COrxMotherboard> board;
};

TEST_F(MotherboardEventsTest, EmptyAnswerQueuesNothingAndIsCounted)
{
    ASSERT_TRUE(board->QueueEvents(Events({})));
    EXPECT_EQ(board->GetNumberOfQueuedEvents(false), 0u);
    // An answer without events still counts in the usage statistics, under entry 0.
    EXPECT_EQ(board->GetEventStatistics().ArmBufferUsage.at(0), 1u);
    int32_t type = -1;
    EXPECT_FALSE(board->DequeueEvent(type, 0));
    EXPECT_EQ(board->GetLastErrorCode(), armcode::kNoMoreElement);
}

TEST_F(MotherboardEventsTest, PositionReadingsAreDecodedIntoTheBoardTable)
{
    sPosition synced;
    synced.type = 0;
    synced.trigger = 0x01020304;
    // The first three bytes are a signed 24-bit position, low byte first: FE FF FF is -2. Then
    // come the low eight bits of sine and cosine, and a shared byte with their upper bits: 0x12
    // gives 1 to the sine (0x134) and 2 to the cosine (0x278).
    synced.encoder0 = {0xFE, 0xFF, 0xFF, 0x34, 0x78, 0x12};  // position -2, sine 0x134, cosine 0x278
    // ZT reading: status 5 in the low three bits, raw angle 0x0ABCDEF, error 0x0309.
    const uint32_t word = 0x0ABCDEFu << 3 | 5;
    // The word is 0x055E6F7D, sent as 7D 6F 5E 05. The low three bits of 7D give status 5, and
    // shifting the word right by three restores the angle 0x0ABCDEF.
    synced.encoder2 = {static_cast<uint8_t>(word),
                       static_cast<uint8_t>(word >> 8),
                       static_cast<uint8_t>(word >> 16),
                       static_cast<uint8_t>(word >> 24),
                       0x09,
                       0x03};
    synced.eventByte = 0x02;
    synced.probeByte = 0x41;
    sPosition single = synced;
    single.type = 1;
    // 10 27 00 is 0x2710, or 10000. The sine and cosine bytes keep their values on purpose: for a
    // type 1 event they must be decoded as 0 all the same.
    single.encoder0 = {0x10, 0x27, 0x00, 0x34, 0x78, 0x12};  // position 10000, no sine and cosine
    ASSERT_TRUE(board->QueueEvents(Events({Position(synced), Position(single)})));
    // With true only synced events are counted, one of the two in the queue.
    EXPECT_EQ(board->GetNumberOfQueuedEvents(true), 1u);

    int32_t type = -1;
    // The second argument is the reading slot of the board table to fill, here slot 0.
    ASSERT_TRUE(board->DequeueEvent(type, 0));
    EXPECT_EQ(type, 0);
    EXPECT_TRUE(board->IsLastEventSynced());
    // These are references into the board table, not copies. The second DequeueEvent writes to the
    // same slot, so vx then shows the new position.
    const sEncoderReading& vx = board->GetEncoderBoardData(0)->encoder.readings[0];
    EXPECT_EQ(vx.lPosition, -2);
    EXPECT_EQ(vx.wSine, 0x134);
    EXPECT_EQ(vx.wCosine, 0x278);
    EXPECT_EQ(vx.dwTime, 0x030201u);
    EXPECT_EQ(vx.dwTriggerCounter, 0x01020304u);
    const sEncoderReading& zt = board->GetEncoderBoardData(1)->encoder.readings[0];
    EXPECT_EQ(zt.byStatus, 5);
    EXPECT_EQ(zt.dwRawAngle, 0x0ABCDEFu);
    EXPECT_EQ(zt.wErrorCode, 0x0309);
    EXPECT_EQ(board->GetEncoderBoardData(1)->encoder.dwNumberOfReadings, 1u);
    EXPECT_EQ(board->GetEventBoardData(0)->other.byEventBoardData, 0x02);
    EXPECT_EQ(board->GetProbeBoardData(0)->other.byBoardStatus, 0x41);
    EXPECT_EQ(board->GetLastPositionEventHeader().dwTriggerCounter, 0x01020304u);
    EXPECT_EQ(board->GetEncoderTimeStamp(), 0x030201);
    EXPECT_EQ(board->GetEncoderTriggerCounter(), 0x01020304);

    ASSERT_TRUE(board->DequeueEvent(type, 0));
    EXPECT_EQ(type, 1);
    EXPECT_FALSE(board->IsLastEventSynced());
    EXPECT_EQ(vx.lPosition, 10000);
    EXPECT_EQ(vx.wSine, 0);
    EXPECT_EQ(vx.wCosine, 0);
}

TEST_F(MotherboardEventsTest, VersionZeroHeadersCarryNoTriggerCounter)
{
    sPosition p;
    p.trigger = 99;
    // The layout and the frame both use version 0 here. The 99 is never written to the event, and
    // the decoded counter must be 0 rather than bytes taken from the readings.
    ASSERT_TRUE(board->QueueEvents(Events({Position(p, 0)}, 0)));
    int32_t type = -1;
    ASSERT_TRUE(board->DequeueEvent(type, 0));
    EXPECT_EQ(board->GetEncoderBoardData(0)->encoder.readings[0].dwTriggerCounter, 0u);
}

TEST_F(MotherboardEventsTest, ProbeChangeInsideASetIsConsumedAndPowerOffEndsTheLoop)
{
    // Five events, but three calls: the first takes one position, the second takes the probe
    // change along with the position behind it, and the third stops at the power-off. The last
    // position stays queued.
    ASSERT_TRUE(board->QueueEvents(Events(
        {Position({}), ProbeEvent(12, 0x1122334455667788ull), Position({}), Bytes{3, 1}, Position({})})));
    bool position = false, powerOff = false;
    ASSERT_TRUE(board->DequeueEvents(position, powerOff));
    EXPECT_TRUE(position);
    EXPECT_FALSE(powerOff);
    // Still the ID from the configuration answer, since the probe change lies behind the position
    // just handed out.
    EXPECT_EQ(board->GetProbeID(), 0x77u);

    ASSERT_TRUE(board->DequeueEvents(position, powerOff));
    EXPECT_TRUE(position);
    EXPECT_EQ(board->GetProbeID(), 0x1122334455667788ull);

    // A power-off returns success without a new position, so a caller must look at both output
    // flags and not just the return value.
    ASSERT_TRUE(board->DequeueEvents(position, powerOff));
    EXPECT_FALSE(position);
    EXPECT_TRUE(powerOff);
    EXPECT_TRUE(board->IsPowerOffReceived());
    EXPECT_EQ(board->GetNumberOfQueuedEvents(false), 1u);
}

TEST_F(MotherboardEventsTest, ClearingPositionEventsKeepsProbeAndPowerOffEvents)
{
    ASSERT_TRUE(board->QueueEvents(Events({Position({}), ProbeEvent(1, 5), Position({}), Bytes{3, 0}})));
    // With true only position events are removed. The probe change and the power-off stay, because
    // they report a state that no later position would repeat. The last position header is reset
    // to event type 0xFF.
    ASSERT_TRUE(board->ClearEventsQueue(true));
    EXPECT_EQ(board->GetNumberOfQueuedEvents(false), 2u);
    EXPECT_EQ(board->GetLastPositionEventHeader().byEventType, 0xFF);
    ASSERT_TRUE(board->ClearEventsQueue(false));
    EXPECT_EQ(board->GetNumberOfQueuedEvents(false), 0u);
}

TEST_F(MotherboardEventsTest, ThinningKeepsEveryNthThinnableEventAsTheQueueFills)
{
    board->SetEventThinning(true);
    // Events with a button pressed are never thinned; they fill the queue to 100.
    ASSERT_TRUE(board->QueueEvents(Events(Positions(100, 1))));
    ASSERT_TRUE(board->QueueEvents(Events(Positions(10, 0))));
    // Of the ten thinnable events every second one is kept: 100 + 5 = 105. Both statistics count
    // the five that were dropped.
    EXPECT_EQ(board->GetNumberOfQueuedEvents(false), 105u);
    EXPECT_EQ(board->GetEventStatistics().BufferAlmostFull, 5u);
    EXPECT_EQ(board->GetEventStatistics().NbPointCapturedDropped, 5u);

    // From 81 queued events on, the position counter must have moved by an even step.
    auto fresh = std::make_unique<COrxMotherboard>(options);
    // A new board starts with an empty queue and its own position counter, so the outcome does not
    // depend on the events above.
    ASSERT_TRUE(fresh->StoreConfigurationV2(SmallArmConfiguration()));
    fresh->SetEventThinning(true);
    ASSERT_TRUE(fresh->QueueEvents(Events(Positions(81, 1))));
    // The two thinnable events come in separate answers to show the rhythm: the first is dropped
    // and the count stays at 81, the second is kept and makes 82.
    ASSERT_TRUE(fresh->QueueEvents(Events(Positions(1, 0))));
    EXPECT_EQ(fresh->GetNumberOfQueuedEvents(false), 81u);
    ASSERT_TRUE(fresh->QueueEvents(Events(Positions(1, 0))));
    EXPECT_EQ(fresh->GetNumberOfQueuedEvents(false), 82u);

    // Without thinning every event is queued.
    auto plain = std::make_unique<COrxMotherboard>(options);
    ASSERT_TRUE(plain->StoreConfigurationV2(SmallArmConfiguration()));
    ASSERT_TRUE(plain->QueueEvents(Events(Positions(100, 1))));
    ASSERT_TRUE(plain->QueueEvents(Events(Positions(10, 0))));
    EXPECT_EQ(plain->GetNumberOfQueuedEvents(false), 110u);
}

TEST_F(MotherboardEventsTest, ThinnableEventsOlderThanTwoSecondsAreDropped)
{
    board->SetEventThinning(true);
    ASSERT_TRUE(board->QueueEvents(Events(Positions(1, 0))));
    // At exactly 2000 ms the event is still handed out; the limit is passed only at 2001 ms, as
    // the second half shows.
    clock.Advance(std::chrono::milliseconds(2000));
    int32_t type = -1;
    EXPECT_TRUE(board->DequeueEvent(type, 0));

    ASSERT_TRUE(board->QueueEvents(Events(Positions(1, 0))));
    // Both events reach the same age, but this one has a button pressed. DequeueEvent skips the
    // older thinnable event and returns this one in the same call, so the event board byte reads
    // 1.
    ASSERT_TRUE(board->QueueEvents(Events(Positions(1, 1))));
    clock.Advance(std::chrono::milliseconds(2001));
    ASSERT_TRUE(board->DequeueEvent(type, 0));
    EXPECT_EQ(board->GetEventBoardData(0)->other.byEventBoardData, 1);
    EXPECT_EQ(board->GetEventStatistics().EventTooOld, 1u);
}

TEST_F(MotherboardEventsTest, QueueHoldsAtMost200Events)
{
    // The capture must exist before the overflow happens, or the log line would be missed.
    testsupport::GlobalLogCapture log;
    ASSERT_TRUE(board->QueueEvents(Events(Positions(200, 0))));
    // Thinning is off, so the 200 events before filled the queue completely. The first new event,
    // with trigger 777, no longer fits; the answer fails, the log names that trigger and the
    // queued events stay.
    EXPECT_FALSE(board->QueueEvents(Events(Positions(2, 0, 777))));
    EXPECT_EQ(board->GetLastErrorCode(), armcode::kTooManyElements);
    EXPECT_EQ(board->GetNumberOfQueuedEvents(false), 200u);
    bool found = false;
    for (const std::string& line : log.Lines())
        found |= line == "Error|Orx events buffer overflow (max=200, synced=0, total=200), Trigger 777 lost";
    EXPECT_TRUE(found);
}

TEST_F(MotherboardEventsTest, AWholeSetIsHeldOnlyWithItsPositionEvents)
{
    EXPECT_FALSE(board->HoldsPositionSet());
    ASSERT_TRUE(board->QueueEvents(Events({ProbeEvent(1, 42)})));
    EXPECT_FALSE(board->HoldsPositionSet());
    ASSERT_TRUE(board->QueueEvents(Events(Positions(1, 0))));
    EXPECT_TRUE(board->HoldsPositionSet());
    bool position = false, powerOff = false;
    // One call consumes the probe change and the position, so nothing is left that could make a
    // set.
    ASSERT_TRUE(board->DequeueEvents(position, powerOff));
    EXPECT_TRUE(position);
    EXPECT_FALSE(board->HoldsPositionSet());
}

// An answer that filled its frame says the arm may hold more; an answer with room
// left, or a cleared queue, says it no longer does.
TEST_F(MotherboardEventsTest, AnAnswerThatFilledItsFrameSaysTheArmMayHoldMore)
{
    constexpr std::size_t kEventBytes = 23;  // a position event of this arm
    // 177 events take 177 * 23 = 4071 bytes, plus 4 for the header and 2 for return code and
    // count: 4077. Another 23 would make 4100, over the limit of 4096. With 176 events the frame
    // is 4054 bytes and one more still fits.
    const Bytes full = Events(Positions(177, 0));
    const Bytes roomForOneMore = Events(Positions(176, 0));
    ASSERT_GT(full.size() + kEventBytes, 4096u);
    ASSERT_LE(roomForOneMore.size() + kEventBytes, 4096u);

    EXPECT_FALSE(board->ArmMayHoldMoreEvents());
    ASSERT_TRUE(board->QueueEvents(roomForOneMore));
    EXPECT_FALSE(board->ArmMayHoldMoreEvents());
    // The queue must be emptied between the large answers: 176 + 177 events would go over its
    // bound of 200 and QueueEvents would fail.
    ASSERT_TRUE(board->ClearEventsQueue(false));
    ASSERT_TRUE(board->QueueEvents(full));
    EXPECT_TRUE(board->ArmMayHoldMoreEvents());
    // The latest answer decides: an empty one clears the flag even though 177 events are still
    // queued.
    ASSERT_TRUE(board->QueueEvents(Events({})));
    EXPECT_FALSE(board->ArmMayHoldMoreEvents());
    ASSERT_TRUE(board->ClearEventsQueue(false));
    ASSERT_TRUE(board->QueueEvents(full));
    ASSERT_TRUE(board->ClearEventsQueue(false));
    EXPECT_FALSE(board->ArmMayHoldMoreEvents());
}

TEST_F(MotherboardEventsTest, ThePeriodOfTheSetsHandedOutIsMeasuredAndForgottenWithTheQueue)
{
    std::vector<Bytes> events;
    for (uint32_t i = 0; i < 12; ++i) {
        sPosition p;
        p.time = 1000 + 2 * i;  // 500 sets a second
        events.push_back(Position(p));
    }
    // The event times are milliseconds and the period is in microseconds, so a step of 2 gives
    // 2000.
    ASSERT_TRUE(board->QueueEvents(Events(events)));
    bool position = false, powerOff = false;
    ASSERT_TRUE(board->DequeueEvents(position, powerOff));
    EXPECT_EQ(board->GetEventPeriod().count(), 0);  // one set: no measure yet
    ASSERT_TRUE(board->DequeueEvents(position, powerOff));
    EXPECT_EQ(board->GetEventPeriod().count(), 2000);  // the first two sets give a first measure
    // Eleven sets are now handed out, with times from 1000 to 1020: ten steps in 20 ms. The
    // twelfth is still queued when the queue is cleared, and the measure is dropped with it.
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(board->DequeueEvents(position, powerOff));
    EXPECT_EQ(board->GetEventPeriod().count(), 2000);  // 20 ms of sets: the mean
    ASSERT_TRUE(board->ClearEventsQueue(false));
    EXPECT_EQ(board->GetEventPeriod().count(), 0);
}

TEST_F(MotherboardEventsTest, QueueTextNamesTheSyncedTriggerCounters)
{
    sPosition p;
    p.type = 0;
    p.trigger = 5;
    // The first event is encoded before the trigger is changed to 7, so the two positions carry 5
    // and 7.
    Bytes first = Position(p);
    p.trigger = 7;
    ASSERT_TRUE(board->QueueEvents(Events({first, ProbeEvent(1, 1), Position(p)})));
    std::string text;
    board->GetEventsQueueText(text);
    // Queued events out of the maximum, then the first and last synced trigger counter. The probe
    // change between them counts towards the 3 but has no trigger counter to show.
    EXPECT_EQ(text, "3/200 - 5 -> 7");
    board->ClearEventsQueue(false);
    board->GetEventsQueueText(text);
    EXPECT_EQ(text, "0/200 - 0 -> 0");
}

TEST_F(MotherboardEventsTest, MalformedAnswersAreRefusedWithoutReadingPastThem)
{
    Bytes cut = Events({Position({})});
    cut.erase(cut.end() - 3, cut.end());
    // The length byte is corrected after the cut, so the frame itself is consistent and the fault
    // must be found while decoding the event. The low length byte is enough, as these frames are
    // far shorter than 256 bytes.
    cut[0] = static_cast<uint8_t>(cut.size());
    Bytes trailing = Events({Position({})});
    trailing.push_back(0);
    trailing[0] = static_cast<uint8_t>(trailing.size());
    Bytes letter = Events({});
    letter[2] = 'S';
    // The last column is the number of events left queued. Events decoded before the fault stay:
    // with "bytes after the events" the one position is kept, and with "more events announced" the
    // power-off is kept although the second event is missing.
    struct {
        const char* name;
        Bytes answer;
        uint32_t code;
        uint32_t queued;
    } cases[] = {
        {"event cut short", cut, armcode::kBadMessageLength, 0},
        {"bytes after the events", trailing, armcode::kBadMessageLength, 1},
        {"more events announced", MakeFrame('E', 1, {0, 2, 3, 0}), armcode::kBadMessageLength, 1},
        {"event type 4", Events({Bytes{4, 0}}), armcode::kBadEventType, 0},
        {"header version 2", Events({Position({})}, 2), armcode::kUnsupportedValue, 0},
        {"probe event cut short", Events({Bytes{2, 1, 0, 0}}), armcode::kBadMessageLength, 0},
        {"another letter", letter, armcode::kBadAnswer, 0},
        {"shorter than its header", MakeFrame('E', 1, {0}), armcode::kBadMessageLength, 0},
        {"return code 4", MakeFrame('E', 1, {4, 0}), armcode::kBadArgument, 0},
    };
    for (const auto& c : cases) {
        // Each row starts from an empty queue; otherwise the events kept from an earlier row would
        // be counted again.
        ASSERT_TRUE(board->ClearEventsQueue(false));
        EXPECT_FALSE(board->QueueEvents(c.answer)) << c.name;
        EXPECT_EQ(board->GetLastErrorCode(), c.code) << c.name;
        EXPECT_EQ(board->GetNumberOfQueuedEvents(false), c.queued) << c.name;
    }
    // The arm's own overflow (return code 19) still delivers its events.
    ASSERT_TRUE(board->ClearEventsQueue(false));
    EXPECT_TRUE(board->QueueEvents(Events({Position({})}, 1, 19)));
    EXPECT_EQ(board->GetNumberOfQueuedEvents(false), 1u);
    int32_t type = 0;
    // An event is waiting, so the failure comes from the reading slot: 8 is refused as an
    // argument.
    EXPECT_FALSE(board->DequeueEvent(type, 8));
    EXPECT_EQ(board->GetLastErrorCode(), armcode::kBadArgument);
}

// The accepted probe management's readings a set make a whole set, and thinning,
// which would break sets, stays off with more than one reading.
TEST(MotherboardEventSetsTest, TheReadingsOfTheAcceptedManagementMakeASetAndStopThinning)
{
    armtest::cScriptedLink link;
    ASSERT_TRUE(link.Open());
    COrxMotherboard& board = link.Board();
    // One classic encoder, which may take several readings a set.
    Bytes classic = MakeFrame('C', 1, {0, 2, 0, 9, 17, 1, 0, 0, 0, 0, 0, 0, 0, 0x77, 1,
                                       0, 1, 2, 1, 0,  0, 1, 0, 0, 0, 0, 0, 0, 0,    1});
    ASSERT_TRUE(board.StoreConfigurationV1(classic));
    // The answer is queued before the call, because ForceProbeManagement sends its request and
    // waits for the arm to accept it. The number of readings in a set changes with that
    // acceptance.
    link.Comm().QueueAnswer(MakeFrame('F', 0, {0}));
    ASSERT_TRUE(board.ForceProbeManagement(0, 0x20, 2, 0, 0, false, true));
    // Eleven bytes: type, a fixed 1, three bytes of time and six of the encoder. Version 0 has no
    // trigger counter, and this arm has no event or probe board to add a byte.
    const Bytes reading{0, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(board.QueueEvents(Events({reading}, 0)));
    EXPECT_FALSE(board.HoldsPositionSet());
    ASSERT_TRUE(board.QueueEvents(Events({reading}, 0)));
    EXPECT_TRUE(board.HoldsPositionSet());

    board.SetEventThinning(true);
    // 2 + 100 events are all kept, although the queue goes well past the 81 events from which
    // thinning would drop some.
    ASSERT_TRUE(board.QueueEvents(Events(std::vector<Bytes>(100, reading), 0)));
    EXPECT_EQ(board.GetNumberOfQueuedEvents(false), 102u);
    EXPECT_EQ(board.GetEventStatistics().BufferAlmostFull, 0u);
}

TEST(MotherboardEventSetsTest, IncompleteSetOfSeveralReadingsIsAnError)
{
    armtest::cScriptedLink link;
    ASSERT_TRUE(link.Open());
    COrxMotherboard& board = link.Board();
    ASSERT_TRUE(board.StoreConfigurationV2(SmallArmConfiguration()));
    // The ZT encoder forbids several readings; drop it from the table.
    Bytes classic = MakeFrame('C', 1, {0, 2, 0, 9, 17, 1, 0, 0, 0, 0, 0, 0, 0, 0x77, 1,
                                       0, 1, 2, 1, 0,  0, 1, 0, 0, 0, 0, 0, 0, 0,    1});
    // Storing this configuration replaces the board table of the first one, which leaves a single
    // classic encoder for the set of three readings.
    ASSERT_TRUE(board.StoreConfigurationV1(classic));
    link.Comm().QueueAnswer(MakeFrame('F', 0, {0}));
    ASSERT_TRUE(board.ForceProbeManagement(0, 0x20, 3, 0, 0, false, true));
    EXPECT_EQ(board.GetProbeManagementSettings().byReadings, 3);

    const auto position = [](uint8_t type) { return Bytes{type, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6}; };
    // The first three synced events make a whole set. The next two are followed by a type 1 event,
    // which cannot complete a synced set, so the second call fails and reports that readings are
    // still awaited.
    ASSERT_TRUE(board.QueueEvents(
        Events({position(0), position(0), position(0), position(0), position(0), position(1)}, 0)));
    bool newPosition = false, powerOff = false;
    ASSERT_TRUE(board.DequeueEvents(newPosition, powerOff));
    EXPECT_TRUE(newPosition);
    EXPECT_EQ(board.GetEncoderBoardData(0)->encoder.dwNumberOfReadings, 3u);
    EXPECT_FALSE(board.DequeueEvents(newPosition, powerOff));
    EXPECT_EQ(board.GetLastErrorCode(), armcode::kWaitingForOtherReadings);
}

}  // namespace
