#pragma once
// Shared helpers of the calibration data-set tests: a sample data set whose every
// field holds a distinct value, the field-by-field comparison of scan lines, what
// each body form keeps of a scan line, and file helpers.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "references/calibdata/calib_data_set.h"
#include "tests/references/file_bytes.h"

namespace calibtest {

// A scan line whose fields all differ from each other and from 0; `seed` makes
// lines differ from each other. `validPoints` lists which points are valid.
sCalibScanLine MakeScanLine(uint32_t seed, uint32_t raw, uint32_t inter,
                            const std::vector<bool>& validPoints);

// The sample body: scan "Scan A" with pass "Pass 1" (one line: 3 raw, 2
// intermediate, 4 points of which 3 valid) and scan "Scan B" with passes "Pass 2"
// (two lines: 11 raw, 11 intermediate, no points; 1 raw, 0 intermediate, 2
// points) and "Pass 3" (no lines).
void FillSampleBody(CCalibDataSet& set);
// Header variables of every type, as a measuring script sets them.
void FillSampleHeader(CCalibDataSet& set);

// What a body of `version` (1 to 6) keeps of `line`, as the readers return it.
sCalibScanLine KeptByVersion(const sCalibScanLine& line, uint32_t version, bool bValidOnly = false);
// What a fixed-column text row keeps of `line` with that layout (the data set read
// back holds one line per pass).
sCalibScanLine KeptByText(const sCalibScanLine& line, uint32_t nbEncoders, uint32_t nbLatches);

// Compares every field, naming the first that differs.
void ExpectScanLinesEqual(const sCalibScanLine& actual, const sCalibScanLine& expected);
// Scan and pass names and every scan line, in order.
void ExpectScansEqual(const std::vector<sCalibScan>& actual, const std::vector<sCalibScan>& expected);
// A deep copy of the scans (scan lines are move-only).
std::vector<sCalibScan> CopyScans(const std::vector<sCalibScan>& scans);
sCalibScanLine CopyScanLine(const sCalibScanLine& line);

// The body part of a data-set file: what lies between "<Body>\r\n" and "\r\n</Body>\r\n".
std::string BodyOf(const std::string& file);

// The folder of the golden files.
std::filesystem::path GoldenFolder();
// When KELT_UPDATE_GOLDEN is set, the golden tests rewrite their files instead of
// comparing with them.
bool UpdatingGolden();

}  // namespace calibtest
