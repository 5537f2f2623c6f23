/*
 * Builds line results from projections onto lines and planes, which give a foot, a distance and a
 * unit vector. The closest approach uses the directions' cross product as common perpendicular,
 * then slides each line's point to where the lines cross when seen along it. Directions must have
 * unit length, because dot products with them serve as lengths.
 */
#include "references/geometry/geometry_lines.h"

#include "references/geometry/geometry_vectors.h"

void GeoProjectOntoLine(const sGeoPoint& p, const sGeoAxis& line, sGeoPoint& out)
{
    sGeoPoint foot;
    GeoPointToLine(p, line.point, line.vector, &foot, nullptr);
    out = foot;
}

double GeoSegment(const sGeoPoint& a, const sGeoPoint& b, sGeoAxis& axis)
{
    GeoMidpoint(a, b, axis.point);
    axis.value = GeoDistanceAndUnit(a, b, axis.vector);
    return axis.value;
}

int GeoClosestApproach(int keepNormal, sGeoAxis lineA, sGeoAxis lineB, sGeoAxis& out)
{
    sGeoPoint pa = lineA.point;
    sGeoPoint pb = lineB.point;
    const sGeoPoint& da = lineA.vector;
    const sGeoPoint& db = lineB.vector;

    // Set before the first return, so parallel lines leave with this midpoint and 0; GeoCross has
    // then already copied line A's direction.
    GeoMidpoint(pa, pb, out.point);
    out.value = 0.0;
    if (GeoCross(da, db, out.vector) == 0) return 0;
    if (pa.x == pb.x && pa.y == pb.y && pa.z == pb.z) return 1;

    // Each line is projected onto the plane through the other line's point that
    // is normal to the common perpendicular; a line point then slides along its
    // line onto the other's projection, which is its closest point.
    const sGeoPoint normal = out.vector;
    sGeoPoint footB;
    GeoPointToPlane(pb, pa, normal, &footB, nullptr);
    sGeoPoint ua;
    const double b = GeoPointToLine(pa, footB, db, nullptr, &ua);
    sGeoPoint footA;
    GeoPointToPlane(pa, pb, normal, &footA, nullptr);
    sGeoPoint ub;
    const double c = GeoPointToLine(pb, footA, da, nullptr, &ub);

    // The slide is the sine of the angle between the lines, so distance / sine is the travel along
    // the line: at 45 degrees, b = 2.12 and slideA = 0.707 move pa by 3.
    const double slideA = GeoDot(da, ua);
    const double slideB = GeoDot(db, ub);
    // Almost parallel lines can give a zero sine; perpendicular feet then replace the division.
    if ((b != 0.0 && slideA == 0.0) || (c != 0.0 && slideB == 0.0)) {
        GeoPointToLine(pa, lineB.point, db, &pb, nullptr);
        GeoPointToLine(pb, lineA.point, da, &pa, nullptr);
    } else {
        if (b != 0.0) GeoOffset(pa, pa, da, b / slideA);
        if (c != 0.0) GeoOffset(pb, pb, db, c / slideB);
    }

    sGeoPoint u;
    const double e = GeoDistanceAndUnit(pa, pb, u);
    out.value = e;
    GeoOffset(pa, out.point, u, e * 0.5);
    if (keepNormal == 0) out.vector = u;
    return 1;
}
