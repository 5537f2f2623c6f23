#pragma once
// The rules of the mover's scanner loop that depend on nothing but their inputs:
// the idle reason, the depth ratio and sound, and the reconstruction of the
// trigger index of an arm that does not count its triggers.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/result_codes.h"

enum eScannerIdleReason : uint32_t {
    SCIR_UNDETERMINED = 0,
    SCIR_HOME_POSITION = 1,
    SCIR_CONTROL_PANEL_OPENED = 2,
    SCIR_REMOTE_MOUSE_ON = 3,
    SCIR_ARM_IDLE = 4,
    SCIR_NO_CLIENT_CONNECTED = 5,
    SCIR_MAINTENANCE = 6,
};

// "SCIR_HOME_POSITION" ...; "?" for any other value.
std::string GetScannerIdleReasonName(uint32_t reason);

struct sIdleInputs {
    bool bMaintenance = false;         // the maintenance tool runs
    bool bControlPanelOpened = false;  // the control panel runs
    bool bHomePosition = false;
    bool bRemoteMouseOn = false;
    bool bNoClient = false;     // no client but tool-box clients, or no client interface
    uint32_t dwIdleOption = 0;  // the mover-scanner IdleTime, ms; 0 never idle
    uint32_t dwIdleTime = 0;    // how long the probe has not moved, ms
    uint32_t dwScannerMode = 0;
};

// The first reason that applies, in the order maintenance, control panel, home
// position, remote mouse, no client, arm idle (only in preview or idle mode).
uint32_t ComputeIdleReason(const sIdleInputs& inputs);

// Where `depth` lies between `minimum` and `maximum`: 0 for a depth of 0 (no
// stripe), below the minimum or with equal limits, 1 above the maximum, linear
// between (a negative depth inside the limits too).
double DepthRatio(double depth, double minimum, double maximum);

// The tone of the depth sound for a depth ratio: 100 Hz near, 400 Hz far.
uint32_t DepthSoundFrequency(double ratio);

// How many trigger periods of a `frequency` Hz trigger `elapsedMs` covers: with
// the period TP in whole milliseconds, the elapsed time over TP - 1, cut (at
// 500 Hz and above, over the exact period, rounded). Raises when no period is
// covered, when more than `maxMissed` triggers were missed, or when the time is
// on average further than `tolerancePercent` of TP from each of those periods.
uint32_t CoveredTriggers(uint32_t elapsedMs, double frequency, uint32_t maxMissed, uint32_t tolerancePercent);

// Whether the named mutex exists (a companion tool holds it). The check only looks:
// it never creates the object, so it never opens one to anybody.
bool NamedMutexExists(std::string_view name);

// Raises "<call> -> 0x%lx (<the code's text>)" when `code` is not 0.
void RaiseOnFailure(ResultCode code, const char* call);
