#pragma once
// The movers of the server program. The program has no mover of its own kind yet
// for any type; with the environment variable KELT_MOVER set to "simulated", the
// current arm's types get the simulated mover, so that a demo or test run has a
// connected mover and never reaches for a device.

#include <memory>

#include "service/mover_factory.h"

inline constexpr const char* kMoverVariable = "KELT_MOVER";

std::unique_ptr<IMoverFactory> MakeProgramMoverFactory();
