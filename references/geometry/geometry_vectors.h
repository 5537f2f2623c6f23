#pragma once
// Operations on single points and direction vectors. None of them allocates,
// keeps state or fails other than through its result; an output may be the same
// object as an input.

#include <algorithm>
#include <cmath>

#include "references/geometry/geometry_types.h"

// The Euclidean distance.
inline double GeoDistance(const sGeoPoint& a, const sGeoPoint& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
// d = |b - a| and u = (b - a) / d; when d is 0, u is the zero vector. Returns d.
inline double GeoDistanceAndUnit(const sGeoPoint& a, const sGeoPoint& b, sGeoPoint& u)
{
    const sGeoPoint d = {b.x - a.x, b.y - a.y, b.z - a.z};
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    u = length == 0.0 ? sGeoPoint{} : sGeoPoint{d.x / length, d.y / length, d.z / length};
    return length;
}
// The unit vector from a to b; 1, or 0 with u zero when the points coincide.
int GeoUnitDirection(const sGeoPoint& a, const sGeoPoint& b, sGeoPoint& u);
// m = (a + b) / 2, each coordinate as the sum times 0.5.
void GeoMidpoint(const sGeoPoint& a, const sGeoPoint& b, sGeoPoint& m);
// out = p + s·v; a copy of p when s is exactly 0.
inline void GeoOffset(const sGeoPoint& p, sGeoPoint& out, const sGeoPoint& v, double s)
{
    out = s == 0.0 ? p : sGeoPoint{p.x + s * v.x, p.y + s * v.y, p.z + s * v.z};
}
// The dot product clamped to [-1, 1]: meant for unit vectors, whose product
// rounding may carry just outside that range.
inline double GeoDot(const sGeoPoint& a, const sGeoPoint& b)
{
    return std::clamp(a.x * b.x + a.y * b.y + a.z * b.z, -1.0, 1.0);
}
// acos of GeoDot.
double GeoAngle(const sGeoPoint& a, const sGeoPoint& b);
// out = (a × b) / |a × b| and 1; when the product is zero (parallel vectors),
// out is a copy of a and the result is 0.
int GeoCross(const sGeoPoint& a, const sGeoPoint& b, sGeoPoint& out);
// Divides v by its length; 0 and v unchanged when the length is 0.
int GeoNormalize(sGeoPoint& v);
void GeoNegate(sGeoPoint& v);
// Negates v when GeoDot(v, ref) is below 0.
void GeoOrientAlong(sGeoPoint& v, const sGeoPoint& ref);
void GeoZero(sGeoPoint& p);
// code 0: (1, 0, 0); 1: (0, 1, 0); 2: (0, 0, 1); -1: (0, 0, 0); any other code
// leaves v unchanged.
void GeoAxisVector(sGeoPoint& v, int code);
// True when all three coordinates equal kGeoNullCoordinate exactly.
bool GeoIsNull(const sGeoPoint& p);
void GeoSwapPoints(sGeoPoint& a, sGeoPoint& b);
void GeoSwapRecords(sGeoAxis& a, sGeoAxis& b);
// True when the three coordinates are finite numbers.
inline bool GeoIsFinite(const sGeoPoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
