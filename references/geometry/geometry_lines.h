#pragma once
// Points against lines and planes, segments and the closest approach of two
// lines. A line is a point q and a unit direction d, a plane a point q and a unit
// normal n. Optional outputs (pointers) are written only when given.

#include "references/geometry/geometry_types.h"
#include "references/geometry/geometry_vectors.h"

// The distance from p to the line; foot = the foot of the perpendicular, u = the
// unit vector from p to the foot (zero when p lies on the line). When p is q
// itself, foot = q, u = d and the result is 0.
inline double GeoPointToLine(const sGeoPoint& p, const sGeoPoint& q, const sGeoPoint& d, sGeoPoint* foot,
                             sGeoPoint* u)
{
    sGeoPoint w;
    const double e = GeoDistanceAndUnit(p, q, w);
    if (e == 0.0) {
        if (foot) *foot = q;
        if (u) *u = d;
        return 0.0;
    }
    // q moved back along d by the component of (q - p) along d.
    sGeoPoint f;
    GeoOffset(q, f, d, -e * GeoDot(d, w));
    sGeoPoint unit;
    const double distance = GeoDistanceAndUnit(p, f, unit);
    if (foot) *foot = f;
    if (u) *u = unit;
    return distance;
}
// The distance from p to the plane; foot and u as for a line. A point below the
// plane (opposite to n) gets u = n, a point above u = -n. When p is q itself,
// foot = p, u = n and the result is 0.
inline double GeoPointToPlane(const sGeoPoint& p, const sGeoPoint& q, const sGeoPoint& n, sGeoPoint* foot,
                              sGeoPoint* u)
{
    sGeoPoint w;
    const double e = GeoDistanceAndUnit(p, q, w);
    if (e == 0.0) {
        if (foot) *foot = p;
        if (u) *u = n;
        return 0.0;
    }
    sGeoPoint f;
    GeoOffset(p, f, n, e * GeoDot(n, w));
    sGeoPoint unit;
    const double distance = GeoDistanceAndUnit(p, f, unit);
    if (foot) *foot = f;
    if (u) *u = unit;
    return distance;
}
// out = the foot of p on the line of an axis record (out may be p).
void GeoProjectOntoLine(const sGeoPoint& p, const sGeoAxis& line, sGeoPoint& out);
// axis.point = the midpoint, axis.vector = the unit vector from a to b, axis.value
// = the length; returns the length.
double GeoSegment(const sGeoPoint& a, const sGeoPoint& b, sGeoAxis& axis);
// The closest approach of two lines (vector = direction, point). out.point = the
// midpoint of the mutually closest points, out.value = their distance, out.vector
// = the normalised cross product of the directions, or, when keepNormal is 0, the
// unit vector from line A's closest point to line B's. Returns 1, or 0 for
// parallel lines (out.point = the midpoint of the two line points, out.vector =
// line A's direction, out.value = 0).
int GeoClosestApproach(int keepNormal, sGeoAxis lineA, sGeoAxis lineB, sGeoAxis& out);
