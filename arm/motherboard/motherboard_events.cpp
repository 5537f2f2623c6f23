// The arm's events: the 'e' request, decoding its answer into a bounded queue,
// thinning, and handing events out into the board table.
#include "arm/arm_result_codes.h"
#include "arm/motherboard/motherboard.h"
#include "arm/wire_bytes.h"
#include "foundation/error_raising.h"
#include "foundation/log/log.h"

namespace {

constexpr std::size_t kEventsOffset = 6;
constexpr uint32_t kMaxEventAgeMs = 2000;

uint32_t KeepDivisor(std::size_t queued)
{
    if (queued > 160) return 7;
    if (queued > 140) return 5;
    if (queued > 120) return 3;
    if (queued > 80) return 2;
    return 1;
}

}  // namespace

std::size_t COrxMotherboard::PositionEventSize(uint8_t headerVersion) const
{
    std::size_t size = headerVersion == 1 ? kEventHeaderSizeV1 : kEventHeaderSizeV0;
    for (uint32_t i = 0; i < m_dwBoardCount; ++i) {
        const sBoardInfo& board = m_Boards[i];
        if (board.dwBoardType == BOARD_ENCODER && board.dwSubType <= 2) size += kEncoderReadingBytes;
        if (board.dwBoardType == BOARD_EVENT || board.dwBoardType == BOARD_PROBE) size += 1;
    }
    return size;
}

bool COrxMotherboard::GetEvents()
{
    return RunOperation("COrxMotherboard::GetEvents", __LINE__, ORX_OP_GET_EVENTS, 0, [&] {
        bool queued = false;
        {
            cTimeoutScope timeout = ApplyCommandTimeout('e');
            {
                std::lock_guard lock(m_csEvents);
                SaturatingIncrement(m_EventStatistics.NbGetEvents);
            }
            const uint8_t request[4] = {4, 0, 'e', 0};
            std::span<const uint8_t> answer;
            if (ExecuteRequest(request, &answer, 'E')) return QueueEvents(answer);
            if (m_dwLastErrorCode != armcode::kTooManyElements) FailRequest();
            LogError("Arm events buffer overflow detected");
            // The events of the overflowing answer are kept.
            queued = answer.size() < kEventsOffset || QueueEvents(answer);
        }
        if (!queued) return false;
        // Ask again without the trigger counter's bit 1, as the arm could not keep up.
        m_ProbeManagement.byTriggerCounterFlags &= static_cast<uint8_t>(~2u);
        const sProbeManagementSettings settings = m_ProbeManagement;
        return ForceProbeManagement(settings.byProbeSetting, settings.byProbeKind, settings.byReadings,
                                    settings.wDelay, settings.byTriggerCounterFlags, false, false);
    });
}

