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
// the outline's extreme along its first axis); then at least ten cycles fit the
// end arcs, the sides between them and sort the points anew, more while the
// arc centres still move by more than 1e-5.
// Failure (0), with nothing written: non-finite coordinates, points that span no
// plane, fewer than three points more than 0.01 apart at either end, an end that
// holds fewer than three points, an end arc or side that cannot be fitted, or end
// arcs whose centres still move by more than 1e-5 after a hundred cycles (points
// with no slot axis, such as a circle).
int GeoFitRoundSlot(std::span<const sGeoPoint> points, sGeoAxis& axis, sGeoShape& form);
