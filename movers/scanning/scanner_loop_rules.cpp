#include "movers/scanning/scanner_loop_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "foundation/error_raising.h"
#include "platform/named/named_objects.h"

std::string GetScannerIdleReasonName(uint32_t reason)
{
    static constexpr std::array<const char*, 7> kNames = {
        "SCIR_UNDETERMINED", "SCIR_HOME_POSITION",       "SCIR_CONTROL_PANEL_OPENED", "SCIR_REMOTE_MOUSE_ON",
        "SCIR_ARM_IDLE",     "SCIR_NO_CLIENT_CONNECTED", "SCIR_MAINTENANCE"};
    return reason < kNames.size() ? kNames[reason] : "?";
}

uint32_t ComputeIdleReason(const sIdleInputs& in)
{
    if (in.bMaintenance) return SCIR_MAINTENANCE;
    if (in.bControlPanelOpened) return SCIR_CONTROL_PANEL_OPENED;
    if (in.bHomePosition) return SCIR_HOME_POSITION;
    if (in.bRemoteMouseOn) return SCIR_REMOTE_MOUSE_ON;
    if (in.bNoClient) return SCIR_NO_CLIENT_CONNECTED;
    constexpr uint32_t kPreview = 3;
    constexpr uint32_t kIdle = 6;
    if (in.dwIdleOption != 0 && in.dwIdleTime > in.dwIdleOption &&
        (in.dwScannerMode == kPreview || in.dwScannerMode == kIdle))
        return SCIR_ARM_IDLE;
    return SCIR_UNDETERMINED;
}

double DepthRatio(double depth, double minimum, double maximum)
{
    if (depth <= 0 || depth < minimum || maximum <= minimum) return 0;
    if (depth > maximum) return 1;
    return (depth - minimum) / (maximum - minimum);
}

uint32_t DepthSoundFrequency(double ratio)
{
    const double tone = std::trunc(ratio * 300 + 100);
    return static_cast<uint32_t>(std::clamp(tone, 100.0, 400.0));
}

uint32_t CoveredTriggers(uint32_t elapsedMs, double frequency, uint32_t maxMissed, uint32_t tolerancePercent)
{
    // The period in milliseconds, kept whole: at 1 kHz and above it is 1 ms or less.
    const double period = 1000.0 / frequency;
    const auto periodText = static_cast<unsigned long>(period);
    const double periods = std::round(elapsedMs / period);
    if (periods < 1)
        RaiseError("dwNbCoveredTriggers == 0, Time since last trigger=%lu, TP=%lu", elapsedMs, periodText);
    if (periods - 1 > maxMissed)
        RaiseError("A lot of triggers missed by mover (%lu, max=%lu)",
                   static_cast<unsigned long>(periods - 1), maxMissed);
    const double jitter = std::fabs(elapsedMs - periods * period) / periods;
    const double allowed = tolerancePercent * period / 100;
    if (jitter > allowed)
        RaiseError("Mover delay between two trig. is outside the scope (%lu instead %lu)",
                   static_cast<unsigned long>(jitter), static_cast<unsigned long>(allowed));
    return static_cast<uint32_t>(periods);
}

bool NamedMutexExists(std::string_view name)
{
    return platform::NamedMutex::Exists(name);
}

void RaiseOnFailure(ResultCode code, const char* call)
{
    if (code != 0) RaiseError("%s -> 0x%lx (%s)", call, code, ::GetErrorText(code));
}
