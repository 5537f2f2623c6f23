// cVentrelTrackerMoverQBK: what the target, trigger and triggered-measurement
// sinks report.
#include "foundation/log/log.h"
#include "trackers/qbk/com_calls.h"
#include "trackers/qbk/qbk_tracker_mover.h"

namespace {

constexpr int32_t kQBKButtonUp = 1;
constexpr int32_t kQBKButtonDown = 2;

}  // namespace

// The triggered-series events change nothing yet.
ResultCode cVentrelTrackerMoverQBK::PushTriggeredMeasurement(qbk::IUnknown*)
{
    return 0;
}

ResultCode cVentrelTrackerMoverQBK::StableProbingTriggerEventReceived()
{
    return 0;
}

ResultCode cVentrelTrackerMoverQBK::ProbeButtonTriggerEventReceived(qbk::IUnknown* eventInfo)
{
    constexpr const char* kMethod = "cVentrelTrackerMoverQBK::ProbeButtonTriggerEventReceived";
    try {
        const auto info =
            AsInterface<qbk::IButtonEventInfo>(eventInfo, qbk::IID_ButtonEventInfo, "ButtonEvent");
        int32_t button = 0;
        CheckCall(info->get_Button(&button), "Button");
        if (button < 0 || button > 3) return 0;
        int32_t event = 0;
        CheckCall(info->get_ButtonEvent(&event), "ButtonEvent");
        const bool trace = m_context.dwLoggingLevel > 9;
        // A button of a probe sets and clears its live byte; the data cycle sees the press.
        if (event == kQBKButtonUp) {
            if (trace) LogTrace("%s - Button=%lu Up", kMethod, button);
            std::lock_guard lock(m_csButtons);
            m_btButtons[static_cast<size_t>(button)] = 0;
        } else if (event == kQBKButtonDown) {
            if (trace) LogTrace("%s - Button=%lu Down", kMethod, button);
            std::lock_guard lock(m_csButtons);
            m_btButtons[static_cast<size_t>(button)] = 1;
        }
        return 0;
    } catch (const sQBKComError& e) {
        LogError("%s(%d) - %s -> 0x%lx", kMethod, __LINE__, e.what, static_cast<uint32_t>(e.hr));
    }
    return ORX_ERROR_UNKNOWN;
}
