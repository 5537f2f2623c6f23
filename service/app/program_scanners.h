#pragma once
// The simulated scanners of the server program, for the demo and the server tests.
// With the environment variable KELT_QZX_SURFACE naming a surface (see
// sim/surface/simulated_surface.h), a simulated QZ camera stands behind the camera
// library and fires from the arm's trigger line (QZx probes, kind 12), or from a
// trigger generator of its own with KELT_QZX_TRIGGER=free (the scanning benchmark's);
// with KELT_BRX_SURFACE, a simulated BRX sensor stands behind the BRX kit and latches
// on the mover's trigger line (BRX probes on the arm, 13, and on a tracker, 24).
// Without them the program's own drivers stay.

#include "service/scanner_drivers.h"

inline constexpr const char* kBrXSurfaceVariable = "KELT_BRX_SURFACE";

void RegisterSimulatedScanners(cScannerFactory& factory, const CKeltSettings& settings,
                               ui::IMessageBox& messageBox);
