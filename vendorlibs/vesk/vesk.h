#pragma once
// The arm library of the Quolla arm: plain C entry points, loaded at run time and
// called through a table of resolved pointers. A result of 0 is success; any
// other value is a result code whose text veskGetErrorMessage gives. The library
// serialises its callers internally; a caller that shares it between threads
// still takes its own lock around each call.

#include <cstdint>

#include "vendorlibs/vesk/vesk_string.h"

// The library's file name, the same on every installation.
inline constexpr const char* kVeskLibraryFileName = "VeskDLL.dll";

// Result codes the callers test for.
inline constexpr int32_t kVeskEncoderOverLimit = 0x2514580D;
inline constexpr int32_t kVeskNoNewVideoPoints = 0x25145830;
inline constexpr int32_t kVeskVideoPointsDropped = 0x25145831;
// Button results from here up are error codes.
inline constexpr int32_t kVeskFirstButtonError = 0x25145000;
// The veskGetStuff item that holds the arm specs header.
inline constexpr int32_t kVeskStuffSpecsHeader = 40000002;

// veskVideoProbeFunctions functions.
inline constexpr int32_t kVeskVideoStart = 1;
inline constexpr int32_t kVeskVideoStop = 2;
inline constexpr int32_t kVeskVideoClearBuffer = 3;
inline constexpr int32_t kVeskVideoSerialNumber = 10;
inline constexpr int32_t kVeskVideoCameraInfo = 11;
inline constexpr int32_t kVeskVideoDataWithoutButton1 = 44;

// Array sizes of the point and counter calls.
inline constexpr int kVeskPointValues = 30;
inline constexpr int kVeskExtraValues = 21;
inline constexpr int kVeskCounterValues = 51;
inline constexpr int kVeskMaxProbes = 15;
inline constexpr int kVeskProbeTypeSlots = 16;

extern "C" {
int32_t veskConnect();
int32_t veskDisConnect();
// 0 at connection, 1 on the operator's reset request.
int32_t veskArmResetDisplayed(int32_t request);
int32_t veskSetProbeIndex(int32_t index);
int32_t veskGetProbeIndex();
int32_t veskGetProbeType();
double veskGetProbeDiameter();
int32_t veskGetNewProbe();
int32_t veskGetArmInfo(uint32_t* firstWord, uint32_t* boardType, uint32_t* serialNumber, uint32_t* counters,
                       uint32_t* probes, double* diameters, uint32_t* probeTypes);
// The text of `code`, owned by the library (valid while it is loaded).
const char16_t* veskGetErrorMessage(int32_t code);
// Button 0, 1 or 2: 0 or 1; button 5: bits 0-2 for buttons 0-2. `latched` 1
// answers for the last event, 0 for now.
int32_t veskButtonState(int32_t button, int32_t latched);
// Arms the next button event with `readings` readings per axis.
int32_t veskSetEvents(int32_t readings);
int32_t veskResetEvents();
int32_t veskPoint(double* point, double* extra, int32_t latched);
int32_t veskLatchCounter(double* counters, double* extra, int32_t latched);
void veskSound(int32_t frequency, int32_t durationMs);
void veskSetMouseMode(int32_t on);
void veskSetMouseModeEx(int32_t on);
// Opens the library's arm configuration window and returns when it is closed.
int32_t veskConfigArm();
int32_t veskVideoProbeFunctions(int32_t function, void* data);
int32_t veskGetVideoProbePoints(double* buffer, int32_t* count, int32_t mode);
int32_t veskGetVertexID();
// `text` (null on entry) receives a new string for a 0 result; VeskFreeString frees it.
int32_t veskGetStuff(int32_t item, VeskString* text);
int32_t veskUseEventSound(int32_t on);
int32_t veskStuffMngtMode(int32_t mode);
}
