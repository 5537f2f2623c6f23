#pragma once
// Least-squares fit of a plane to points (orthogonal distances), by turning a
// frame about the centroid until the points show no slope of their height
// against the two in-plane axes.

#include <span>

#include "references/fits/fit_statistics.h"
#include "references/geometry/geometry_types.h"

// Fits a plane to the points. On success (1): plane.vector = the unit normal,
// plane.point = the centroid; with statistics, plane.value = the largest distance
// from the centroid to a point's projection and the statistics hold the
// distances of the points to the plane; without, plane.value = 100. Three points
// give the plane through them (GeoPlaneFromThree).
// Failure (0), with nothing written: fewer than 3 points, non-finite coordinates,
// points that do not span a plane (all coincident or all on one line), or a
// normal that does not settle within `tolerance` (radians) in 100 iterations.
int GeoFitPlane(std::span<const sGeoPoint> points, sGeoAxis& plane, double tolerance,
                sBestFitStatistics* statistics);

// The plane through three points: point = their centroid, vector = the unit
// normal of (p1 - p0) × (p2 - p1), value = the distance from the centroid to the
// farthest of them; statistics, when given, are zero. Failure (0), with nothing
// written: two consecutive points coincide or the three lie on one line.
int GeoPlaneFromThree(const sGeoPoint& p0, const sGeoPoint& p1, const sGeoPoint& p2, sGeoAxis& plane,
                      sBestFitStatistics* statistics);
