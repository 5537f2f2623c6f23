// Profile names: prefixes, built-in indices, calibration profiles and which names
// may become file names.
#include "scanners/settings/profile_names.h"

#include <gtest/gtest.h>

namespace {

// The prefix counts only at the start of a name: "My.Custom.Wheel" contains "Custom." but comes
// back whole and not custom. "Custom." alone is still custom, with an empty bare name.
TEST(ProfileNamesTest, SplitTestsThePrefixNotAnyOccurrence)
{
    const struct {
        const char* name;
        const char* bare;
        bool custom;
    } cases[] = {
        {"Custom.Wheel", "Wheel", true},
        {"BuiltIn.Surface", "Surface", false},
        {"Wheel", "Wheel", false},
        {"My.Custom.Wheel", "My.Custom.Wheel", false},
        {"Old.BuiltIn.Edge", "Old.BuiltIn.Edge", false},
        {"Custom.", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bare;
        // Starts as the opposite of the expected answer, so a call that leaves the flag unset
        // fails.
        bool custom = !c.custom;
        SplitProfileName(c.name, bare, custom);
        EXPECT_EQ(bare, c.bare);
        EXPECT_EQ(custom, c.custom);
    }
}

TEST(ProfileNamesTest, BuiltInIndexAndName)
{
    const char* names[] = {"BuiltIn.Default", "BuiltIn.CalibrationPlane", "BuiltIn.CalibrationSphere",
                           "BuiltIn.Surface", "BuiltIn.Feature",          "BuiltIn.Edge"};
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(GetBuiltInProfileIndex(names[i]), i);
        EXPECT_EQ(GetBuiltInProfileName(i), names[i]);
    }
    // A name that matches nothing gives 0, the index of BuiltIn.Default, so 0 alone doesn't prove
    // a match. Case matters: "BuiltIn.edge" gives 0, not 5.
    EXPECT_EQ(GetBuiltInProfileIndex("Custom.Edge"), 0);
    EXPECT_EQ(GetBuiltInProfileIndex("BuiltIn.edge"), 0);
    EXPECT_EQ(GetBuiltInProfileName(6), "");
    EXPECT_EQ(GetBuiltInProfileName(-1), "");
}

// The answer is negative: false means a calibration profile. The empty name counts as one too,
// while "Custom.CalibrationPlane" does not, because the prefix is part of the comparison.
TEST(ProfileNamesTest, CalibrationProfiles)
{
    const struct {
        const char* name;
        bool notCalibration;
    } cases[] = {
        {"BuiltIn.CalibrationPlane", false},
        {"BuiltIn.CalibrationSphere", false},
        {"", false},
        {"Custom.CalibrationPlane", true},
        {"BuiltIn.Surface", true},
        {"BuiltIn.Default", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsNotCalibrationProfile(c.name), c.notCalibration) << c.name;
}

// Dots inside the bare name are fine, as in "Custom.a.b", but "Custom..." leaves "..", which is
// refused. Separators of either kind, control characters and an empty bare name are refused as
// well.
TEST(ProfileNamesTest, OnlyPrefixedNamesWithoutPathPartsMayBecomeFileNames)
{
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"BuiltIn.Surface", true},
        {"Custom.Wheel rim 2", true},
        {"Custom.Customized", true},
        {"Custom.a.b", true},
        {"Wheel", false},
        {"Custom.", false},
        {"BuiltIn.", false},
        {"Custom../x", false},
        {"Custom...", false},
        {"Custom.a/b", false},
        {"Custom.a\\b", false},
        {"Custom.\x01", false},
        {"Custom.a\tb", false},
        {"Custom.\x7F", false},
        {"/etc/passwd", false},
        {"custom.Wheel", false},
        {"x.Custom.Wheel", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSafeProfileName(c.name), c.safe) << c.name;
}

}  // namespace
