#pragma once
// The movers of the server program: the current arm for mover types 0, 1 and 7,
// the Tavero arm for 4 and 5 (over the scripted arm that KELT_TAVERO_ARM names,
// sim/tavero/moving_tavero_arm.h), the Quolla arm for 2 and 3 (over its arm
// library in the program's folder, with the scripted arm that KELT_QUOLLA_ARM
// names behind it, sim/quolla/moving_quolla_arm.h), the tracker-server tracker
// for 20, with its widget on the desktop when there is one, and the QBK tracker
// for 21 over the tracker object library that KELT_QBK_LIBRARY names
// (sim/qbk/scripted_qbk_tracker.h).
// With the environment variable KELT_MOVER set to "simulated", the current arm's
// types get the simulated mover instead, so that a test run has a connected mover
// without any device.
// KELT_SIM_REFERENCES then names a folder whose reference files (".vaq", ".leap")
// the simulated mover holds, and KELT_SIM_PROBE_STREAM a probe stream file its
// probe follows (sim/mover/simulated_references.h), so that a lock and an unlock
// reach the clients.

#include <memory>

#include "movers/mover_factory.h"

inline constexpr const char* kMoverVariable = "KELT_MOVER";
inline constexpr const char* kSimReferencesVariable = "KELT_SIM_REFERENCES";
inline constexpr const char* kSimProbeStreamVariable = "KELT_SIM_PROBE_STREAM";

std::unique_ptr<IMoverFactory> MakeProgramMoverFactory();
