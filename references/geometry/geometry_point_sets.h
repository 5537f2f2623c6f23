#pragma once
// Operations on arrays of points and of axis records. Flag arrays hold one int per
// point and mark points already chosen: GeoNearestUnused considers only points
// flagged -2, GeoFarthestUnflagged points not flagged 1; both flag their choice 1.
// A flag array shorter than its point array is refused.

#include <span>

#include "references/geometry/geometry_types.h"
#include "references/geometry/geometry_vectors.h"

// out = the mean of the points; (0, 0, 0) for no point.
void GeoCentroid(std::span<const sGeoPoint> points, sGeoPoint& out);
// True when every point's coordinates are finite numbers.
inline bool GeoAllFinite(std::span<const sGeoPoint> points)
{
    for (const sGeoPoint& p : points)
        if (!GeoIsFinite(p)) return false;
    return true;
}
// The index of the point farthest from q, copied to out; the first of equal
// distances wins, so index 0 when every distance is 0. -1 and out untouched for
// no point.
int GeoFarthest(std::span<const sGeoPoint> points, const sGeoPoint& q, sGeoPoint& out);
// GeoFarthest among the points whose flag is not 1 (index 0 when none of them is
// farther than 0); the chosen point's flag becomes 1. -1 and nothing written for
// no point or a short flag array.
int GeoFarthestUnflagged(std::span<const sGeoPoint> points, std::span<int> flags, const sGeoPoint& q,
                         sGeoPoint& out);
// The index of the point nearest to q among the points flagged -2 (all points
// when flags is empty), copied to out, its flag set to 1. -1 and nothing written
// when no point qualifies or the flag array is short.
int GeoNearestUnused(std::span<const sGeoPoint> points, std::span<int> flags, const sGeoPoint& q,
                     sGeoPoint& out);
// Removes point i by moving the later points down one place and returns the new
// count; an index outside the array removes nothing and returns the old count.
int GeoRemoveAt(std::span<sGeoPoint> points, int i);
// out.point = the mean point, out.vector = the normalised mean vector, out.value =
// the mean of the values that are not kGeoNullCoordinate (0 when none is).
// Returns 1, or 0 with out untouched for no record.
int GeoMeanOfRecords(std::span<const sGeoAxis> records, sGeoAxis& out);
// Copies the point member of each record into dst; 0 and nothing copied when dst
// is shorter than records, else 1.
int GeoExtractPoints(std::span<sGeoPoint> dst, std::span<const sGeoAxis> records);
