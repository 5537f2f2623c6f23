#pragma once
// Why a locator match failed, left in the thread's last-error value.

#include <cstdint>

inline constexpr uint32_t GRIDVAQ_NOMINAL_FILE_NOT_OPEN = 0x25145717;
inline constexpr uint32_t GRIDVAQ_NOMINAL_FILE_CORRUPTED = 0x25145718;
inline constexpr uint32_t GRIDVAQ_PATTERN_INDETERMINANT = 0x2514571A;
inline constexpr uint32_t GRIDVAQ_REFERENCE_CORRUPTED = 0x2514571B;
