#include "trackers/mx_tracker_factory.h"

#include "trackers/mx_tracker_mover.h"

sMoverObjects cVentrelTrackerMoverMXFactory::Create(eMoverType type, const sMoverContext& context)
{
    if (type != MOVER_TRACKER_MX) return {};
    return {std::make_unique<cVentrelTrackerMoverMX>(context), nullptr};
}
