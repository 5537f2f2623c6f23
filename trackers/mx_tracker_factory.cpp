#include "trackers/mx_tracker_factory.h"

#include "movers/scanner_mover_operations.h"
#include "trackers/mx_tracker_mover.h"

sMoverObjects cVentrelTrackerMoverMXFactory::Create(eMoverType type, const sMoverContext& context)
{
    if (type != MOVER_TRACKER_MX) return {};
    // The mover owns its widget: the link ends it before the mover goes.
    sMXTrackerMoverOptions options;
    if (m_makeWidget) options.widget = m_makeWidget(context);
    auto mover = std::make_unique<cVentrelTrackerMoverMX>(context, std::move(options));
    auto operations = std::make_unique<cScannerMoverOperations>(*mover);
    return {std::move(mover), std::move(operations)};
}
