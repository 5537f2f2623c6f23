#pragma once
// Where a specs block written to the arm comes from, as the kinematic model's
// specs mode says: the factory's specs or the user's own.

#include <cstdint>

inline constexpr uint32_t kSpecsModeFactory = 3;
inline constexpr uint32_t kSpecsModeUser = 4;
