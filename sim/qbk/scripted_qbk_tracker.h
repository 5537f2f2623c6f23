#pragma once
// The tracker behind the stand-in tracker object library, as the environment
// scripts it for the server program: KELT_QBK_LIBRARY names the library by its
// absolute path, KELT_QBK_STREAM_RATE how many live positions a second the tracker
// streams once connected; the tracker then follows a reflector. With
// KELT_QBK_SCANNER_FACE (1 to 4) it follows the tracker-mounted scanner instead,
// held still and unturned at kQBKHeldScannerZ millimetres along the tracker's z
// axis and measured through that face, its capture button pressed: the tracker
// then reports the pose that face shows, which the mover must turn back.

#include <string>

inline constexpr const char* kQBKLibraryVariable = "KELT_QBK_LIBRARY";
inline constexpr const char* kQBKStreamRateVariable = "KELT_QBK_STREAM_RATE";
inline constexpr const char* kQBKScannerFaceVariable = "KELT_QBK_SCANNER_FACE";
inline constexpr double kQBKHeldScannerZ = 1000;

// The library's path as the environment names it; empty when it does not.
std::string QBKLibraryPathFromEnvironment();

// Sets the stream rate of the named library's tracker and selects its reflector
// (the library then stays loaded for the process); nothing when either variable
// is missing.
void InstallQBKTrackerFromEnvironment();
