// Events of the simulated arm: position sets from the moving arm at the configured
// rate, probe changes and power-off, and the 'E' answers that carry them.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/arm/sim_arm.h"
#include "sim/arm/sim_wire.h"

namespace simarm {
namespace {

constexpr std::size_t kMaxFrame = 4096;
constexpr std::size_t kMaxEventsPerAnswer = 255;
// The event-management modes from this one up set no probe's management.
constexpr uint8_t kNeutralEventManagement = 32;

}  // namespace

std::vector<uint8_t> cSimArm::EncoderBytes(const sSimBoard& board, std::size_t axis, uint32_t timeMs,
                                           bool synced) const
{
    const double turns = AxisAngle(axis, timeMs) / (2 * std::numbers::pi);
    std::vector<uint8_t> bytes(6, 0);
    if (board.subType == 0) {
        const uint32_t resolution = CountsPerTurn(board);
        const auto counts = static_cast<int32_t>(std::lround(turns * resolution));
        const auto position = static_cast<uint32_t>(counts) & 0xFFFFFF;
        bytes[0] = static_cast<uint8_t>(position);
        bytes[1] = static_cast<uint8_t>(position >> 8);
        bytes[2] = static_cast<uint8_t>(position >> 16);
        if (synced) {
            const double phase = 2 * std::numbers::pi * turns * resolution;
            const auto sine = static_cast<uint16_t>(2048 + std::lround(2000 * std::sin(phase)));
            const auto cosine = static_cast<uint16_t>(2048 + std::lround(2000 * std::cos(phase)));
            bytes[3] = static_cast<uint8_t>(sine);
            bytes[4] = static_cast<uint8_t>(cosine);
            bytes[5] = static_cast<uint8_t>((sine >> 8) << 4 | (cosine >> 8));
        }
        return bytes;
    }
    // A ZT encoder reports the angle within one turn.
    const double withinTurn = turns - std::floor(turns);
    const auto raw = static_cast<uint32_t>(withinTurn * static_cast<double>(1u << 29)) & 0x1FFFFFFF;
    const auto scripted = m_readingStatus.find(axis);
    const uint8_t status = scripted != m_readingStatus.end() ? scripted->second.first : 0;
    const uint32_t word = raw << 3 | (status & 7u);
    for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(word >> (8 * i));
    if (board.subType == 2 && scripted != m_readingStatus.end()) {
        bytes[4] = static_cast<uint8_t>(scripted->second.second);
        bytes[5] = static_cast<uint8_t>(scripted->second.second >> 8);
    }
    return bytes;
}

void cSimArm::PushEvent(sEvent event)
{
    if (m_events.size() >= m_config.eventBufferCapacity) {
        m_bEventOverflow = true;
        return;
    }
    m_events.push_back(std::move(event));
}

void cSimArm::AddPositionSet(uint32_t timeMs)
{
    const uint8_t readings = m_probeManagement.readings;
    // Sets of several readings, and every set once a probe's own event management
    // is in force, are synchronised; under the neutral management a single
    // reading is a position event of its own.
    const bool probeManaged =
        !m_probeManagementHistory.empty() && m_probeManagement.kind < kNeutralEventManagement;
    const uint8_t type = readings > 1 || probeManaged ? 0 : 1;
    // Under a scanner's management (trigger generator 4, scanner 5) that trigger is
    // the events' source.
    const uint8_t kind = m_probeManagement.kind & 0x1F;
    const uint8_t source = probeManaged && (kind == 4 || kind == 5) ? kind : m_eventSource;
    ++m_triggerCounter;
    for (uint8_t reading = 0; reading < readings; ++reading) {
        const uint32_t time = timeMs + reading;
        sEvent event;
        event.type = type;
        event.source = source;
        event.time = time & 0xFFFFFF;
        event.trigger = m_triggerCounter;
        std::size_t axis = 0;
        for (const sSimBoard& board : m_config.boards) {
            if (board.type == SIM_BOARD_ENCODER && board.subType <= 2) {
                auto bytes = EncoderBytes(board, axis++, time, event.type == 0);
                event.body.insert(event.body.end(), bytes.begin(), bytes.end());
            }
        }
        for (const sSimBoard& board : m_config.boards) {
            if (board.type == SIM_BOARD_EVENT) event.body.push_back(m_buttons);
        }
        for (const sSimBoard& board : m_config.boards) {
            if (board.type == SIM_BOARD_PROBE) event.body.push_back(m_probeStatus);
        }
        PushEvent(std::move(event));
    }
}

void cSimArm::RestartGeneration()
{
    using namespace std::chrono;
    // The tick and the monotonic time are read as one instant: again when a tick
    // began between the two reads.
    nanoseconds now = m_clock.Monotonic();
    for (;;) {
        m_generationOriginTick = m_clock.TickCount();
        const nanoseconds after = m_clock.Monotonic();
        if (floor<milliseconds>(after) == floor<milliseconds>(now)) break;
        now = after;
    }
    m_generationOrigin = floor<milliseconds>(now);
    m_generatedSets = 0;
}

void cSimArm::GenerateDueEvents()
{
    using namespace std::chrono;
    if (m_config.eventRate == 0) {
        RestartGeneration();
        return;
    }
    const auto elapsed =
        static_cast<uint64_t>(duration_cast<microseconds>(m_clock.Monotonic() - m_generationOrigin).count());
    const uint64_t due = elapsed * m_config.eventRate / 1'000'000;
    if (due <= m_generatedSets) return;
    // More than a full buffer at once only overflows it: the sets past it are lost.
    const uint64_t limit = m_config.eventBufferCapacity + 1;
    const uint64_t last = std::min(due, m_generatedSets + limit);
    for (uint64_t set = m_generatedSets + 1; set <= last; ++set)
        AddPositionSet(m_generationOriginTick + static_cast<uint32_t>(set * 1000 / m_config.eventRate));
    m_generatedSets = due;
}

std::vector<uint8_t> cSimArm::EventsAnswer()
{
    GenerateDueEvents();
    // The trigger counter travels in every event header once the host asked for it.
    const uint8_t version = (m_probeManagement.flags & 1) ? 1 : 0;
    std::vector<uint8_t> payload{static_cast<uint8_t>(m_bEventOverflow ? 19 : 0), 0};
    m_bEventOverflow = false;
    std::size_t count = 0;
    while (!m_events.empty() && count < kMaxEventsPerAnswer) {
        const sEvent& event = m_events.front();
        std::vector<uint8_t> bytes;
        if (event.type <= 1) {
            bytes = {event.type, event.source, static_cast<uint8_t>(event.time),
                     static_cast<uint8_t>(event.time >> 8), static_cast<uint8_t>(event.time >> 16)};
            if (version == 1) AppendLe32(bytes, event.trigger);
        }
        bytes.insert(bytes.end(), event.body.begin(), event.body.end());
        if (payload.size() + 4 + bytes.size() > kMaxFrame) break;
        payload.insert(payload.end(), bytes.begin(), bytes.end());
        m_events.pop_front();
        ++count;
    }
    payload[1] = static_cast<uint8_t>(count);
    return Frame('E', version, payload);
}

void cSimArm::QueuePositionSets(uint32_t sets)
{
    std::lock_guard lock(m_mutex);
    const uint32_t now = m_clock.TickCount();
    for (uint32_t i = 0; i < sets; ++i) AddPositionSet(now + i);
}

void cSimArm::ChangeProbe(uint8_t probeType, uint64_t probeId)
{
    std::lock_guard lock(m_mutex);
    m_config.mother.probeId = probeId;
    sEvent event{2, 0, m_clock.TickCount(), 0, {2, probeType}};
    AppendBe64(event.body, probeId);
    PushEvent(std::move(event));
}

void cSimArm::PowerOff()
{
    std::lock_guard lock(m_mutex);
    PushEvent({3, 0, m_clock.TickCount(), 0, {3, 2}});
}

void cSimArm::SetButtons(uint8_t eventBoardByte)
{
    std::lock_guard lock(m_mutex);
    m_buttons = eventBoardByte;
}

void cSimArm::SetProbeBoardStatus(uint8_t status)
{
    std::lock_guard lock(m_mutex);
    m_probeStatus = status;
}

std::size_t cSimArm::BufferedEvents()
{
    std::lock_guard lock(m_mutex);
    return m_events.size();
}

uint32_t cSimArm::TriggerCounter()
{
    std::lock_guard lock(m_mutex);
    return m_triggerCounter;
}

}  // namespace simarm
