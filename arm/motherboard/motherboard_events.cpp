// The arm's events: the 'e' request, decoding its answer into the event queue, and
// handing events out into the board table.
#include <algorithm>

#include "arm/arm_result_codes.h"
#include "arm/motherboard/motherboard.h"
#include "arm/motherboard/parts/wire_return_codes.h"
#include "arm/wire_bytes.h"
#include "foundation/error_raising.h"
#include "foundation/log/log.h"

namespace {

// Asks the arm for its events, decodes the answer into the queue m_events, and applies queued
// events to the board table m_boards. GetEvents sends the request and hands the answer to
// QueueEvents, which pushes one sArmEvent for each encoded event; DequeueEvent and DequeueEvents
// both take them out through DequeueEventLocked. Position events carry no description of their
// layout, so decoding walks m_boards and needs a table that matches the arm. The number of
// readings in a synced set comes from m_ProbeManagement, which must match the settings under which
// the events were taken.
constexpr std::size_t kEventsOffset = 6;

}  // namespace

bool COrxMotherboard::GetEvents()
{
    return RunOperation("COrxMotherboard::GetEvents", __LINE__, ORX_OP_GET_EVENTS, 0, [&] {
        bool queued = false;
        // Cleared before the request, so that a failed or incomplete answer leaves it false; only
        // QueueEvents sets it, after decoding a whole answer.
        m_bArmMayHoldMore = false;
        {
            // The inner block ends the 'e' timeout before ForceProbeManagement below applies the
            // one for 'f'.
            auto timeout = m_channel.ApplyCommandTimeout('e');
            m_events.CountGetEvents();
            const uint8_t request[4] = {4, 0, 'e', 0};
            std::span<const uint8_t> answer;
            if (ExecuteRequest(request, &answer, 'E')) return QueueEvents(answer);
            // An overflow is the one failure that goes on from here, because its answer can still
            // carry events.
            if (m_lastError.Get() != armcode::kTooManyElements) m_channel.FailRequest();
            LogError("Arm events buffer overflow detected");
            // The events of the overflowing answer are kept.
            queued = answer.size() < kEventsOffset || QueueEvents(answer);
        }
        if (!queued) return false;
        // Ask again without the trigger counter's bit 1, as the arm could not keep up.
        m_ProbeManagement.byTriggerCounterFlags &= static_cast<uint8_t>(~2u);
        const sProbeManagementSettings settings = m_ProbeManagement;
        // The last two arguments keep the events queued above and skip rereading the configuration
        // and the status.
        return ForceProbeManagement(settings.byProbeSetting, settings.byProbeKind, settings.byReadings,
                                    settings.wDelay, settings.byTriggerCounterFlags, false, false);
    });
}

