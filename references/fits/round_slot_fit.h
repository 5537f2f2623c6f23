#pragma once
// Fit of a round slot (an obround: two semicircular ends joined by two straight
// sides) to points measured around its outline.

#include <span>

#include "references/geometry/geometry_types.h"

// Fits a round slot. A last point within 0.01 of the first (a closed contour) is
// left out. On success (1): axis.vector = the unit direction from the centre of
// end arc 1 to that of end arc 2, axis.point = their midpoint, axis.value = their
// distance; form.vector = the normal of the slot's plane, form.point = the
// midpoint of the two centres, form.value = 100, form.radius = the mean of the
// two end-arc radii (the half width).
// Each end starts from the points of its whole arc (those within a half width of
// the outline's extreme along its first axis), its circle seeded from them or,
// when that seed is far off, from the arc's first estimate; then at least ten
// cycles fit the end arcs, the sides between them and sort the points anew, more
// while the arc centres still move by more than 1e-5. Once a sorting repeats an
// earlier one (points at the joints of arcs and sides changing group back and
// forth), it is kept and the arcs settle on it.
// Failure (0), with nothing written, only for what is no slot: non-finite
// coordinates, points that span no plane, fewer than three points more than 0.01
// apart at either end, an end that holds fewer than three points, an end arc or
// side that cannot be fitted, end arcs whose centres still move by more than
// 1e-5 after a hundred cycles (points with no slot axis), or fewer than two
// points on either straight side (an outline with no straight sides, such as a
// circle).
int GeoFitRoundSlot(std::span<const sGeoPoint> points, sGeoAxis& axis, sGeoShape& form);
