#include "references/geometry/geometry_vectors.h"

#include <algorithm>
#include <cmath>
#include <utility>

double GeoDistance(const sGeoPoint& a, const sGeoPoint& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double GeoDistanceAndUnit(const sGeoPoint& a, const sGeoPoint& b, sGeoPoint& u)
{
    const sGeoPoint d = {b.x - a.x, b.y - a.y, b.z - a.z};
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    u = length == 0.0 ? sGeoPoint{} : sGeoPoint{d.x / length, d.y / length, d.z / length};
    return length;
}

int GeoUnitDirection(const sGeoPoint& a, const sGeoPoint& b, sGeoPoint& u)
{
    return GeoDistanceAndUnit(a, b, u) == 0.0 ? 0 : 1;
}

void GeoMidpoint(const sGeoPoint& a, const sGeoPoint& b, sGeoPoint& m)
{
    m = {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5};
}

void GeoOffset(const sGeoPoint& p, sGeoPoint& out, const sGeoPoint& v, double s)
{
    out = s == 0.0 ? p : sGeoPoint{p.x + s * v.x, p.y + s * v.y, p.z + s * v.z};
}

double GeoDot(const sGeoPoint& a, const sGeoPoint& b)
{
    return std::clamp(a.x * b.x + a.y * b.y + a.z * b.z, -1.0, 1.0);
}

double GeoAngle(const sGeoPoint& a, const sGeoPoint& b)
{
    return std::acos(GeoDot(a, b));
}

int GeoCross(const sGeoPoint& a, const sGeoPoint& b, sGeoPoint& out)
{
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

bool GeoIsFinite(const sGeoPoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
