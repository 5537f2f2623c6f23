/*
 * Splits, looks up and checks profile names by their prefix. Lookup works on built-in names alone;
 * a custom name falls back to the Default index.
 */
#include "scanners/settings/profile_names.h"

#include <array>

namespace {

// The position is the index, so the order must match eBuiltInProfile.
constexpr std::array<std::string_view, 6> kBuiltInNames = {"Default", "CalibrationPlane", "CalibrationSphere",
                                                           "Surface", "Feature",          "Edge"};

}  // namespace

void SplitProfileName(std::string_view name, std::string& bareName, bool& bCustom)
{
    // One prefix is removed at most: "Custom.BuiltIn.Edge" becomes the custom profile
    // "BuiltIn.Edge".
    bCustom = name.starts_with(kCustomPrefix);
    if (bCustom)
        name.remove_prefix(kCustomPrefix.size());
    else if (name.starts_with(kBuiltInPrefix))
        name.remove_prefix(kBuiltInPrefix.size());
    bareName = name;
}

int32_t GetBuiltInProfileIndex(std::string_view name)
{
    if (!name.starts_with(kBuiltInPrefix)) return BUILTIN_PROFILE_DEFAULT;
    name.remove_prefix(kBuiltInPrefix.size());
    for (std::size_t i = 0; i < kBuiltInNames.size(); ++i)
        if (name == kBuiltInNames[i]) return static_cast<int32_t>(i);
    // An unknown name gives the same 0 as "BuiltIn.Default", so callers can't tell them apart.
    return BUILTIN_PROFILE_DEFAULT;
}

std::string GetBuiltInProfileName(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(kBuiltInNames.size())) return {};
    return std::string(kBuiltInPrefix) + std::string(kBuiltInNames[static_cast<std::size_t>(index)]);
}

bool IsNotCalibrationProfile(std::string_view name)
{
    if (name.empty()) return false;
    // "Custom.CalibrationPlane" gets index 0 and so doesn't count as a calibration profile.
    const int32_t index = GetBuiltInProfileIndex(name);
    return index != BUILTIN_PROFILE_CALIBRATION_PLANE && index != BUILTIN_PROFILE_CALIBRATION_SPHERE;
}

bool IsSafeProfileName(std::string_view name)
{
    if (name.starts_with(kBuiltInPrefix))
        name.remove_prefix(kBuiltInPrefix.size());
    else if (name.starts_with(kCustomPrefix))
        name.remove_prefix(kCustomPrefix.size());
    else
        return false;
    if (name.empty() || name.find("..") != std::string_view::npos) return false;
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up would be negative and be refused as control
        // characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}
