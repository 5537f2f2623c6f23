#pragma once
// Names of scanner profiles: "BuiltIn." or "Custom." followed by the bare name.
// The built-in profiles by index: 0 Default, 1 CalibrationPlane, 2
// CalibrationSphere, 3 Surface, 4 Feature, 5 Edge; 1 and 2 are the calibration
// profiles.

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kBuiltInPrefix = "BuiltIn.";
inline constexpr std::string_view kCustomPrefix = "Custom.";

enum eBuiltInProfile : int32_t {
    BUILTIN_PROFILE_DEFAULT = 0,
    BUILTIN_PROFILE_CALIBRATION_PLANE = 1,
    BUILTIN_PROFILE_CALIBRATION_SPHERE = 2,
    BUILTIN_PROFILE_SURFACE = 3,
    BUILTIN_PROFILE_FEATURE = 4,
    BUILTIN_PROFILE_EDGE = 5,
};

// The bare name and whether the profile is a user's: the prefix is taken off
// only when the name starts with it.
void SplitProfileName(std::string_view name, std::string& bareName, bool& bCustom);
// The index of "BuiltIn." followed by one of the six names; 0 for any other name.
int32_t GetBuiltInProfileIndex(std::string_view name);
// "BuiltIn." followed by the name of the index; empty for another index.
std::string GetBuiltInProfileName(int32_t index);
// False for an empty name and for the two built-in calibration profiles.
bool IsNotCalibrationProfile(std::string_view name);
// Whether a profile name may become a file name: "BuiltIn." or "Custom."
// followed by a non-empty name without "/", "\", ".." or control characters.
bool IsSafeProfileName(std::string_view name);
