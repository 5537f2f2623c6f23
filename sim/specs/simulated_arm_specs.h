#pragma once
// The specs of the simulated 7-axis arm: its factory specs (arm memory block 1),
// its user specs (block 2), its probes with the memory each carries (block 3) and
// the probe template files. The simulated arm serves these blocks; tests and the
// demo load them into the kinematic model library.
//
// The arm: 7 axes (A to G), a reach of 1,465 mm straight up from the base, ZT
// encoders whose raw angles count 2^29 a turn (what the simulated arm sends); B, D
// and F have joint limits, and the folded rest position (B near -125, D near 155
// degrees) lies beyond those of B and D. Probes: the reference ball (ID 1, index
// 0), three ball probes of different lengths, a QZ3 and a BRX 33 laser line scanner. Factory
// specs: one profile ("Default") and a warm-weather profile ("Warm"); user specs
// add a cold-weather profile ("Cold").

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "vendorlibs/kinematics/base/arm_geometry.h"
#include "vendorlibs/kinematics/result.h"

namespace sim::specs {

struct SimulatedArmIdentity {
    uint32_t serialNumber = 70123;
    uint32_t armModel = 2;  // eArmModel KX7
    uint32_t volume = 2500;
    uint32_t performanceLevel = 2;
    uint32_t armBrand = 1;
    uint32_t armVersion = 1;
    uint64_t securityID = 0;  // the arm's security identifier; 0 for an arm without one
};

struct SimulatedProbe {
    uint64_t id = 0;
    std::string name;              // component name and description
    std::string templateFileName;  // under "Probes\", empty for the reference probe
    std::string varsBlock;         // its theoretical parameters (template and probe memory)
};

struct SimulatedArmSpecs {
    std::vector<std::byte> factorySpecs;  // memory block 1
    std::vector<std::byte> userSpecs;     // memory block 2
    std::vector<SimulatedProbe> probes;
};

inline constexpr uint64_t kReferenceProbeID = 1;
inline constexpr uint64_t kBall6ProbeID = 4401;
inline constexpr uint64_t kBall3ProbeID = 4402;
inline constexpr uint64_t kBall10ProbeID = 4403;
inline constexpr uint64_t kScannerProbeID = 7301;
inline constexpr uint64_t kBrxScannerProbeID = 7302;
inline constexpr uint64_t kVolumeExtenderID = 1000;

// The nominal geometry of the simulated arm (as the factory specs hold it).
kinematics::ArmGeometry SimulatedArmGeometry();

SimulatedArmSpecs MakeSimulatedArmSpecs(const SimulatedArmIdentity& identity = {});

// The memory block of a probe: its parameters, padded with zeros to a multiple of 32 bytes.
std::vector<std::byte> ProbeMemoryBlock(const SimulatedProbe& probe);

// Writes "Factory.sb", "User.sb" and the probe templates "Probes/<name>.txt" into
// `folder` (created when missing).
ResultCode WriteSpecsFiles(const SimulatedArmSpecs& specs, const std::filesystem::path& folder,
                           std::string& error);

// The specs of the simulated laser tracker ("LT.sb"): the simulated arm's
// kinematics with one profile and the scanner on its 6DoF probe ("BRX 33", ID 2)
// seen through each of its faces 1 to 4 (IDs 1 to 4).
inline constexpr uint64_t kTrackerScannerProbeID = 2;
inline constexpr uint64_t kTrackerFirstFaceID = 1;
inline constexpr uint64_t kTrackerLastFaceID = 4;
inline constexpr const char* kTrackerSpecsFileName = "LT.sb";
std::vector<std::byte> MakeSimulatedTrackerSpecs();
// Writes them as "LT.sb" into `folder` (created when missing).
ResultCode WriteTrackerSpecsFile(const std::filesystem::path& folder, std::string& error);

}  // namespace sim::specs
