// The space and tool locators' match: three rests against the groups of three
// seats, side by side.

#include <cmath>

#include "platform/win32_error.h"
#include "references/components/vaq.h"
#include "references/geometry/geometry_point_sets.h"
#include "references/geometry/geometry_vectors.h"
#include "references/locator/locator_errors.h"

namespace {

// For each measured side in turn, the first side of the group not yet taken that
// differs from it by at most `tolerance`; true when all three found one. corner[i]
// is the group corner that starts the side found for measured side i.
bool MatchGroupSides(const double (&measured)[3], const sGeoPoint* seats, double tolerance, int (&corner)[3])
{
    const double group[3] = {GeoDistance(seats[0], seats[1]), GeoDistance(seats[1], seats[2]),
                             GeoDistance(seats[2], seats[0])};
    bool taken[3] = {false, false, false};
    for (int i = 0; i < 3; ++i) {
        corner[i] = -1;
        for (int side = 0; side < 3; ++side) {
            if (taken[side] || std::fabs(group[side] - measured[i]) > tolerance) continue;
            taken[side] = true;
            corner[i] = side;
            break;
        }
        if (corner[i] < 0) return false;
    }
    return true;
}

// The first group other than `skip`, without a missing seat, whose sides match.
int FindGroup(const std::vector<sGeoPoint>& seats, const double (&measured)[3], double tolerance, int skip,
              int (&corner)[3])
{
    const int groups = static_cast<int>(seats.size() / 3);
    for (int group = 0; group < groups; ++group) {
        if (group == skip) continue;
        const sGeoPoint* first = &seats[static_cast<std::size_t>(group) * 3];
        if (IsMissingSeat(first[0]) || IsMissingSeat(first[1]) || IsMissingSeat(first[2])) continue;
        if (MatchGroupSides(measured, first, tolerance, corner)) return group;
    }
    return -1;
}

}  // namespace

bool cVAQ::MatchSpaceOrTool(sLocatorMatch& match)
{
    if (m_nPatternKind != REFERENCE_SPACE_LOCATOR && m_nPatternKind != REFERENCE_TOOL_LOCATOR) {
        platform::SetLastError(GRIDVAQ_NOMINAL_FILE_NOT_OPEN);
        return false;
    }
    // The seats hold the centres of a ball of the reference diameter; move them to
    // where the mounted probe's ball rests.
    const double shift = (m_dProbeDiameter - m_dReferenceDiameter) / kDiameterDivisor;
    std::vector<sGeoPoint> seats(m_Pattern.seats.size());
    for (std::size_t i = 0; i < seats.size(); ++i)
        GeoOffset(m_Pattern.seats[i].point, seats[i], m_Pattern.seats[i].vector, shift);
    m_dBestFit = -1.0;
    match = sLocatorMatch{};

    // The rests run the way the seats' axes point.
    sGeoAxis rests[3] = {m_LastRests[0], m_LastRests[1], m_LastRests[2]};
    sGeoAxis meanAxis;
    GeoMeanOfRecords(rests, meanAxis);
    sGeoPoint u01, u12, normal;
    GeoUnitDirection(rests[0].point, rests[1].point, u01);
    GeoUnitDirection(rests[1].point, rests[2].point, u12);
    GeoCross(u01, u12, normal);
    if (GeoDot(normal, meanAxis.vector) < 0.0) GeoSwapRecords(rests[1], rests[2]);
    const double e[3] = {GeoDistance(rests[0].point, rests[1].point),
                         GeoDistance(rests[1].point, rests[2].point),
                         GeoDistance(rests[2].point, rests[0].point)};

    int corner[3] = {0, 0, 0};
    const int group = FindGroup(seats, e, m_dTolerance, -1, corner);
    if (group < 0) return false;
    int other[3] = {0, 0, 0};
    if (FindGroup(seats, e, m_dTolerance, group, other) >= 0) {
        platform::SetLastError(GRIDVAQ_PATTERN_INDETERMINANT);
        return false;
    }
    const sGeoPoint measured[3] = {rests[0].point, rests[1].point, rests[2].point};
    sGeoPoint nominal[3];
    for (int i = 0; i < 3; ++i) {
        match.nIndices[i] = group * 3 + corner[i];
        nominal[i] = seats[static_cast<std::size_t>(match.nIndices[i])];
    }
    if (m_nPatternKind == REFERENCE_TOOL_LOCATOR &&
        static_cast<std::size_t>(group) < m_Pattern.toolNames.size())
        match.strItemName = m_Pattern.toolNames[static_cast<std::size_t>(group)].substr(0, kMaxItemNameBytes);
    return FitRests(measured, nominal, match);
}
