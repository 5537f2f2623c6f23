// The locator lock algorithm: loading the pattern, following the probe from rest
// to rest, the unlock gesture, and locking on a match.

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "platform/win32_error.h"
#include "references/components/vaq.h"
#include "references/geometry/geometry_transforms.h"
#include "references/geometry/geometry_vectors.h"
#include "references/locator/locator_errors.h"

namespace {

bool IsSeatLocator(int32_t kind)
{
    return kind == REFERENCE_GRID_LOCATOR || kind == REFERENCE_SPACE_LOCATOR ||
           kind == REFERENCE_TOOL_LOCATOR;
}

sGeoAxis RestRecord(const sGeoPoint& centre)
{
    return sGeoAxis{{0.0, 0.0, 1.0}, centre, 0.0};
}

}  // namespace

void cVAQ::LoadPattern()
{
    GeoInitTransform(m_LockTransform);
    GeoInitTransform(m_CurrentTransform);
    // Stays 0 until the pattern has loaded. LoadSeatPattern raises on bad data, and Evaluate then
    // returns REFERENCE_NO_CHANGE for each reading.
    m_nPatternKind = 0;
    m_bStable = 0;
    for (sGeoAxis& rest : m_LastRests) rest = RestRecord({});
    m_PartPoints.clear();
    m_Pattern = LoadSeatPattern(m_nKind, m_nFirstCount, m_nSecondCount, m_strDescription);
    if (IsSeatLocator(m_nKind) || m_nKind == REFERENCE_PART_LOCATOR) m_nPatternKind = m_nKind;
    if (m_nKind == REFERENCE_GRID_LOCATOR && (m_nFirstCount < 3 || m_nSecondCount < 3))
        LogWarn("Grid locator '%s' has %d columns and %d rows: it locks only with at least 3 of each",
                m_strName, m_nFirstCount, m_nSecondCount);
    m_History.Reset();
    m_dStableThreshold = kStableDistance;
}

// Each reading falls into one of four cases: close to the stored centre (the probe rests), far
// from it with no rest running (the reading becomes the new stored centre), far after runs below
// the window (the stable flag drops), or far after a full window, which ends a rest and hands its
// centre to AfterRest or AfterPartRest.
int cVAQ::Evaluate(const sGeoFrame& first, uint32_t tick)
{
    const sGeoPoint& centre = first.origin;
    const sGeoPoint& direction = first.axes[2];
    if (m_nPatternKind == 0) return REFERENCE_NO_CHANGE;
    if (IsSeatLocator(m_nPatternKind) && m_Pattern.seats.empty()) {
        platform::SetLastError(GRIDVAQ_NOMINAL_FILE_NOT_OPEN);
        return REFERENCE_NO_CHANGE;
    }
    const int pending = m_History.Push({tick, direction, centre}) ? REFERENCE_REST_REACHED : REFERENCE_ACTIVE;

    if (GeoDistance(centre, m_StoredCentre) < m_dStableThreshold) {
        // The stored centre moves halfway to each reading in reach, so it follows slow drift:
        // stored 10.0 and reading 10.2 give 10.1. The sample just pushed takes these smoothed
        // values, which RestCentre later averages.
        GeoMidpoint(centre, m_StoredCentre, m_StoredCentre);
        m_bStable = 1;
        sHistorySample& newest = m_History.Newest();
        newest.Direction = m_StoredDirection;
        newest.Centre = m_StoredCentre;
        newest.bStable = true;
        return pending;
    }
    if (m_bStable == 0) {
        m_StoredDirection = direction;
        m_StoredCentre = centre;
        return pending;
    }
    // The stored centre stays as it is here, so a single stray reading does not lose it; a second
    // one in a row replaces it through the branch above.
    if (m_History.LongestRun() < cPositionHistory::kWindow) {
        m_bStable = 0;
        return REFERENCE_ACTIVE;
    }

    // The probe leaves a rest.
    m_History.Newest().bEndOfRest = true;
    // The next rest has to reach the window on its own.
    m_History.ResetLongestRun();
    const std::optional<sGeoPoint> rest = m_History.RestCentre();
    m_StoredDirection = direction;
    m_StoredCentre = centre;
    m_bStable = 0;
    // Without a stable sample there is no rest position to use.
    if (!rest) return pending;
    if (m_nPatternKind == REFERENCE_PART_LOCATOR) return AfterPartRest(*rest, pending);
    return AfterRest(RestRecord(*rest), pending);
}

bool cVAQ::RestsMakeGesture() const
{
    // Both others are measured from the oldest rest, so they can lie up to twice
    // kGestureRepeatDistance from each other.
    const sGeoPoint& oldest = m_LastRests[0].point;
    return GeoDistance(oldest, m_LastRests[1].point) <= kGestureRepeatDistance &&
           GeoDistance(oldest, m_LastRests[2].point) <= kGestureRepeatDistance;
}

int cVAQ::AfterRest(const sGeoAxis& rest, int pending)
{
    m_LastRests[0] = m_LastRests[1];
    m_LastRests[1] = m_LastRests[2];
    m_LastRests[2] = rest;

    // Three rests on one spot: the unlock gesture, when the spot is a seat.
    if (RestsMakeGesture()) {
        for (const sGeoPoint& seat : m_Pattern.points) {
            if (GeoDistance(seat, m_LastRests[2].point) > kGestureSeatDistance) continue;
            GeoInitTransform(m_LockTransform);
            GeoInitTransform(m_CurrentTransform);
            for (sGeoAxis& last : m_LastRests) last = RestRecord({});
            return REFERENCE_UNLOCKED;
        }
        return pending;
    }

    // The rests were taken in the locked frame; the match works in the arm's frame.
    sGeoTransform inverse;
    GeoInvertTransform(m_LockTransform, inverse);
    GeoTransformRecords(m_LastRests, m_LastRests, inverse, kGeoScaleNone);
    sLocatorMatch match;
    const bool matched =
        m_nPatternKind == REFERENCE_GRID_LOCATOR ? MatchGrid(match) : MatchSpaceOrTool(match);
    if (matched && m_nPatternKind == REFERENCE_TOOL_LOCATOR) m_strItemName = match.strItemName;
    // A lock needs the largest deviation within half the tolerance: at a tolerance of 0.5, a fit
    // of 0.25 locks and 0.3 does not.
    if (matched && match.dBestFit <= m_dTolerance / 2.0) {
        m_LockTransform = match.Transform;
        m_CurrentTransform = match.Transform;
        // The samples were taken in the old frame and must not mix with readings in the new one.
        m_History.Clear();
        return REFERENCE_LOCKED;
    }
    // Without a lock the rests go back into the locked frame, where the next rest will be taken.
    GeoTransformRecords(m_LastRests, m_LastRests, m_LockTransform, kGeoScaleNone);
    return pending;
}