// Decodes a whole 'E' answer: letter in byte 2, structure version in byte 3, return code in byte
// 4, event count in byte 5, then the events back to back. A false result leaves its code in
// m_lastError, but events pushed before the error stay in the queue.
bool COrxMotherboard::QueueEvents(std::span<const uint8_t> answer)
{
    return RunOperation("COrxMotherboard::QueueEvents", __LINE__, 0, 0, [&] {
        // At most the first 6 bytes, taken for the log; the min keeps first() within an answer
        // that is shorter.
        const auto header = answer.first(std::min<std::size_t>(answer.size(), kEventsOffset));
        if (answer.size() < 3 || answer[2] != 'E') {
            m_lastError.Set(answer.size() < 3 ? armcode::kBadMessageLength : armcode::kBadAnswer);
            LogBuffer("COrxMotherboard::QueueEvents", header);
            return false;
        }
        if (answer.size() < kEventsOffset) {
            m_lastError.Set(armcode::kBadMessageLength);
            return false;
        }
        const uint8_t returnCode = answer[4];
        // The overflow code passes as well, since GetEvents hands over such answers to keep their
        // events.
        if (returnCode != 0 && returnCode != kWireEventsOverflow) {
            m_lastError.Analyse(returnCode);
            LogBuffer("COrxMotherboard::QueueEvents", header);
            return false;
        }
        const uint8_t version = answer[3];
        const uint8_t count = answer[5];
        m_events.CountAnswer(count);
        if (IsLoggingLevelAtLeast30())
            LogTrace("%s - NumberOfEvents = %ld", "COrxMotherboard::QueueEvents", count);

        // Raised texts of the decoder are logged only at level 30.
        const auto fail = [&](uint32_t code, const std::string& text) {
            m_lastError.Set(code);
            if (IsLoggingLevelAtLeast30()) LogError("%s - %s", "COrxMotherboard::QueueEvents", text);
            return false;
        };
        cWireReader reader(answer, kEventsOffset);
        std::size_t largestEvent = 0;
        for (uint32_t i = 0; i < count; ++i) {
            // Guarantees the type byte that is read next; without it a count larger than the data
            // would read past the answer.
            if (!reader.Has(1)) return fail(armcode::kBadMessageLength, "Events end before their count");
            const std::size_t eventStart = reader.Position();
            auto event = std::make_unique<sArmEvent>();
            // Only looks at the type. The reader does not move, so each case below must consume
            // this byte itself, with U8 or Skip.
            const uint8_t type = answer[reader.Position()];
            switch (type) {
                case ARM_EVENT_SYNCED_POSITION:
                case ARM_EVENT_POSITION: {
                    // The version matters to position events only; the other event types decode
                    // the same under any version.
                    if (version > 1)
                        return fail(armcode::kUnsupportedValue,
                                    platform::Format("Unsupported structure version %u", version));
                    // One check covers all the reads of this case, so PositionEventSize must count
                    // exactly the bytes that the header and the board loop consume.
                    if (!reader.Has(m_boards.PositionEventSize(version)))
                        return fail(armcode::kBadMessageLength, "Position event cut short");
                    m_events.CountPositionEvent();
                    sEventHeader& head = event->header;
                    head.byEventType = reader.U8();
                    head.byEventSource = reader.U8();
                    for (uint8_t& byte : head.abyTimestamp) byte = reader.U8();
                    // Version 1 adds a 4-byte little-endian counter after the timestamp; version 0
                    // has none and reports 0.
                    head.dwTriggerCounter = version == 1 ? reader.Le32() : 0;
                    // Each kind of board has its own running index. The encoder index is shared by
                    // the subtypes: encoders of subtypes 0, 1, 0 fill [0][0], [1][1] and [0][2].
                    std::size_t encoderIndex = 0, eventIndex = 0, probeIndex = 0;
                    for (uint32_t b = 0; b < m_boards.Count(); ++b) {
                        const sBoardInfo& board = *m_boards.Board(b);
                        if (board.dwBoardType == BOARD_ENCODER) {
                            // Such an encoder is taken to have no bytes in the event, so it moves
                            // neither the reader nor encoderIndex.
                            if (board.dwSubType > 2) continue;
                            auto bytes = reader.Bytes(kEncoderReadingBytes);
                            std::copy(bytes.begin(), bytes.end(),
                                      event->encoderReadings[board.dwSubType][encoderIndex++].begin());
                        } else if (board.dwBoardType == BOARD_EVENT) {
                            event->abyEventBoard[eventIndex++] = reader.U8();
                        } else if (board.dwBoardType == BOARD_PROBE) {
                            event->abyProbeBoard[probeIndex++] = reader.U8();
                        }
                    }
                    if (IsLoggingLevelAtLeast30())
                        LogTrace("EventType=%ld, EventSource=%ld, Timestamp=%d,%d,%d, TriggerCounter=%lu",
                                 head.byEventType, head.byEventSource, head.abyTimestamp[0],
                                 head.abyTimestamp[1], head.abyTimestamp[2], head.dwTriggerCounter);
                    break;
                }
                case ARM_EVENT_PROBE_ID:
                    if (!reader.Has(kProbeIdEventBytes))
                        return fail(armcode::kBadMessageLength, "Probe event cut short");
                    reader.Skip(1);
                    event->byProbeType = reader.U8();
                    // The probe ID is big-endian, unlike the trigger counter of position events.
                    event->qwProbeID = reader.Be64();
                    if (IsLoggingLevelAtLeast30())
                        LogTrace("EventType=%u, ProbeType=%u, ProbeID=%llu", type, event->byProbeType,
                                 event->qwProbeID);
                    break;
                case ARM_EVENT_POWER_OFF:
                    if (!reader.Has(kPowerOffEventBytes))
                        return fail(armcode::kBadMessageLength, "Power-off event cut short");
                    reader.Skip(1);
                    event->bySource = reader.U8();
                    if (IsLoggingLevelAtLeast30()) LogTrace("EventType=%u, Source=%u", type, event->bySource);
                    break;
                default:
                    // The length of an unknown event is not known either, so the events after it
                    // cannot be found and decoding stops.
                    return fail(armcode::kBadEventType, platform::Format("Bad event type %ld", type));
            }
            event->iEventType = type;
            largestEvent = std::max(largestEvent, reader.Position() - eventStart);
            // The queue takes ownership; any code but 0 means the push failed and ends the
            // decoding.
            const uint32_t pushed = m_events.Push(std::move(event));
            if (pushed != 0) return fail(pushed, "PushEvent -> FALSE");
        }
        // Bytes left over mean that the count or an event size did not match the data, so the
        // answer is reported as bad although its events are already queued.
        if (reader.Remaining() != 0)
            return fail(armcode::kBadMessageLength, platform::Format("Events end at %lu instead of %lu",
                                                                     reader.Position(), answer.size()));
        // When one more event of the largest size seen would not have fitted, the arm may have
        // kept some back. With 20-byte events the flag is set once the answer comes within 19
        // bytes of ORX_MAX_MSG_SIZE.
        m_bArmMayHoldMore = count > 0 && answer.size() + largestEvent > ORX_MAX_MSG_SIZE;
        return true;
    });
}

