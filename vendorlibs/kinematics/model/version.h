#pragma once
// The library's version and its log sink.
//  - GetVersion(): the version as a Windows file version, four 16-bit numbers in
//    one 64-bit value (major in the top bits). The service refuses versions below 4.1.
//  - SetLogSink(): the logger the library writes its lines to, or null for none.
//    The service hands its logger in at start and takes it back (null) before the
//    logger goes away. Safe to call from any thread.

#include <cstdint>

class cZenlog;

namespace kinematics {

inline constexpr uint16_t kVersionMajor = 4;
inline constexpr uint16_t kVersionMinor = 1;
inline constexpr uint16_t kVersionBuild = 0;
inline constexpr uint16_t kVersionRevision = 0;

uint64_t GetVersion();

void SetLogSink(cZenlog* logger);

}  // namespace kinematics
