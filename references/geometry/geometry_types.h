#pragma once
// The value types of the geometry library: points and directions, coordinate
// frames, rigid transforms with per-axis scale, axis records (lines, planes,
// measured records) and shape records (circles, spheres, slots). All lengths are
// in the caller's unit, all angles in radians.

// A point or a direction vector.
struct sGeoPoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// The coordinate that marks "no point": a point whose three coordinates all equal
// it is the null point.
inline constexpr double kGeoNullCoordinate = -987654321.123456;
inline constexpr sGeoPoint kGeoNullPoint = {kGeoNullCoordinate, kGeoNullCoordinate, kGeoNullCoordinate};

// A coordinate frame. The axes are unit vectors, the rows of a rotation: the
// frame coordinates of a point p are the dot products of (p - origin) with them.
struct sGeoFrame {
    sGeoPoint axes[3];
    sGeoPoint origin;
};

// A rigid transform with per-axis scale: x maps to y = R·(x - T) + O, component i
// of R·v being the dot product of row i with v. S holds the scale factors of x,
// y and z, used by the scaling modes of GeoTransformPoints.
struct sGeoTransform {
    sGeoPoint T;
    sGeoPoint R[3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    sGeoPoint O;
    double S[3] = {1.0, 1.0, 1.0};
};

// A line (vector = direction), a plane (vector = normal) or a measured record.
// point is a point of the line or plane (a segment's mid point, a centre); value
// the length of a segment, the extent of a plane or a measured value.
struct sGeoAxis {
    sGeoPoint vector;
    sGeoPoint point;
    double value = 0.0;
};

// The record of the plane, circle, sphere and round-slot fits: an axis record
// followed by a radius, so that a plane or line operation can fill its first part.
struct sGeoShape : sGeoAxis {
    double radius = 0.0;
};
