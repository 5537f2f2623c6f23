#pragma once
// Our stand-in for the older arm's armspecs library: C-style functions over one
// open suite folder, whose "armdata" folder holds the armspecs file ("armspecs":
// free header lines, a "$$" line, then one "KEYWORD value" line each) and the
// keyword probe files ("probe.<id>"). Results are non-zero on success unless said
// otherwise. One folder is open at a time, process-wide; calls are serialised
// inside. Angles are in radians, lengths in millimetres.

#include <array>
#include <cstddef>
#include <cstdint>

// One encoder reading as the arm object delivers it.
struct sZydeReading {
    double dCount = 0;
    uint32_t dwStatus = 0;
    int32_t lWord1 = 0;
    int32_t lWord2 = 0;
};
// One joint angle record (16 bytes; the angle first).
struct sZydeAngle {
    double dAngle = 0;
    double dReserved = 0;
};
static_assert(sizeof(sZydeAngle) == 16);

// The library's control record.
struct sZydeControl {
    int32_t nMode = 0;
    int32_t nReserved[7] = {};
};

// A probe reference: a 3 x 3 orientation, row by row, then X, Y, Z.
using ZydeFrame = std::array<double, 12>;

// Status bits of an axis reading that the angle conversion reports: an encoder
// beyond its limit (the axis's bit in the result's low byte) and the two
// remote-mouse toggle bits of axis 0 (bits 9 and 10 of the result).
inline constexpr uint32_t kZydeOverLimit = 0x40;
inline constexpr uint32_t kZydeToggleBits = 0x600;

int ZydeOpen(const char* suiteFolder);
void ZydeClose();
int ZydeActivateArmGeometry();
int ZydeLoadArmProfile(const char* profile);
int ZydeScramble(int area, int set, int on, int option);
int ZydeGetControl(sZydeControl* control);
int ZydeSetControl(const sZydeControl* control);
// Arm spec `index` (0 specs type, 1 number of axes, 23 "ares", 31 "afas", 39 "asnb").
int ZydeAccessArmSpec(int mode, int index, int, int, int, double* value);
// The header lines of the armspecs file (each with its line feed), cut to fit.
int ZydeGetArmspecsHeader(char* text, int length);
// Loads probe file "probe.<id>" (or "probe.<idText>"); 1 when the probe is loaded.
int ZydeChangeProbes(int id);
int ZydeChangeProbesEx(int id, const char* idText);
// A spec of the loaded probe: by keyword when one is given ("NAME" into `text`,
// "PTYP" the old probe type, or any value keyword), else by index (4 diameter,
// 5 "PLTH", 30 "B1RX", 31 "B2RX").
int ZydeAccessProbeSpec(int mode, int index, const char* keyword, char* text, int length, double* value);
// The eight readings into eight angles; see the status bits above.
int ZydeConvertReadingsToAngles(const sZydeReading* readings, sZydeAngle* angles);
// The second point (A) and the probe tip (B) of the angles; the extended form
// also gives the tip in the last axis's reference (C).
int ZydeMakeProbeReference(const sZydeAngle* angles, const void* selector, int, ZydeFrame* a, ZydeFrame* b,
                           void* work, ZydeFrame* c);
int ZydeMakeProbeReferenceEx(const sZydeAngle* angles, const void* selector, int, ZydeFrame* a, ZydeFrame* b,
                             void* work, ZydeFrame* c);
// The probe calibration. The record holds at least kZydeCalibrationRecordSize
// bytes. Command 1 starts a calibration of the loaded probe from the data file
// "calibrat/probe.dat" of the suite folder (one point "x y z" a line); command 2
// copies the calibration record out to `record`; command 14 takes the record
// (the sphere diameter at kZydeCalibrationDiameter) and calibrates, reporting to
// `callback` (flags, two texts of 81 characters one after the other, context):
// kZydeCalibrationCompleted once done; a callback answer of 0 stops it. The two
// results (the probe diameter and the spread of the radii) are then at
// kZydeCalibrationResult. Command 26 ends the calibration. Non-zero when the
// calibration converged (command 14) or the command was taken.
inline constexpr std::size_t kZydeCalibrationRecordSize = 280;
inline constexpr std::size_t kZydeCalibrationDiameter = 240;
inline constexpr std::size_t kZydeCalibrationResult = 264;
inline constexpr uint32_t kZydeCalibrationCompleted = 0x10;
inline constexpr std::size_t kZydeCalibrationTextSize = 81;
using ZydeCalibrationCallback = int (*)(uint32_t flags, const char* texts, void* context);
int ZydeCalibrate(int command, void* record, int, ZydeCalibrationCallback callback, void* context);

// The scramble switches and the control record as last set (for tests).
bool ZydeScrambleState(int set);
