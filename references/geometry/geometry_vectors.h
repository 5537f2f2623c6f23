#pragma once
// Operations on single points and direction vectors. None of them allocates,
// keeps state or fails other than through its result; an output may be the same
// object as an input.

#include "references/geometry/geometry_types.h"

// The Euclidean distance.
double GeoDistance(const sGeoPoint& a, const sGeoPoint& b);
// d = |b - a| and u = (b - a) / d; when d is 0, u is the zero vector. Returns d.
double GeoDistanceAndUnit(const sGeoPoint& a, const sGeoPoint& b, sGeoPoint& u);
// The unit vector from a to b; 1, or 0 with u zero when the points coincide.
int GeoUnitDirection(const sGeoPoint& a, const sGeoPoint& b, sGeoPoint& u);
// m = (a + b) / 2, each coordinate as the sum times 0.5.
void GeoMidpoint(const sGeoPoint& a, const sGeoPoint& b, sGeoPoint& m);
// out = p + s·v; a copy of p when s is exactly 0.
void GeoOffset(const sGeoPoint& p, sGeoPoint& out, const sGeoPoint& v, double s);
// The dot product clamped to [-1, 1]: meant for unit vectors, whose product
// rounding may carry just outside that range.
double GeoDot(const sGeoPoint& a, const sGeoPoint& b);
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
bool GeoIsFinite(const sGeoPoint& p);