// Takes ownership of the event and returns 0 on success or the queue's error code.
uint32_t COrxMotherboard::PushEvent(std::unique_ptr<sArmEvent> event)
{
    return m_events.Push(std::move(event));
}

bool COrxMotherboard::DequeueEvent(int32_t& eventType, uint32_t readingIndex)
{
    return RunOperation("COrxMotherboard::DequeueEvent", __LINE__, 0, 0,
                        [&] { return DequeueEventLocked(eventType, readingIndex); });
}

// Takes the oldest step of the queue's output and applies it to the boards under readingIndex. An
// empty queue gives false with kNoMoreElement and leaves eventType untouched. The index is checked
// before Pop, so a bad one costs no event.
bool COrxMotherboard::DequeueEventLocked(int32_t& eventType, uint32_t readingIndex)
{
    if (readingIndex >= kReadingsPerEncoder)
        Fail(armcode::kBadArgument, platform::Format("Bad reading index %lu", readingIndex));
    std::unique_ptr<sArmEvent> event = m_events.Pop();
    if (!event) {
        m_lastError.Set(armcode::kNoMoreElement);
        return false;
    }
    eventType = event->iEventType;
    m_boards.ApplyEvent(*event, readingIndex);
    if (event->IsPosition()) {
        m_events.NotePositionDequeued(*event, readingIndex);
    } else if (event->iEventType != ARM_EVENT_PROBE_ID && event->iEventType != ARM_EVENT_POWER_OFF &&
               IsLoggingLevelAtLeast10()) {
        LogWarn("%s - event type '%ld' not supported", "COrxMotherboard::DequeueEvent", event->iEventType);
    }
    // Clears the code of an earlier failure; an event of an unsupported type also ends here,
    // consumed and with its type returned.
    m_lastError.Set(0);
    return true;
}

// Applies queued events until one position, one synced set or one power-off has been handled, so
// at most one of the flags is set per call. Probe ID events are applied on the way without ending
// the loop. An empty queue is a success with both flags false.
bool COrxMotherboard::DequeueEvents(bool& newPosition, bool& powerOff)
{
    newPosition = false;
    powerOff = false;
    return RunOperation("COrxMotherboard::DequeueEvents", __LINE__, 0, 0, [&] {
        for (;;) {
            if (m_events.Empty()) return true;
            if (newPosition || powerOff) return true;
            int32_t type = -1;
            if (!DequeueEventLocked(type, 0)) return false;
            switch (type) {
                case ARM_EVENT_SYNCED_POSITION:
                    // The first event of the set went in as reading 0; with byReadings 3 this
                    // takes readings 1 and 2, and with 0 or 1 it takes nothing. If the queue runs
                    // out, the call fails and the readings already taken are gone from it.
                    for (uint32_t reading = 1; reading < m_ProbeManagement.byReadings; ++reading) {
                        int32_t next = -1;
                        if (!DequeueEventLocked(next, reading)) return false;
                        if (next != ARM_EVENT_SYNCED_POSITION)
                            Fail(armcode::kWaitingForOtherReadings, "We were waiting for other readings");
                    }
                    [[fallthrough]];
                case ARM_EVENT_POSITION:
                    newPosition = true;
                    // Runs once per set, with the header noted last, so the period is measured
                    // between sets and not between the readings inside one.
                    m_eventPeriod.Add(m_events.LastPositionEventHeader().Timestamp());
                    break;
                case ARM_EVENT_POWER_OFF:
                    powerOff = true;
                    break;
                default:
                    break;
            }
        }
    });
}

bool COrxMotherboard::ClearEventsQueue(bool positionEventsOnly)
{
    return RunOperation("COrxMotherboard::ClearEventsQueue", __LINE__, 0, 0, [&] {
        m_events.Clear(positionEventsOnly);
        // Timestamps from before the clearing must not be paired with later ones, so the period
        // starts afresh even when only position events are removed.
        m_eventPeriod.Reset();
        m_bArmMayHoldMore = false;
        return true;
    });
}

uint32_t COrxMotherboard::GetNumberOfQueuedEvents(bool syncedOnly)
{
    return m_events.Count(syncedOnly);
}

bool COrxMotherboard::HoldsPositionSet()
{
    return m_events.HoldsPositionSet();
}

void COrxMotherboard::GetEventsQueueText(std::string& text)
{
    text = m_events.Text();
}

sEventHeader COrxMotherboard::GetLastPositionEventHeader()
{
    return m_events.LastPositionEventHeader();
}

sEventStatistics COrxMotherboard::GetEventStatistics()
{
    return m_events.Statistics();
}

void COrxMotherboard::ClearEventStatistics()
{
    m_events.ClearStatistics();
}
