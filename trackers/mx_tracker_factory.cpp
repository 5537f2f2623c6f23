#include "trackers/mx_tracker_factory.h"

#include "movers/mover_operations.h"
#include "trackers/mx_tracker_mover.h"

namespace {

// The tracker's further operations: the settings requests reach the scanner of
// the scanning profile. The mover outlives this object (both are made and deleted
// together by the main thread).
class cMXTrackerOperations : public IMoverOperations {
public:
    explicit cMXTrackerOperations(cVentrelTrackerMoverMX& mover) : m_mover(mover) {}
    cHeldSettingsScanner GetSettingsScanner() override { return m_mover.HoldSettingsScanner(); }

private:
    cVentrelTrackerMoverMX& m_mover;
};

}  // namespace

sMoverObjects cVentrelTrackerMoverMXFactory::Create(eMoverType type, const sMoverContext& context)
{
    if (type != MOVER_TRACKER_MX) return {};
    // The mover owns its widget: the link ends it before the mover goes.
    sMXTrackerMoverOptions options;
    if (m_makeWidget) options.widget = m_makeWidget(context);
    auto mover = std::make_unique<cVentrelTrackerMoverMX>(context, std::move(options));
    auto operations = std::make_unique<cMXTrackerOperations>(*mover);
    return {std::move(mover), std::move(operations)};
}
