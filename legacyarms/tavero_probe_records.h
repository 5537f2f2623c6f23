#pragma once
// The in-memory records of a Tavero probe: the probe header (also part of the
// probe descriptor block of the current probe record) and the value records of
// contact and non-contact probes. The header's layout is fixed at 88 bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

inline constexpr uint8_t kTaveroProbeTypeBall = 0;
inline constexpr uint8_t kTaveroProbeTypeBeam = 1;
inline constexpr uint8_t kTaveroProbeTypeTouchTrigger = 2;
inline constexpr uint8_t kTaveroProbeTypeNone = 0xFF;

struct sTaveroProbeHeader {
    uint32_t size = 88;
    uint8_t valid = 0;
    uint8_t Version = 0;
    uint8_t Type = 0;
    uint8_t ProbeManagementCategory = 0;
    uint8_t EventManagement = 0;
    uint8_t NumberOfDataPerEvent = 0;
    uint16_t DelayBetweenReadings = 0;
    std::array<char, 32> Description{};  // ANSI code page, zero-terminated
    uint8_t PLOC = 0;
    uint8_t PCOD = 0;
    std::array<uint8_t, 42> Reserved{};
};
static_assert(sizeof(sTaveroProbeHeader) == 88);
static_assert(offsetof(sTaveroProbeHeader, Description) == 12);
static_assert(offsetof(sTaveroProbeHeader, PLOC) == 44);

struct sContactProbeValues {
    uint32_t size = 20;
    float Dx = 0, Dy = 0, Dz = 0, Diameter = 0;
};
static_assert(sizeof(sContactProbeValues) == 20);

struct sNonContactProbeValues {
    uint32_t size = 60;
    float Dz = 0;
    float B1RX = 0, B2RX = 0, B1MX = 0, B2MX = 0, B1MY = 0, B2MY = 0, B1MZ = 0, B2MZ = 0;
    float B1RY = 0, B2RY = 0, B1RZ = 0, B2RZ = 0;
    float BDiameter = 0;
};
static_assert(sizeof(sNonContactProbeValues) == 60);

// The values of a non-contact probe in the order the readers, the tab files and
// the probe models take them, with their keyword-file and tab-file names.
struct sNonContactValueName {
    const char* keyword;
    const char* tabKey;
    float sNonContactProbeValues::*member;
};
inline constexpr sNonContactValueName kNonContactValueNames[] = {
    {"PLTH", "Dz", &sNonContactProbeValues::Dz},
    {"B1RX", "B1RX", &sNonContactProbeValues::B1RX},
    {"B2RX", "B2RX", &sNonContactProbeValues::B2RX},
    {"B1MX", "B1MX", &sNonContactProbeValues::B1MX},
    {"B2MX", "B2MX", &sNonContactProbeValues::B2MX},
    {"B1MY", "B1MY", &sNonContactProbeValues::B1MY},
    {"B2MY", "B2MY", &sNonContactProbeValues::B2MY},
    {"B1MZ", "B1MZ", &sNonContactProbeValues::B1MZ},
    {"B2MZ", "B2MZ", &sNonContactProbeValues::B2MZ},
    {"B1RY", "B1RY", &sNonContactProbeValues::B1RY},
    {"B2RY", "B2RY", &sNonContactProbeValues::B2RY},
    {"B1RZ", "B1RZ", &sNonContactProbeValues::B1RZ},
    {"B2RZ", "B2RZ", &sNonContactProbeValues::B2RZ},
    {"BMDR", "BDiameter", &sNonContactProbeValues::BDiameter},
};

// The one-wire memory of a probe: 16 pages of 32 bytes.
inline constexpr std::size_t kTaveroProbeMemoryBytes = 512;
using TaveroProbeMemory = std::array<uint8_t, kTaveroProbeMemoryBytes>;

// What the Tavero mover reads of a probe specs record (request 5006).
struct sProbeSpecsUpdate {
    int32_t nOperation = 0;  // 1 update, 2 delete, 3 restore, 4 suspend and 5 resume one-wire polling
    double dDiameter = 0;
    double dLength = 0;
    uint64_t qwProbeId = 0;
    std::string strName;  // read within its field, with or without a terminator

    // `record` holds at least the 572 bytes of the record.
    static sProbeSpecsUpdate FromRecord(std::span<const std::byte> record);
};
