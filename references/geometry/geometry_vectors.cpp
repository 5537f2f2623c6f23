/*
 * Supplies the basic vector operations that the line, point-set and transform code builds on.
 * Degenerate input is reported by a return of 0 instead of a division by zero, so callers test the
 * result where a direction is required. Zero and null tests are exact comparisons without a
 * tolerance.
 */
#include "references/geometry/geometry_vectors.h"

#include <algorithm>
#include <cmath>
#include <utility>

int GeoUnitDirection(const sGeoPoint& a, const sGeoPoint& b, sGeoPoint& u)
{
    return GeoDistanceAndUnit(a, b, u) == 0.0 ? 0 : 1;
}

void GeoMidpoint(const sGeoPoint& a, const sGeoPoint& b, sGeoPoint& m)
{
    m = {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5};
}

// Both vectors must have unit length, as the dot product is taken as the cosine; the result lies
// between 0 and pi.
double GeoAngle(const sGeoPoint& a, const sGeoPoint& b)
{
    return std::acos(GeoDot(a, b));
}

int GeoCross(const sGeoPoint& a, const sGeoPoint& b, sGeoPoint& out)
{
    // Built in a local because out may be a or b.
    sGeoPoint c = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    if (GeoNormalize(c) == 0) {
        out = a;
        return 0;
    }
    out = c;
    return 1;
}

int GeoNormalize(sGeoPoint& v)
{
    const double squared = v.x * v.x + v.y * v.y + v.z * v.z;
    // Components so small that their squares underflow to 0 also count as zero length, and v keeps
    // its content.
    if (squared == 0.0) return 0;
    const double length = std::sqrt(squared);
    if (length == 0.0) return 0;
    v = {v.x / length, v.y / length, v.z / length};
    return 1;
}

void GeoNegate(sGeoPoint& v)
{
    v = {-v.x, -v.y, -v.z};
}

void GeoOrientAlong(sGeoPoint& v, const sGeoPoint& ref)
{
    // A vector perpendicular to ref keeps its direction.
    if (GeoDot(v, ref) < 0.0) GeoNegate(v);
}

void GeoZero(sGeoPoint& p)
{
    p = {};
}

void GeoAxisVector(sGeoPoint& v, int code)
{
    switch (code) {
        case 0:
            v = {1.0, 0.0, 0.0};
            break;
        case 1:
            v = {0.0, 1.0, 0.0};
            break;
        case 2:
            v = {0.0, 0.0, 1.0};
            break;
        case -1:
            v = {};
            break;
        default:
            break;
    }
}

bool GeoIsNull(const sGeoPoint& p)
{
    // All three coordinates must match exactly, so the marker has to be assigned and not computed.
    return p.x == kGeoNullCoordinate && p.y == kGeoNullCoordinate && p.z == kGeoNullCoordinate;
}

void GeoSwapPoints(sGeoPoint& a, sGeoPoint& b)
{
    std::swap(a, b);
}

void GeoSwapRecords(sGeoAxis& a, sGeoAxis& b)
{
    std::swap(a, b);
}
