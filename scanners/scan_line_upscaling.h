#pragma once
// Densifying a scanner frame's line of points: every smooth stretch (a run whose
// third differences stay within the tolerances on x, y and z) is replaced by an
// Akima spline through its points with `factor` sub-points per interval; a run of
// one interval is interpolated linearly; points outside runs are copied as they
// are. Only x, y, z and Valid take part; generated points have i, j, k 0.

#include <cstddef>
#include <cstdint>

#include "foundation/result_codes.h"
#include "scanners/scanner_records.h"

class cScanningSettings;

inline constexpr int32_t kMaxUpScalingFactor = 10;
inline constexpr int32_t kMaxUpScalingPoints = 2001;

// Writes the densified line of `count` points into `out` (room for factor x count
// points) and returns the number written, at most (count - 1) x factor + 1;
// `validCount` counts the valid ones. 0 for no points; -1 when the factor is above
// 10 or the count above 2001.
int32_t UpScaleScanLine(const sScannerLine* in, int32_t count, sScannerLine* out, int32_t factor,
                        double toleranceX, double toleranceY, double toleranceZ, uint32_t& validCount);

// The scanner's Interpolate: replaces the frame's points by their densified line,
// with the factor and the tolerances of the selected profile. Nothing changes for
// 2 points or fewer, a factor of 0, a factor above 10 or more than 2001 points.
// 0, 0x25145E01 for a null frame, 0x25145E00 without a selected profile (logged
// "m_pScanner != NULL").
ResultCode UpScaleFrame(sScannerFrame* frame, const cScanningSettings& settings);

// A densified line written by UpScaleFrameInto: its lines and the valid ones
// among them; no lines when the frame's own line stands.
struct sUpScaledLine {
    uint32_t dwCount = 0;
    uint32_t dwValidCount = 0;
};

// UpScaleFrame with the densified line written into `lines` (room for `room`
// lines) when the whole of it fits there; the frame keeps its points. `line`
// tells what was written: nothing when the line stays as it is or does not fit.
// The same codes as UpScaleFrame.
ResultCode UpScaleFrameInto(const sScannerFrame& frame, const cScanningSettings& settings,
                            sScannerLine* lines, std::size_t room, sUpScaledLine& line);
