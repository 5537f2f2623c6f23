/*
 * Turns plain inputs into answers the scanner loop can act on: why the scanner idles, where a
 * stripe lies in its depth range and which tone that gives, and how many trigger periods a time
 * gap covers. The functions keep no state between calls, so they can be called in any order. The
 * tone is computed from a ratio such as DepthRatio returns. Implausible trigger timing and
 * non-zero result codes end in RaiseError instead of a return value.
 */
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
    // The comparison is strict: with an idle option of 60000 ms, 60000 ms without movement is not
    // yet idle, 60001 ms is.
    if (in.dwIdleOption != 0 && in.dwIdleTime > in.dwIdleOption &&
        (in.dwScannerMode == kPreview || in.dwScannerMode == kIdle))
        return SCIR_ARM_IDLE;
    return SCIR_UNDETERMINED;
}

double DepthRatio(double depth, double minimum, double maximum)
{
    if (depth == 0 || depth < minimum || maximum <= minimum) return 0;
    if (depth > maximum) return 1;
    return (depth - minimum) / (maximum - minimum);
}

uint32_t DepthSoundFrequency(double ratio)
{
    // A ratio of 0.5 gives 0.5 * 300 + 100 = 250 Hz; the clamp covers ratios outside 0 to 1.
    const double tone = std::trunc(ratio * 300 + 100);
    return static_cast<uint32_t>(std::clamp(tone, 100.0, 400.0));
}

uint32_t CoveredTriggers(uint32_t elapsedMs, double frequency, uint32_t maxMissed, uint32_t tolerancePercent)
{
    const auto period = static_cast<uint32_t>(1000.0 / frequency);  // whole milliseconds
    // The elapsed time is counted in periods one millisecond shorter, so that a
    // late trigger still counts as the next. At 500 Hz and above that shorter
    // period is no time at all: there the elapsed time is counted in exact
    // periods, rounded.
    const double exact = 1000.0 / frequency;
    const uint32_t periods =
        period > 1 ? elapsedMs / (period - 1) : static_cast<uint32_t>(std::round(elapsedMs / exact));
    if (periods == 0)
        RaiseError("dwNbCoveredTriggers == 0, Time since last trigger=%lu, TP=%lu", elapsedMs, period);
    // Zero periods were raised above, so the unsigned periods - 1 cannot wrap.
    if (periods - 1 > maxMissed)
        RaiseError("A lot of triggers missed by mover (%lu, max=%lu)", periods - 1, maxMissed);
    const double length = period > 1 ? period : exact;
    // The deviation is averaged over the periods and cut to whole milliseconds. At 100 Hz, 25 ms
    // gives 25 / 9 = 2 periods and |25 - 20| / 2 = 2 ms, which passes a tolerance of 20 percent (2
    // ms) but not one of 10 percent (1 ms).
    const auto jitter = static_cast<uint32_t>(std::fabs(elapsedMs - periods * length) / periods);
    const auto allowed = static_cast<uint32_t>(tolerancePercent * length / 100);
    if (jitter > allowed)
        RaiseError("Mover delay between two trig. is outside the scope (%lu instead %lu)", jitter, allowed);
    return periods;
}

bool NamedMutexExists(std::string_view name)
{
    return platform::NamedMutex::Exists(name);
}

void RaiseOnFailure(ResultCode code, const char* call)
{
    if (code != 0) RaiseError("%s -> 0x%lx (%s)", call, code, ::GetErrorText(code));
}
