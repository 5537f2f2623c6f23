#pragma once
// The arm as self-monitoring records it, built by the arm model at connection:
// its identifiers, kind and serial text, and the entries of its component set.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct sSMARTArm {
    int32_t iArmID = 0;  // SM_Arm.ArmID; 0 = none
    uint64_t ASID = 0;
    uint64_t ASID_UID = 0;  // 0 = unknown
    uint64_t AAxisID = 0;   // encoder boards A to H, 0 where absent
    uint64_t BAxisID = 0;
    uint64_t CAxisID = 0;
    uint64_t DAxisID = 0;
    uint64_t EAxisID = 0;
    uint64_t FAxisID = 0;
    uint64_t GAxisID = 0;
    uint64_t HAxisID = 0;
    uint32_t ArmType = 0;
    uint32_t ArmSubType = 0;
    uint32_t Volume = 0;
    uint32_t Brand = 0;
    uint32_t PerformanceLevel = 0;
    uint32_t Revision = 0;
    int32_t ArmAssemblyID = 0;
    std::string SerialNumber;  // at most 80 characters
};

struct sSMARTArmComponent {
    uint32_t Type = 0;
    uint32_t Address = 0;
    uint32_t SubType = 0;
    uint32_t DetailedType = 0;
    uint64_t UniqueID = 0;
    float HardwareVersion = 0;
    float FirmwareVersion = 0;
    float BootVersion = 0;
};

inline constexpr std::size_t kMaxSMARTArmComponents = 31;

// The arm's component set: the entries in the arm's own order and the
// ComponentSetID under which the set is stored (0 until it is).
struct sSMARTComponentSet {
    int32_t ComponentSetID = 0;
    int32_t Count = 0;  // entries used, at most kMaxSMARTArmComponents
    std::array<sSMARTArmComponent, kMaxSMARTArmComponents> Components{};
};
