// The simulated arm's monitoring boards: their parameters, their clocks, which
// run with the arm's clock once set, and the event records that tests give them.
#include <algorithm>
#include <cmath>

#include "sim/arm/sim_arm.h"
#include "sim/arm/sim_smart_records.h"

namespace simarm {
namespace {

// Slots 0 to 6 map to areas 4 to 10 of the arm's memory, one area per board.
constexpr uint8_t kFirstSMARTArea = 4;
constexpr std::size_t kSMARTSlots = 7;
constexpr std::size_t kEventHeaderSize = 32;
constexpr std::size_t kEventBlockSize = 32;
constexpr uint8_t kBlocksParameter = 22;

// Slot 0 gives address 26 and slot 6 gives 122, in steps of 16. Parameters are keyed by this
// address, so it has to agree with the addresses in the board configuration.
uint8_t SlotAddress(std::size_t slot)
{
    return static_cast<uint8_t>((slot + 1) * 16 + 10);
}

// One decimal digit per nibble: 47 becomes 0x47. The value must be below 100, since a larger one
// overflows the tens digit.
uint8_t ToBcd(unsigned value)
{
    return static_cast<uint8_t>((value / 10) << 4 | value % 10);
}

unsigned FromBcd(uint8_t value)
{
    return (value >> 4) * 10u + (value & 0x0F);
}

std::array<uint8_t, 6> ClockBytes(const platform::SystemTime& t)
{
    // Only the last two digits of the year are kept, and ClockTime adds 2000 back, so only the
    // years 2000 to 2099 survive the round trip.
    return {ToBcd(t.wMonth), ToBcd(t.wDay),    ToBcd(t.wYear % 100u),
            ToBcd(t.wHour),  ToBcd(t.wMinute), ToBcd(t.wSecond)};
}

platform::SystemTime ClockTime(const std::array<uint8_t, 6>& bytes)
{
    platform::SystemTime time{};
    time.wMonth = static_cast<uint16_t>(FromBcd(bytes[0]));
    time.wDay = static_cast<uint16_t>(FromBcd(bytes[1]));
    time.wYear = static_cast<uint16_t>(2000 + FromBcd(bytes[2]));
    time.wHour = static_cast<uint16_t>(FromBcd(bytes[3]));
    time.wMinute = static_cast<uint16_t>(FromBcd(bytes[4]));
    time.wSecond = static_cast<uint16_t>(FromBcd(bytes[5]));
    return time;
}

void AppendLe16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

uint8_t TypeByte(uint8_t type, bool lowPower)
{
    return static_cast<uint8_t>(type | (lowPower ? 0x80 : 0));
}

}  // namespace

std::vector<uint8_t> SMARTClockRecord(const platform::SystemTime& time, bool lowPower)
{
    std::vector<uint8_t> record{TypeByte(0, lowPower)};
    const auto clock = ClockBytes(time);
    record.insert(record.end(), clock.begin(), clock.end());
    return record;
}

std::vector<uint8_t> SMARTClimateRecord(double celsius, double humidityPercent, bool lowPower)
{
    std::vector<uint8_t> record{TypeByte(1, lowPower)};
    // 40 % gives (40 + 24) * 256 = 16384, stored as 0x00 0x40. The offset lets slightly negative
    // readings fit the unsigned word.
    AppendLe16(record, static_cast<uint16_t>(std::lround((humidityPercent + 24) * 256)));
    // 22.5 degrees gives (22.5 + 50) * 128 = 9280, stored as 0x40 0x24. Values below -50 do not
    // fit.
    AppendLe16(record, static_cast<uint16_t>(std::lround((celsius + 50) * 128)));
    return record;
}

std::vector<uint8_t> SMARTShockRecord(const platform::SystemTime& time, std::array<uint16_t, 3> accelerations,
                                      uint16_t duration, bool lowPower)
{
    std::vector<uint8_t> record{TypeByte(2, lowPower)};
    const auto clock = ClockBytes(time);
    record.insert(record.end(), clock.begin(), clock.end());
    for (uint16_t acceleration : accelerations) AppendLe16(record, acceleration);
    AppendLe16(record, duration);
    return record;
}

// Parameters as the boards answer them before anything was set (values high byte
// first, as on the wire).
void cSimArm::SeedSMARTBoards()
{
    // Parameter 22, the count of event blocks, starts at zero, so a board reports no events until
    // SetSMARTEvents raises it.
    const std::pair<uint8_t, std::vector<uint8_t>> defaults[] = {
        {16, {4}},          {17, {0x00, 0x40}}, {18, {0x55}}, {19, {0x00, 0x32}}, {20, {0x00, 0x03}},
        {21, {0x01, 0x2C}}, {22, {0x00, 0x00}}, {23, {0x00}}, {28, {0x03, 0x20}},
    };
    for (const sSimBoard& board : m_config.boards) {
        if (board.type != SIM_BOARD_SMART) continue;
        for (const auto& [id, value] : defaults) m_p1Parameters[{board.address, id}] = value;
    }
}

void cSimArm::SetSMARTEvents(std::size_t slot, std::span<const uint8_t> records)
{
    std::lock_guard lock(m_mutex);
    std::vector<uint8_t>* area = Area(static_cast<uint8_t>(kFirstSMARTArea + slot));
    // An unknown slot, a missing area or records too long for the space behind the header leave
    // memory and block count as they were. The slot needs its own check because the cast above
    // wraps: slot 256 would select area 4.
    if (slot >= kSMARTSlots || area == nullptr || kEventHeaderSize + records.size() > area->size()) return;
    // The whole area is refilled first, so no bytes of a longer earlier set remain behind the new
    // records.
    std::fill(area->begin(), area->end(), 0xFF);
    std::fill(area->begin(), area->begin() + kEventHeaderSize, 0);
    std::copy(records.begin(), records.end(), area->begin() + kEventHeaderSize);
    // Rounds up to whole blocks, not counting the header: 33 bytes of records give 2 blocks, none
    // give 0.
    const auto blocks = static_cast<uint16_t>((records.size() + kEventBlockSize - 1) / kEventBlockSize);
    m_p1Parameters[{SlotAddress(slot), kBlocksParameter}] = {static_cast<uint8_t>(blocks >> 8),
                                                             static_cast<uint8_t>(blocks)};
}

// A board hands its events over once: after a complete read of its event memory
// it holds none.
void cSimArm::TakeSMARTEvents(uint8_t areaNumber)
{
    if (areaNumber < kFirstSMARTArea || areaNumber >= kFirstSMARTArea + kSMARTSlots) return;
    const std::size_t slot = areaNumber - kFirstSMARTArea;
    auto parameter = m_p1Parameters.find({SlotAddress(slot), kBlocksParameter});
    // Looks the entry up without creating it, so a slot whose board has no block count keeps its
    // memory untouched.
    if (parameter == m_p1Parameters.end()) return;
    // Count and memory are cleared together, so that the parameter never announces blocks that
    // have already been handed over.
    parameter->second = {0, 0};
    std::vector<uint8_t>& area = *Area(areaNumber);
    std::fill(area.begin() + kEventHeaderSize, area.end(), 0xFF);
}

std::array<uint8_t, 6> cSimArm::ReadBoardClock(uint8_t address)
{
    // A clock that was never set stands still: it answers its stored bytes, or the default where
    // there are none.
    const auto set = m_rtccSetAt.find(address);
    if (set == m_rtccSetAt.end()) return m_rtcc.count(address) != 0 ? m_rtcc[address] : kDefaultBoardClock;
    // The stored bytes stay as they were set; the elapsed milliseconds are added at each read. A
    // clock set to 10:00:00 reads 10:01:30 after 90 seconds of arm time, and going through Unix
    // time carries over into days, months and years.
    const platform::UnixMillis at = platform::SystemTimeToUnixMillis(ClockTime(m_rtcc[address]));
    return ClockBytes(platform::UnixMillisToSystemTime(at + (m_clock.Now() - set->second)));
}

void cSimArm::SetBoardClock(uint8_t address, std::span<const uint8_t, 6> bytes)
{
    // The bytes and the arm time of setting belong together, as ReadBoardClock counts from both.
    std::copy(bytes.begin(), bytes.end(), m_rtcc[address].begin());
    m_rtccSetAt[address] = m_clock.Now();
}

}  // namespace simarm
