#pragma once
// Least-squares fits of circles and spheres (distances to the centre against the
// radius), by moving the centre until the mean of the points' radial misfits no
// longer moves it. A circle's centre moves like a sphere's; its normal comes
// from the seed and is not refined by the passes.

#include <span>

#include "references/fits/fit_statistics.h"
#include "references/geometry/geometry_types.h"

enum eGeoShapeKind : int {
    kGeoSphere = 3,
    kGeoCircle = 4,
};

// Results of GeoSeedCircleOrSphere besides 1 (seeded) and 0 (too few points).
inline constexpr int kGeoSeedDegenerate = -1;

// Fits a circle (kind 4, at least 3 points) or a sphere (any other kind, at
// least 4 points). With seed on, the shape is first seeded from three (a sphere:
// four) spread points, a circle of more than three points is then carried onto
// the least-squares plane of all of them, and the normal is turned to agree
// with the incoming normal; with seed off, the incoming centre and normal are
// the start. On success (1):
// shape.point = centre, shape.radius = radius, shape.value = 0, statistics (when
// given) from |distance to the centre - radius|.
// Failure (0), with nothing written: too few points, non-finite coordinates, a
// degenerate seed (coincident or collinear seed points; for a sphere, points all
// in one plane), or a centre that does not settle within `tolerance` (length).
int GeoFitCircleOrSphere(int kind, std::span<const sGeoPoint> points, sGeoShape& shape, bool seed,
                         double tolerance, sBestFitStatistics* statistics);

// The seed of a circle or sphere: centre, normal and radius from three spread
// points (a circle of exactly three points: those three in order), and for a
// sphere from the point farthest from their plane. Returns 1 when seeded, 0 for
// too few points, kGeoSeedDegenerate when the seed points do not determine the
// shape. shape is written only when the result is 1.
int GeoSeedCircleOrSphere(int kind, std::span<const sGeoPoint> points, sGeoShape& shape);
