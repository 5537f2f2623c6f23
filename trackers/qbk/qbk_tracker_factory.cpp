#include "trackers/qbk/qbk_tracker_factory.h"

#include "movers/mover_operations.h"
#include "trackers/qbk/qbk_tracker_mover.h"

namespace {

// The tracker's further operations: the settings requests reach the
// tracker-mounted scanner. The mover outlives this object (both are made and
// deleted together by the main thread).
class cQBKTrackerOperations : public IMoverOperations {
public:
    explicit cQBKTrackerOperations(cVentrelTrackerMoverQBK& mover) : m_mover(mover) {}
    cHeldSettingsScanner GetSettingsScanner() override { return m_mover.HoldSettingsScanner(); }

private:
    cVentrelTrackerMoverQBK& m_mover;
};

}  // namespace

sMoverObjects cVentrelTrackerMoverQBKFactory::Create(eMoverType type, const sMoverContext& context)
{
    if (type != MOVER_TRACKER_QBK) return {};
    sQBKTrackerMoverOptions options{m_libraryPath};
    if (m_makeWidget) options.widget = m_makeWidget(context);
    auto mover = std::make_unique<cVentrelTrackerMoverQBK>(context, std::move(options));
    auto operations = std::make_unique<cQBKTrackerOperations>(*mover);
    return {std::move(mover), std::move(operations)};
}
