#pragma once
// The rigid transform that carries measured points onto nominal points given in
// the same order, with the residual statistics: the best fit of the references
// (cReference::BestFit runs it with its own frames and statistics).

#include <span>

#include "references/fits/fit_statistics.h"
#include "references/geometry/geometry_types.h"

// Free degrees of freedom of BestFitPointSets: translations along and rotations
// about the axes of the nominal frame.
enum eBestFitFreedom : int {
    kBestFitTranslateX = 1 << 0,
    kBestFitTranslateY = 1 << 1,
    kBestFitTranslateZ = 1 << 2,
    kBestFitRotateX = 1 << 3,
    kBestFitRotateY = 1 << 4,
    kBestFitRotateZ = 1 << 5,
    kBestFitAllFreedoms = 63,
};

// Aligns measured with nominal (same count, at least 3). With all six freedoms,
// a first alignment matches the frames built on three spread points of each set
// (the same indices in both); then frame A (measured side) turns about and moves
// along its axes, as the mask allows, until an iteration turns it by less than
// `tolerance` radians. On success (1): out maps measured coordinates into nominal
// coordinates (scales 1), frameA and frameB hold the final work frames, and
// statistics hold the distances between the carried measured points and the
// nominal ones (their maximum is the best-fit value).
// Failure (0), with nothing written: counts that differ or are below 3,
// non-finite coordinates, three chosen points of either set on one line, or no
// settling within 250 iterations.
int BestFitPointSets(std::span<const sGeoPoint> measured, std::span<const sGeoPoint> nominal,
                     sGeoFrame& frameA, sGeoFrame& frameB, sGeoTransform& out, double tolerance, int mask,
                     sBestFitStatistics& statistics);
