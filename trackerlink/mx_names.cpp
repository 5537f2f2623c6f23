/*
 * Turns step and profile numbers into display text and lists the profiles a probe kind permits.
 * Both name lookups go through one bounds-checked helper in which the number itself is the table
 * index, so the table order must follow the numbering. The profile lists are static arrays, so the
 * spans handed out stay valid.
 */
#include "trackerlink/mx_names.h"

#include <array>

namespace {

constexpr std::array<const char*, 8> kStepNames{
    "Unknown",    "Error",          "Ready",         "Initializing...",
    "Waiting...", "Configuring...", "Probe changed", "Exit thread",
};

constexpr std::array<const char*, 8> kProfileNames{
    "Unknown",
    "Reflector stationary",
    "Reflector continuous time",
    "K-Wand stationary",
    "K-Wand continuous time",
    "K-Mast stationary",
    "K-Mast continuous time",
    "K-Mast continuous time scanning",
};

constexpr std::array<int32_t, 2> kReflectorProfiles{1, 2};
constexpr std::array<int32_t, 2> kWandProfiles{3, 4};
constexpr std::array<int32_t, 3> kMastProfiles{5, 6, 7};

// Index -1 or 8 gives an empty string. Each table slot needs a text, because std::string cannot be
// built from the null pointer a left-out entry would hold.
std::string NameAt(std::span<const char* const> names, int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= names.size()) return {};
    return names[static_cast<std::size_t>(index)];
}

}  // namespace

std::string MXStepName(int32_t step)
{
    return NameAt(kStepNames, step);
}

std::string MXMeasurementProfileName(int32_t profile)
{
    return NameAt(kProfileNames, profile);
}

std::span<const int32_t> MXAllowedProfiles(int32_t probeKind)
{
    switch (probeKind) {
        case MX_PROBE_REFLECTOR:
            return kReflectorProfiles;
        case MX_PROBE_WAND:
            return kWandProfiles;
        case MX_PROBE_MAST:
        case MX_PROBE_MAST_5:
            return kMastProfiles;
        default:
            return {};
    }
}
