#pragma once
// The seat pattern of a locator, read from the point data of its file (the text
// after its values line):
//  - grid (kind 1): columns x rows seats, column by column, each "x y z"; seat
//    index = column x rows + row; every seat's axis is (0, 0, 1);
//  - space (kind 2): first x second count seats, each "x y z i j k"; seats 3g,
//    3g + 1 and 3g + 2 form group g;
//  - tool (kind 4): as space, and before the first seat of each group two words,
//    the second of which names the group's tool;
//  - part (kind 8): first count features, each a name line, a line with the point
//    count (1 to 16) and a value, then that many lines "x y z".
// Words are separated by blanks, tabs and line ends; "//" starts a comment that
// runs to the end of its line.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "references/geometry/geometry_types.h"

// Counts from a file are checked against these before anything is allocated.
inline constexpr int32_t kMaxPatternSeats = 100000;
inline constexpr int32_t kMaxPartFeatures = 1000;
inline constexpr int32_t kMaxFeaturePoints = 16;
inline constexpr std::size_t kMaxToolNameChars = 256;
inline constexpr std::size_t kMaxFeatureNameChars = 255;

struct sPartFeature {
    std::string name;
    double value = 0.0;
    std::vector<sGeoPoint> points;
    // The distance of every pair i < j, in the order (0,1), (0,2) ... (1,2) ...
    std::vector<double> pairDistances;
};

struct sSeatPattern {
    std::vector<sGeoPoint> points;       // seat centres
    std::vector<sGeoAxis> seats;         // axis, centre, value 0
    std::vector<std::string> toolNames;  // tool locators: one per group (ANSI)
    std::vector<sPartFeature> features;  // part locators
};

// A seat whose z coordinate is exactly -1 is missing: no triangle uses it.
inline bool IsMissingSeat(const sGeoPoint& seat)
{
    return seat.z == -1.0;
}

// Loads the pattern of `kind` from `pointData` (ANSI text). Raises "End of stream
// reached" when numbers run out, "Error reading double value" for a word that is
// no number, and a text naming the count for counts out of range. Kinds other
// than 1, 2, 4 and 8 load nothing.
sSeatPattern LoadSeatPattern(int32_t kind, int32_t firstCount, int32_t secondCount,
                             std::string_view pointData);
