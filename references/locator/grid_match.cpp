// The grid locator's match: three rests against the triangles of neighbouring
// seats around every inner cell of the grid.

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/win32_error.h"
#include "references/components/vaq.h"
#include "references/fits/point_set_best_fit.h"
#include "references/geometry/geometry_transforms.h"
#include "references/geometry/geometry_vectors.h"
#include "references/locator/locator_errors.h"

namespace {

struct sOffset {
    int column;
    int row;
};
using Triangle = std::array<sOffset, 3>;

// Oriented triangles of seats around an inner cell; sides run from the first
// corner to the second, the second to the third, the third to the first.
constexpr std::array<Triangle, 52> kNeighbourhood = {{
    {{{0, -1}, {-1, 0}, {-1, -1}}}, {{{0, 0}, {-1, -1}, {0, -1}}}, {{{-1, 0}, {0, -1}, {0, 0}}},
    {{{-1, -1}, {0, 0}, {-1, 0}}},  {{{1, -1}, {0, 0}, {0, -1}}},  {{{1, 0}, {0, -1}, {1, -1}}},
    {{{0, 0}, {1, -1}, {1, 0}}},    {{{0, -1}, {1, 0}, {0, 0}}},   {{{1, 0}, {0, 1}, {0, 0}}},
    {{{1, 1}, {0, 0}, {1, 0}}},     {{{0, 1}, {1, 0}, {1, 1}}},    {{{0, 0}, {1, 1}, {0, 1}}},
    {{{0, 0}, {-1, 1}, {-1, 0}}},   {{{0, 1}, {-1, 0}, {0, 0}}},   {{{-1, 1}, {0, 0}, {0, 1}}},
    {{{-1, 0}, {0, 1}, {-1, 1}}},   {{{1, 0}, {-1, 0}, {0, -1}}},  {{{-1, 0}, {1, 0}, {0, 1}}},
    {{{-1, 0}, {-1, -1}, {1, 0}}},  {{{1, -1}, {1, 0}, {-1, 0}}},  {{{1, 0}, {1, 1}, {-1, 0}}},
    {{{-1, 1}, {-1, 0}, {1, 0}}},   {{{0, -1}, {0, 1}, {-1, 0}}},  {{{0, 1}, {0, -1}, {1, 0}}},
    {{{-1, -1}, {0, -1}, {0, 1}}},  {{{0, 1}, {-1, 1}, {0, -1}}},  {{{0, -1}, {1, -1}, {0, 1}}},
    {{{1, 1}, {0, 1}, {0, -1}}},    {{{-1, 1}, {-1, -1}, {1, 0}}}, {{{-1, 1}, {-1, -1}, {0, 0}}},
    {{{1, -1}, {-1, 1}, {-1, -1}}}, {{{-1, -1}, {1, 1}, {-1, 1}}}, {{{-1, -1}, {0, -1}, {-1, 1}}},
    {{{0, 1}, {-1, 1}, {-1, -1}}},  {{{1, -1}, {1, 1}, {-1, 0}}},  {{{1, -1}, {1, 1}, {0, 0}}},
    {{{1, 1}, {-1, -1}, {1, -1}}},  {{{-1, 1}, {1, -1}, {1, 1}}},  {{{0, -1}, {1, -1}, {1, 1}}},
    {{{1, 1}, {0, 1}, {1, -1}}},    {{{-1, -1}, {1, -1}, {0, 1}}}, {{{-1, -1}, {1, -1}, {0, 0}}},
    {{{-1, 0}, {-1, -1}, {1, -1}}}, {{{1, -1}, {1, 0}, {-1, -1}}}, {{{1, 1}, {-1, 1}, {0, -1}}},
    {{{1, 1}, {-1, 1}, {0, 0}}},    {{{-1, 1}, {-1, 0}, {1, 1}}},  {{{1, 0}, {1, 1}, {-1, 1}}},
    {{{-1, 0}, {0, -1}, {1, 1}}},   {{{0, -1}, {1, 0}, {-1, 1}}},  {{{1, 0}, {0, 1}, {-1, -1}}},
    {{{0, 1}, {-1, 0}, {1, -1}}},
}};

using SeatSet = std::array<int32_t, 3>;

SeatSet Sorted(SeatSet seats)
{
    std::sort(seats.begin(), seats.end());
    return seats;
}

// The first candidate (columns outermost, then rows, then table rows) whose sides
// match `sides` within `tolerance` and whose seats are not the set `skip`.
bool FindTriangle(const std::vector<sGeoPoint>& points, int32_t columns, int32_t rows,
                  const double (&sides)[3], double tolerance, const SeatSet* skip, SeatSet& found)
{
    // Leaves out the outer columns and rows, since the offsets reach one cell to each side. With
    // fewer than 3 columns or rows the loops have nothing to visit and the search finds nothing.
    for (int32_t column = 1; column < columns - 1; ++column)
        for (int32_t row = 1; row < rows - 1; ++row)
            for (const Triangle& triangle : kNeighbourhood) {
                SeatSet seats{};
                bool missing = false;
                for (std::size_t corner = 0; corner < 3; ++corner) {
                    // Seats are numbered column by column. With 5 rows, cell column 2, row 3 and
                    // offset {-1, 1} give (2 - 1) * 5 + 3 + 1 = 9, the last seat of column 1.
                    seats[corner] = (column + triangle[corner].column) * rows + row + triangle[corner].row;
                    missing = missing || IsMissingSeat(points[static_cast<std::size_t>(seats[corner])]);
                }
                if (missing) continue;
                bool matches = true;
                // Sides are compared in order, without trying other starting corners or the
                // mirrored triangle, so MatchGrid must fix winding and first corner beforehand.
                for (std::size_t side = 0; side < 3 && matches; ++side) {
                    const double length =
                        GeoDistance(points[static_cast<std::size_t>(seats[side])],
                                    points[static_cast<std::size_t>(seats[(side + 1) % 3])]);
                    matches = std::fabs(length - sides[side]) <= tolerance;
                }
                // One triangle can come up around several cells: offsets {0, 0}, {-1, -1}, {0, -1}
                // at cell (2, 2) and {1, 1}, {0, 0}, {1, 0} at cell (1, 1) name the same seats.
                // Without the set comparison such a repeat would pass for a second match.
                if (!matches || (skip != nullptr && Sorted(seats) == Sorted(*skip))) continue;
                found = seats;
                return true;
            }
    return false;
}

}  // namespace

