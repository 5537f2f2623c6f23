// The part locator: rests collected one by one and matched, as a closed polygon,
// against the points of the part's features.
//
// A rest closer than kPartMinimumSpacing to a rest already kept is ignored. A new
// rest is kept only when its distance to the one before matches a point-pair
// distance of some feature (with two rests, the older one is dropped instead).
// From three rests on, every assignment of the rests to distinct points of a
// feature whose consecutive distances (the last rest back to the first included)
// match within the tolerance is fitted; exactly one fit within the largest best
// fit locks, and names the feature. At most 16 rests are kept.

#include <cmath>
#include <functional>

#include "references/components/vaq.h"
#include "references/fits/point_set_best_fit.h"
#include "references/geometry/geometry_transforms.h"
#include "references/geometry/geometry_vectors.h"

namespace {

constexpr double kPartMinimumSpacing = 1.0;
// Assignments tried per rest before the search counts as ambiguous.
constexpr std::size_t kMaxAssignmentsTried = 100000;

bool Near(double a, double b, double tolerance)
{
    return std::fabs(a - b) <= tolerance;
}

bool HasPairDistance(const sPartFeature& feature, double distance, double tolerance)
{
    for (const double pair : feature.pairDistances)
        if (Near(pair, distance, tolerance)) return true;
    return false;
}

}  // namespace

int cVAQ::AfterPartRest(const sGeoPoint& rest, int pending)
{
    // The rest was taken in the current frame; the rests are kept in the arm's frame.
    sGeoTransform inverse;
    GeoInvertTransform(m_CurrentTransform, inverse);
    sGeoPoint armRest;
    GeoTransformPoints(std::span(&rest, 1), std::span(&armRest, 1), inverse, kGeoScaleNone);
    m_PartPoints.push_back(armRest);
    sLocatorMatch match;
    if (!MatchPart(match)) return pending;
    m_CurrentTransform = match.Transform;
    m_strItemName = match.strItemName;
    m_PartPoints.clear();
    return REFERENCE_LOCKED;
}

bool cVAQ::MatchPart(sLocatorMatch& match)
{
    std::vector<sGeoPoint>& kept = m_PartPoints;
    const sGeoPoint rest = kept.back();
    for (std::size_t i = 0; i + 1 < kept.size(); ++i)
        if (GeoDistance(kept[i], rest) < kPartMinimumSpacing) {
            kept.pop_back();
            return false;
        }
    if (kept.size() > static_cast<std::size_t>(kMaxFeaturePoints)) kept.erase(kept.begin());
    const std::size_t n = kept.size();
    const double t = m_dTolerance;
    if (n >= 2) {
        const double distance = GeoDistance(kept[n - 2], kept[n - 1]);
        bool known = false;
        for (const sPartFeature& feature : m_Pattern.features)
            known = known || (feature.points.size() >= n && HasPairDistance(feature, distance, t));
        if (!known) {
            kept.erase(n == 2 ? kept.begin() : kept.end() - 1);
            return false;
        }
    }
    if (n < 3) return false;

    int matches = 0;
    std::size_t tried = 0;
    for (const sPartFeature& feature : m_Pattern.features) {
        if (feature.points.size() < n) continue;
        std::vector<std::size_t> assigned;
        std::vector<bool> used(feature.points.size(), false);
        const std::function<void()> search = [&]() {
            if (matches > 1 || ++tried > kMaxAssignmentsTried) return;
            const std::size_t k = assigned.size();
            if (k == n) {
                if (!Near(GeoDistance(feature.points[assigned[n - 1]], feature.points[assigned[0]]),
                          GeoDistance(kept[n - 1], kept[0]), t))
                    return;
                std::vector<sGeoPoint> nominal;
                for (const std::size_t index : assigned) nominal.push_back(feature.points[index]);
                sGeoTransform transform;
                if (BestFit(kept, nominal, transform, kFitTolerance, kBestFitAllFreedoms) == 1 &&
                    m_Statistics.maximum <= t / 2.0) {
                    ++matches;
                    match.Transform = transform;
                    match.dBestFit = m_Statistics.maximum;
                    match.strItemName = feature.name.substr(0, kMaxItemNameBytes);
                }
                return;
            }
            for (std::size_t candidate = 0; candidate < feature.points.size(); ++candidate) {
                if (used[candidate]) continue;
                if (k > 0 && !Near(GeoDistance(feature.points[assigned[k - 1]], feature.points[candidate]),
                                   GeoDistance(kept[k - 1], kept[k]), t))
                    continue;
                used[candidate] = true;
                assigned.push_back(candidate);
                search();
                assigned.pop_back();
                used[candidate] = false;
            }
        };
        search();
    }
    if (matches != 1 || tried > kMaxAssignmentsTried) return false;
    m_dBestFit = match.dBestFit;
    return true;
}
