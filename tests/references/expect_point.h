#pragma once
// Compares two points coordinate by coordinate within a tolerance.

#include <gtest/gtest.h>

#include "references/geometry/geometry_types.h"

inline void ExpectPoint(const sGeoPoint& actual, const sGeoPoint& expected, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}
