/*
 * Makes the tracker mover and its scanner operations for one mover type, and empty objects for
 * other types.
 */
#include "trackers/qbk/qbk_tracker_factory.h"

#include "movers/scanner_mover_operations.h"
#include "trackers/qbk/qbk_tracker_mover.h"

sMoverObjects cVentrelTrackerMoverQBKFactory::Create(eMoverType type, const sMoverContext& context)
{
    if (type != MOVER_TRACKER_QBK) return {};
    sQBKTrackerMoverOptions options{m_libraryPath};
    if (m_makeWidget) options.widget = m_makeWidget(context);
    auto mover = std::make_unique<cVentrelTrackerMoverQBK>(context, std::move(options));
    // Built on the heap object, whose address stays the same when `mover` moves into the result.
    auto operations = std::make_unique<cScannerMoverOperations>(*mover);
    return {std::move(mover), std::move(operations)};
}
