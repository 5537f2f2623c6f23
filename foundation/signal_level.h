#pragma once
// The percentage scale of the scanner signal display.

#include <cstdint>

// The first i in 0..100 whose table value t(i) = truncate(0.0128 i^3 - 0.3408 i^2
// + 6.2176 i + 11.263) is at least `level`; 100 when none is (t(0) = 11,
// t(1) = 17, t(100) = 10025).
uint32_t LevelToPercent(uint32_t level);
