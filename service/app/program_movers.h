#pragma once
// The movers of the server program: the current arm for mover types 0, 1 and 7;
// no mover yet for the older arms and the trackers. With the environment variable
// KELT_MOVER set to "simulated", the current arm's types get the simulated mover
// instead, so that a test run has a connected mover without any device.

#include <memory>

#include "service/mover_factory.h"

inline constexpr const char* kMoverVariable = "KELT_MOVER";

std::unique_ptr<IMoverFactory> MakeProgramMoverFactory();
