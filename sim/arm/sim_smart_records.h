#pragma once
// Event records of the arm's monitoring boards, as a board writes them into its
// event memory: a type byte (bit 7: low-power mode) and its data.
//   0 clock: month, day, year - 2000, hour, minute, second (BCD)
//   1 climate: humidity raw (u16 LE, % = raw / 256 - 24), temperature raw (u16 LE, degC = raw / 128 - 50)
//   2 shock: the date as in a clock record, three acceleration raws (u16 LE), duration (u16 LE)

#include <array>
#include <cstdint>
#include <vector>

#include "platform/clock.h"

namespace simarm {

std::vector<uint8_t> SMARTClockRecord(const platform::SystemTime& time, bool lowPower);
std::vector<uint8_t> SMARTClimateRecord(double celsius, double humidityPercent, bool lowPower);
std::vector<uint8_t> SMARTShockRecord(const platform::SystemTime& time, std::array<uint16_t, 3> accelerations,
                                      uint16_t duration, bool lowPower);

}  // namespace simarm
