#include "trackers/qbk/qbk_tracker_factory.h"

#include "trackers/qbk/qbk_tracker_mover.h"

sMoverObjects cVentrelTrackerMoverQBKFactory::Create(eMoverType type, const sMoverContext& context)
{
    if (type != MOVER_TRACKER_QBK) return {};
    return {std::make_unique<cVentrelTrackerMoverQBK>(context, sQBKTrackerMoverOptions{m_libraryPath}),
            nullptr};
}
