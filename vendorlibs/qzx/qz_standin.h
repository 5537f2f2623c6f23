#pragma once
// What a program or a test sets in the QZ camera library stand-in: the camera
// behind it, failures and delays of single calls, status messages that never
// come, and what it records of the calls it was given. Thread-safe.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "vendorlibs/qzx/qz_camera_device.h"

namespace qzstandin {

// The camera behind the library; null: none (the camera is never connected).
void AttachCamera(qzapi::IQZCameraDevice* device);
// Forgets failures, delays, suppressed messages, recorded calls, variables and
// loaded tables; the attached camera stays.
void Reset();

// The named call ("QZ_API_StartCam") returns `code` for its next `times` calls
// (-1: until Reset). QZ_API_GetSysParExt then returns null.
void FailCall(const std::string& name, int32_t code, int times = -1);
// The named call waits `ms` on `clock` before it does its work.
void DelayCall(const std::string& name, uint32_t ms, platform::Clock& clock);
// The status message is never sent (a command that waits for it times out).
void SuppressStatus(uint32_t messageId);
// The version text QZ_API_GetAPIVersion gives (default kQZApiVersion).
void SetApiVersion(const std::string& version);

// Every call made since the last Reset or ClearCalls, as "Name(arguments)".
std::vector<std::string> Calls();
void ClearCalls();
// How often a camera command (exposure, lasers, operation mode) came while another
// was in progress on the same camera: the camera library takes one at a time.
int OverlappingCommands();
// The camera variable `id` (0 until set by a test or QZ_API_SetVariable).
uint32_t Variable(uint32_t id);
void SetVariable(uint32_t id, uint32_t value);
// The identification text of the table the camera holds now.
std::string LoadedTableInfo(qzapi::eQZTable table);
// Whether QZ_API_Init was called without QZ_API_Exit.
bool IsInitialized();
// Reads the camera's connection state and temperature into the managed record now,
// as the connection thread does every few milliseconds.
void RefreshConnection();
// Waits until everything sent so far has been handed to the callbacks.
void WaitDelivered();

}  // namespace qzstandin
