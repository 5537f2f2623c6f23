#pragma once
// The five best-fit functions that the shared library kelt_bestfit exports with C
// linkage, so that other programs can load it and fit lines, planes, circles,
// spheres and round slots to their own points. The records below cross that
// boundary: packed, doubles in the machine's little-endian order, every offset
// fixed. Each function returns 1 when the fit succeeded and 0 when it failed;
// they log nothing and raise nothing. On failure the caller's geometry records
// (and, for the line, its points) are left as they were. The statistics record,
// when given, receives its maximum, statistic and index after every call (zeros
// after a failure); its other bytes are never written. The functions keep no
// state and may run on several threads at once.

#include <cstddef>
#include <cstdint>

#include "references/fits/fit_statistics.h"

#pragma pack(push, 1)
// One point: x, y, z.
struct sBestFitPoint {
    double x;
    double y;
    double z;
};

// A fitted line: unit direction, mid point of the measured extent, its length.
struct sBestFitLine {
    double direction[3];
    double midPoint[3];
    double length;
};

// A fitted plane: unit normal, the centroid of the points, the largest distance
// from the centroid to a point's projection onto the plane.
struct sBestFitPlane {
    double normal[3];
    double point[3];
    double extent;
};

// A fitted circle: unit normal (on input, the reference for its sign), centre,
// a value (0 after a circle fit, the plane's extent value for a round slot) and
// the radius (the half width of a round slot).
struct sBestFitCircle {
    double normal[3];
    double centre[3];
    double value;
    double radius;
};

// A fitted sphere: centre and radius.
struct sBestFitSphere {
    double centre[3];
    double radius;
};
#pragma pack(pop)

static_assert(sizeof(sBestFitPoint) == 24);
static_assert(offsetof(sBestFitPoint, y) == 8 && offsetof(sBestFitPoint, z) == 16);
static_assert(sizeof(sBestFitLine) == 56);
static_assert(offsetof(sBestFitLine, midPoint) == 24 && offsetof(sBestFitLine, length) == 48);
static_assert(sizeof(sBestFitPlane) == 56);
static_assert(offsetof(sBestFitPlane, point) == 24 && offsetof(sBestFitPlane, extent) == 48);
static_assert(sizeof(sBestFitCircle) == 64);
static_assert(offsetof(sBestFitCircle, centre) == 24 && offsetof(sBestFitCircle, value) == 48 &&
              offsetof(sBestFitCircle, radius) == 56);
static_assert(sizeof(sBestFitSphere) == 32);
static_assert(offsetof(sBestFitSphere, radius) == 24);

#define KELT_BESTFIT_API extern "C" __attribute__((visibility("default")))

// Line fit (orthogonal least squares, angular tolerance 1e-7). On success every
// point is replaced by its projection onto the line. Two distinct points give
// their segment.
KELT_BESTFIT_API int ZydeBuildBestFitLine(sBestFitPoint* points, int32_t n, sBestFitStatistics* statistics,
                                          sBestFitLine* line);
// Plane fit (orthogonal least squares, angular tolerance 1e-7); the points are
// only read. Three points give the plane through them.
KELT_BESTFIT_API int ZydeBuildBestFitPlane(const sBestFitPoint* points, int32_t n,
                                           sBestFitStatistics* statistics, sBestFitPlane* plane);
// Circle fit (at least 3 points, length tolerance 1e-5). The normal read from
// `circle` decides the sign of the fitted normal; its other fields are not read.
KELT_BESTFIT_API int ZydeBuildBestFitCircle(const sBestFitPoint* points, int32_t n,
                                            sBestFitStatistics* statistics, sBestFitCircle* circle);
// Sphere fit (at least 4 points, length tolerance 1e-5). Nothing read from
// `sphere` affects the result.
KELT_BESTFIT_API int ZydeBuildBestFitSphere(const sBestFitPoint* points, int32_t n,
                                            sBestFitStatistics* statistics, sBestFitSphere* sphere);
// Round-slot fit of points measured around an obround. `axis` receives the axis
// from the centre of end arc 1 to that of end arc 2 (length = their distance);
// `form` the slot's plane normal, its centre, the value 100 and the half width.
// No statistics.
KELT_BESTFIT_API int ZydeBuildBestRoundSlotFromPoints(const sBestFitPoint* points, int32_t n,
                                                      sBestFitLine* axis, sBestFitCircle* form);
