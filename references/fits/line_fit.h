#pragma once
// Least-squares fit of a line to points (orthogonal distances), by turning a
// frame about the centroid until the points show no slope against its axis 0.

#include <span>

#include "references/fits/fit_statistics.h"
#include "references/geometry/geometry_types.h"

// Fits a line to the points. On success (1): line.vector = the unit direction
// (oriented from the first point's side towards the centroid), line.point = the
// mid point of the measured extent, line.value = its length; every point is
// replaced by its projection onto the line; statistics, when given, hold the
// distances of the points to the line. Two points give their segment.
// Failure (0), with nothing written: fewer than 2 points, points that do not
// span a length, non-finite coordinates, or a refinement that does not reach
// `tolerance` (radians) within 99 iterations.
int GeoFitLine(std::span<sGeoPoint> points, sGeoAxis& line, double tolerance, sBestFitStatistics* statistics);

// Turns frame about its axes 1 and 2, with its origin at the centroid of the
// points, until the turning angles of an iteration are all within `tolerance`.
// Returns the spread of the points along axis 0 (> 0), or 0 when that takes 100
// iterations.
double GeoRefineLine(std::span<const sGeoPoint> points, sGeoFrame& frame, double tolerance);