// Brings the three rests into the winding and starting corner that the table uses, looks up their
// seats, demands that no other set of seats matches, and then fits. m_dBestFit stays at -1 until
// FitRests succeeds.
bool cVAQ::MatchGrid(sLocatorMatch& match)
{
    m_dBestFit = -1.0;
    match = sLocatorMatch{};
    if (m_nPatternKind != REFERENCE_GRID_LOCATOR) {
        platform::SetLastError(GRIDVAQ_NOMINAL_FILE_CORRUPTED);
        return false;
    }
    const double t = m_dTolerance;
    sGeoPoint m[3] = {m_LastRests[0].point, m_LastRests[1].point, m_LastRests[2].point};

    // The triangle runs counter-clockwise seen from +z.
    sGeoPoint u01, u12, normal;
    GeoUnitDirection(m[0], m[1], u01);
    GeoUnitDirection(m[1], m[2], u12);
    GeoCross(u01, u12, normal);
    // A negative z means clockwise, as for corners (0, 0), (0, 1), (1, 0). Swapping the last two
    // gives (0, 0), (1, 0), (0, 1), which runs counter-clockwise, and negating the normal keeps it
    // in step with the new winding.
    if (normal.z < 0.0) {
        GeoSwapPoints(m[1], m[2]);
        GeoNegate(normal);
    }

    // Start at the corner after the shortest side when the two longest sides are
    // nearly equal, else after the longest.
    const double s[3] = {GeoDistance(m[0], m[1]), GeoDistance(m[1], m[2]), GeoDistance(m[2], m[0])};
    const int longest = (s[0] > s[1] && s[0] > s[2]) ? 0 : (s[1] > s[2] ? 1 : 2);
    int middle = 0;
    if (longest == 0)
        middle = s[2] > s[1] ? 2 : 1;
    else if (longest == 1)
        middle = s[0] > s[2] ? 0 : 2;
    else
        middle = s[1] > s[0] ? 1 : 0;
    const int shortest = 3 - longest - middle;
    // The start is the corner where the chosen side begins, so that side becomes e[0]. With t =
    // 0.1, sides 3, 4, 5 start at index 2 and give e = 5, 3, 4; sides 2, 5, 5.1 start at index 0
    // and stay as they are. Measuring noise can swap the rank of two nearly equal long sides, so
    // the longest would be an unsteady start there.
    const int start = std::fabs(s[longest] - s[middle]) < 2.0 * t ? shortest : longest;

    // The rests lie on the ball's centre; the seat pattern holds the centres of a
    // ball of the reference diameter.
    const double lift = (m_dReferenceDiameter - m_dProbeDiameter) / kDiameterDivisor;
    sGeoPoint q[3];
    for (int i = 0; i < 3; ++i) GeoOffset(m[(start + i) % 3], q[i], normal, lift);
    const double e[3] = {GeoDistance(q[0], q[1]), GeoDistance(q[1], q[2]), GeoDistance(q[2], q[0])};

    SeatSet first{};
    if (!FindTriangle(m_Pattern.points, m_nFirstCount, m_nSecondCount, e, t, nullptr, first)) return false;
    SeatSet second{};
    // A second, different set of seats makes the position ambiguous, so the match is refused
    // instead of taking the first.
    if (FindTriangle(m_Pattern.points, m_nFirstCount, m_nSecondCount, e, t, &first, second)) {
        platform::SetLastError(GRIDVAQ_PATTERN_INDETERMINANT);
        return false;
    }
    std::copy(first.begin(), first.end(), m_nMatchedIndices);
    std::copy(first.begin(), first.end(), match.nIndices);
    // The seat in nominal[i] belongs to the rest in q[i]; the fit pairs points by index, so both
    // arrays must keep this order.
    const sGeoPoint nominal[3] = {m_Pattern.points[static_cast<std::size_t>(first[0])],
                                  m_Pattern.points[static_cast<std::size_t>(first[1])],
                                  m_Pattern.points[static_cast<std::size_t>(first[2])]};
    return FitRests(q, nominal, match);
}

// Sets no limit on the deviation itself: it passes on the maximum from m_Statistics after the fit,
// and AfterRest decides whether that is small enough to lock.
bool cVAQ::FitRests(const sGeoPoint (&measured)[3], const sGeoPoint (&nominal)[3], sLocatorMatch& match)
{
    if (BestFit(measured, nominal, match.Transform, kFitTolerance, kBestFitAllFreedoms) != 1) {
        platform::SetLastError(GRIDVAQ_REFERENCE_CORRUPTED);
        return false;
    }
    match.dBestFit = m_Statistics.maximum;
    m_dBestFit = match.dBestFit;
    return true;
}
