#pragma once
// The scatter of points about an origin: the sums of the products of their
// offsets, so that the sum over the points of (q · a)(q · b), q = p - origin, is
// one small product instead of a pass over the points.

#include <span>

#include "references/geometry/geometry_types.h"

struct sPointScatter {
    double xx = 0.0, xy = 0.0, xz = 0.0, yy = 0.0, yz = 0.0, zz = 0.0;

    // Sum over the points of (q · a)(q · b).
    double Form(const sGeoPoint& a, const sGeoPoint& b) const
    {
        return a.x * (xx * b.x + xy * b.y + xz * b.z) + a.y * (xy * b.x + yy * b.y + yz * b.z) +
               a.z * (xz * b.x + yz * b.y + zz * b.z);
    }
};

inline sPointScatter GeoScatter(std::span<const sGeoPoint> points, const sGeoPoint& origin)
{
    sPointScatter s;
    for (const sGeoPoint& p : points) {
        const double x = p.x - origin.x;
        const double y = p.y - origin.y;
        const double z = p.z - origin.z;
        s.xx += x * x;
        s.xy += x * y;
        s.xz += x * z;
        s.yy += y * y;
        s.yz += y * z;
        s.zz += z * z;
    }
    return s;
}
