#pragma once
// Calibration data sets of the simulated arm, as a measuring script leaves them
// for a probe calibration: one data-set file with a binary body, one scan line per
// pose, each with the encoder readings of the simulated arm (one raw sample per
// reading, latch 0) and the computed flange pose.
//  - a contact probe whose tip rests in one cone while the arm takes many poses,
//    tilting the probe by up to 50 degrees;
//  - a scanner probe that scans a sphere from several poses, from 150 mm along
//    its own Z axis.
// Every reading of every axis carries a normal noise of `noiseDeg` degrees and
// scanner points a normal noise of `noiseMm`. The same seed gives the same file
// contents but the dates.

#include <cstdint>
#include <filesystem>
#include <string>

#include <Eigen/Core>

#include "platform/clock.h"
#include "vendorlibs/kinematics/result.h"

namespace sim::specs {

struct sContactProbeDataSet {
    uint64_t probeId = 0;
    std::string probeName;
    Eigen::Vector3d tip = Eigen::Vector3d(0, 0, 92);  // in the flange frame, mm
    Eigen::Vector3d cone = Eigen::Vector3d(600, 150, -100);
    int poseCount = 30;
    uint32_t readingsPerPose = 3;
    double noiseDeg = 0.0005;
    uint32_t seed = 1;
};

struct sScannerProbeDataSet {
    uint64_t probeId = 0;
    std::string probeName;
    Eigen::Vector3d mountOffset = Eigen::Vector3d(0, -62.5, 88);  // scanner origin in the flange frame
    Eigen::Vector3d mountAnglesDeg = Eigen::Vector3d(0, 0, 90);   // RX, RY, RZ of the scanner's mount
    Eigen::Vector3d centre = Eigen::Vector3d(700, 100, 50);
    double diameter = 25.4;
    int poseCount = 8;
    int pointsPerPose = 40;
    double noiseDeg = 0.0005;
    double noiseMm = 0.003;
    uint32_t seed = 1;
};

// The data sets of the simulated arm's probes: the 6 mm ball probe with its tip
// 0.21, -0.14 and 92.37 mm from the flange (nominal 0, 0, 92), and the QZ3
// scanner with its mount 0.35, -62.2 and 88.4 mm from the flange (nominal 0,
// -62.5, 88).
sContactProbeDataSet SimulatedContactProbeDataSet();
sScannerProbeDataSet SimulatedScannerProbeDataSet();
// Writes both as "<folder>/<probe name>/probecal.calib", creating the folders.
ResultCode WriteCalibrationDataSets(const std::filesystem::path& folder, std::string& error);

ResultCode WriteContactProbeDataSet(const sContactProbeDataSet& set, const std::filesystem::path& file,
                                    std::string& error, platform::Clock& clock = platform::SystemClock());
ResultCode WriteScannerProbeDataSet(const sScannerProbeDataSet& set, const std::filesystem::path& file,
                                    std::string& error, platform::Clock& clock = platform::SystemClock());

}  // namespace sim::specs
