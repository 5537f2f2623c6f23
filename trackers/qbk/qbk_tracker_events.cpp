// cVentrelTrackerMoverQBK: what the target sinks report.
#include "foundation/log/log.h"
#include "trackers/qbk/com_calls.h"
#include "trackers/qbk/qbk_tracker_mover.h"

// The tracker's targets are not followed yet: the probe stays the reflector, and
// the selection, tip and face events change nothing.
ResultCode cVentrelTrackerMoverQBK::UpdateSelectedTarget(qbk::IUnknown*)
{
    return 0;
}

ResultCode cVentrelTrackerMoverQBK::UpdateTargetCollection(qbk::IUnknown*)
{
    return 0;
}

ResultCode cVentrelTrackerMoverQBK::UpdateSelectedProbeFace(qbk::IUnknown*)
{
    return 0;
}

ResultCode cVentrelTrackerMoverQBK::UpdateSelectedTip(qbk::IUnknown*)
{
    return 0;
}