bool COrxMotherboard::QueueEvents(std::span<const uint8_t> answer)
{
    return RunOperation("COrxMotherboard::QueueEvents", __LINE__, 0, 0, [&] {
        const auto header = answer.first(std::min<std::size_t>(answer.size(), kEventsOffset));
        if (answer.size() < 3 || answer[2] != 'E') {
            m_dwLastErrorCode = answer.size() < 3 ? armcode::kBadMessageLength : armcode::kBadAnswer;
            LogBuffer("COrxMotherboard::QueueEvents", header);
            return false;
        }
        if (answer.size() < kEventsOffset) {
            m_dwLastErrorCode = armcode::kBadMessageLength;
            return false;
        }
        const uint8_t returnCode = answer[4];
        if (returnCode != 0 && returnCode != 19) {
            AnalyseRequestReturnCode(returnCode);
            LogBuffer("COrxMotherboard::QueueEvents", header);
            return false;
        }
        const uint8_t version = answer[3];
        const uint8_t count = answer[5];
        {
            std::lock_guard lock(m_csEvents);
            SaturatingIncrement(m_EventStatistics.ArmBufferUsage[count]);
        }
        if (IsLoggingLevelAtLeast30())
            LogTrace("%s - NumberOfEvents = %ld", "COrxMotherboard::QueueEvents", count);

        // Raised texts of the decoder are logged only at level 30.
        const auto fail = [&](uint32_t code, const std::string& text) {
            m_dwLastErrorCode = code;
            if (IsLoggingLevelAtLeast30()) LogError("%s - %s", "COrxMotherboard::QueueEvents", text);
            return false;
        };
        cWireReader reader(answer, kEventsOffset);
        for (uint32_t i = 0; i < count; ++i) {
            if (!reader.Has(1)) return fail(armcode::kBadMessageLength, "Events end before their count");
            auto event = std::make_unique<sArmEvent>();
            const uint8_t type = answer[reader.Position()];
            switch (type) {
                case ARM_EVENT_SYNCED_POSITION:
                case ARM_EVENT_POSITION: {
                    if (version > 1)
                        return fail(armcode::kUnsupportedValue,
                                    platform::Format("Unsupported structure version %u", version));
                    if (!reader.Has(PositionEventSize(version)))
                        return fail(armcode::kBadMessageLength, "Position event cut short");
                    SaturatingIncrement(m_dwPositionEventCounter);
                    sEventHeader& head = event->header;
                    head.byEventType = reader.U8();
                    head.byEventSource = reader.U8();
                    for (uint8_t& byte : head.abyTimestamp) byte = reader.U8();
                    head.dwTriggerCounter = version == 1 ? reader.Le32() : 0;
                    std::size_t encoderIndex = 0, eventIndex = 0, probeIndex = 0;
                    for (uint32_t b = 0; b < m_dwBoardCount; ++b) {
                        const sBoardInfo& board = m_Boards[b];
                        if (board.dwBoardType == BOARD_ENCODER) {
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
                    return fail(armcode::kBadEventType, platform::Format("Bad event type %ld", type));
            }
            event->iEventType = type;
            const uint32_t pushed = PushEvent(std::move(event));
            if (pushed != 0) return fail(pushed, "PushEvent -> FALSE");
        }
        if (reader.Remaining() != 0)
            return fail(armcode::kBadMessageLength, platform::Format("Events end at %lu instead of %lu",
                                                                     reader.Position(), answer.size()));
        return true;
    });
}

uint32_t COrxMotherboard::PushEvent(std::unique_ptr<sArmEvent> event)
{
    if (!event) return armcode::kBadArgument;
    std::lock_guard lock(m_csEvents);
    const bool thinnable = m_bEventThinning && m_ProbeManagement.byReadings == 1 && event->IsPosition() &&
                           event->abyEventBoard[0] == 0 && event->abyEventBoard[1] == 0;
    if (thinnable) {
        const uint32_t divisor = KeepDivisor(m_EventsQueue.size());
        if ((m_dwPositionEventCounter - m_dwPositionEventCounterAtLastQueued) % divisor != 0) {
            SaturatingIncrement(m_EventStatistics.BufferAlmostFull);
            SaturatingIncrement(m_EventStatistics.NbPointCapturedDropped);
            return 0;
        }
    }
    if (m_EventsQueue.size() >= kMaxEventsQueue) {
        std::size_t synced = 0;
        for (const auto& queued : m_EventsQueue)
            if (queued->iEventType == ARM_EVENT_SYNCED_POSITION) ++synced;
        LogError("Orx events buffer overflow (max=%lu, synced=%lu, total=%lu), Trigger %lu lost",
                 kMaxEventsQueue, synced, m_EventsQueue.size(), event->header.dwTriggerCounter);
        return armcode::kTooManyElements;
    }
    event->bThinnable = thinnable;
    event->dwQueueTime = m_clock.TickCount();
    m_EventsQueue.push_back(std::move(event));
    m_dwPositionEventCounterAtLastQueued = m_dwPositionEventCounter;
    return 0;
}

void COrxMotherboard::DecodeReading(const sArmEvent& event, uint32_t readingIndex)
{
    std::size_t encoderIndex = 0, eventIndex = 0, probeIndex = 0;
    for (uint32_t b = 0; b < m_dwBoardCount; ++b) {
        sBoardInfo& board = m_Boards[b];
        if (board.dwBoardType == BOARD_ENCODER) {
            if (board.dwSubType > 2) continue;
            const auto& raw = event.encoderReadings[board.dwSubType][encoderIndex++];
            sEncoderReading& reading = board.encoder.readings[readingIndex];
            if (board.dwSubType == 0) {
                uint32_t position = raw[0] | raw[1] << 8 | raw[2] << 16;
                reading.lPosition = static_cast<int32_t>(position << 8) >> 8;  // 24-bit two's complement
                const bool synced = event.iEventType == ARM_EVENT_SYNCED_POSITION;
                reading.wSine = synced ? static_cast<uint16_t>((raw[5] >> 4) * 256 + raw[3]) : 0;
                reading.wCosine = synced ? static_cast<uint16_t>((raw[5] & 15) * 256 + raw[4]) : 0;
            } else {
                reading.byStatus = raw[0] & 7;
                reading.dwRawAngle = GetLe32(std::span(raw).first<4>()) >> 3;
                if (board.dwSubType == 2) reading.wErrorCode = static_cast<uint16_t>(raw[4] | raw[5] << 8);
            }
            reading.dwTime = event.header.Timestamp();
            reading.dwTriggerCounter = event.header.dwTriggerCounter;
            ++board.encoder.dwNumberOfReadings;
        } else if (board.dwBoardType == BOARD_EVENT) {
            board.other.byEventBoardData = event.abyEventBoard[eventIndex++];
        } else if (board.dwBoardType == BOARD_PROBE) {
            board.other.byBoardStatus = event.abyProbeBoard[probeIndex++];
        }
    }
}

bool COrxMotherboard::DequeueEvent(int32_t& eventType, uint32_t readingIndex)
{
    return RunOperation("COrxMotherboard::DequeueEvent", __LINE__, 0, 0,
                        [&] { return DequeueEventLocked(eventType, readingIndex); });
}

bool COrxMotherboard::DequeueEventLocked(int32_t& eventType, uint32_t readingIndex)
{
    if (readingIndex >= kReadingsPerEncoder)
        Fail(armcode::kBadArgument, platform::Format("Bad reading index %lu", readingIndex));
    std::unique_ptr<sArmEvent> event;
    {
        std::lock_guard lock(m_csEvents);
        const uint32_t now = m_clock.TickCount();
        while (!m_EventsQueue.empty()) {
            const sArmEvent& front = *m_EventsQueue.front();
            const uint32_t age = now - front.dwQueueTime;
            // A time stamp in the future means the tick count wrapped.
            const bool tooOld = age > kMaxEventAgeMs || static_cast<int32_t>(age) < 0;
            if (!front.bThinnable || !tooOld) break;
            SaturatingIncrement(m_EventStatistics.EventTooOld);
            SaturatingIncrement(m_EventStatistics.NbPointCapturedDropped);
            m_EventsQueue.pop_front();
        }
        if (m_EventsQueue.empty()) {
            m_dwLastErrorCode = armcode::kNoMoreElement;
            return false;
        }
        event = std::move(m_EventsQueue.front());
        m_EventsQueue.pop_front();
    }
    eventType = event->iEventType;
    switch (event->iEventType) {
        case ARM_EVENT_PROBE_ID:
            if (sBoardInfo* mother = MotherBoard()) mother->qwBoardID = event->qwProbeID;
            break;
        case ARM_EVENT_POWER_OFF:
            if (sBoardInfo* mother = MotherBoard()) mother->mother.byPowerOffReceived = 1;
            break;
        case ARM_EVENT_SYNCED_POSITION:
        case ARM_EVENT_POSITION:
            if (readingIndex == 0) {
                for (uint32_t b = 0; b < m_dwBoardCount; ++b) {
                    if (m_Boards[b].dwBoardType != BOARD_ENCODER) continue;
                    m_Boards[b].encoder.dwNumberOfReadings = 0;
                    m_Boards[b].encoder.readings = {};
                }
                std::lock_guard lock(m_csEvents);
                m_LastPositionEventHeader = event->header;
            }
            m_bLastEventSynced = event->iEventType == ARM_EVENT_SYNCED_POSITION;
            DecodeReading(*event, readingIndex);
            break;
        default:
            if (IsLoggingLevelAtLeast10())
                LogWarn("%s - event type '%ld' not supported", "COrxMotherboard::DequeueEvent",
                        event->iEventType);
            break;
    }
    m_dwLastErrorCode = 0;
    return true;
}

bool COrxMotherboard::DequeueEvents(bool& newPosition, bool& powerOff)
{
    newPosition = false;
    powerOff = false;
    return RunOperation("COrxMotherboard::DequeueEvents", __LINE__, 0, 0, [&] {
        for (;;) {
            {
                std::lock_guard lock(m_csEvents);
                if (m_EventsQueue.empty()) return true;
            }
            if (newPosition || powerOff) return true;
            int32_t type = -1;
            if (!DequeueEventLocked(type, 0)) return false;
            switch (type) {
                case ARM_EVENT_SYNCED_POSITION:
                    for (uint32_t reading = 1; reading < m_ProbeManagement.byReadings; ++reading) {
                        int32_t next = -1;
                        if (!DequeueEventLocked(next, reading)) return false;
                        if (next != ARM_EVENT_SYNCED_POSITION)
                            Fail(armcode::kWaitingForOtherReadings, "We were waiting for other readings");
                    }
                    newPosition = true;
                    break;
                case ARM_EVENT_POSITION:
                    newPosition = true;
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
    return RunOperation("COrxMotherboard::ClearEventsQueue", __LINE__, 0, 0,
                        [&] { return ClearEventsQueueLocked(positionEventsOnly); });
}

bool COrxMotherboard::ClearEventsQueueLocked(bool positionEventsOnly)
{
    {
        std::lock_guard lock(m_csEvents);
        if (positionEventsOnly)
            std::erase_if(m_EventsQueue, [](const auto& event) { return event->IsPosition(); });
        else
            m_EventsQueue.clear();
        m_LastPositionEventHeader = {};
    }
    m_bLastEventSynced = false;
    return true;
}

uint32_t COrxMotherboard::GetNumberOfQueuedEvents(bool syncedOnly)
{
    std::lock_guard lock(m_csEvents);
    if (!syncedOnly) return static_cast<uint32_t>(m_EventsQueue.size());
    uint32_t synced = 0;
    for (const auto& event : m_EventsQueue)
        if (event->iEventType == ARM_EVENT_SYNCED_POSITION) ++synced;
    return synced;
}

void COrxMotherboard::GetEventsQueueText(std::string& text)
{
    std::lock_guard lock(m_csEvents);
    uint32_t first = 0, last = 0;
    bool found = false;
    for (const auto& event : m_EventsQueue) {
        if (event->iEventType != ARM_EVENT_SYNCED_POSITION) continue;
        if (!found) first = event->header.dwTriggerCounter;
        last = event->header.dwTriggerCounter;
        found = true;
    }
    text = platform::Format("%lu/%lu - ", m_EventsQueue.size(), kMaxEventsQueue) +
           platform::Format("%lu -> %lu", first, last);
}

sEventHeader COrxMotherboard::GetLastPositionEventHeader()
{
    std::lock_guard lock(m_csEvents);
    return m_LastPositionEventHeader;
}

sEventStatistics COrxMotherboard::GetEventStatistics()
{
    std::lock_guard lock(m_csEvents);
    return m_EventStatistics;
}

void COrxMotherboard::ClearEventStatistics()
{
    std::lock_guard lock(m_csEvents);
    m_EventStatistics = {};
}
