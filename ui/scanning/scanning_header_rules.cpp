/*
 * Decides what the scanning header shows from the scanner's mode and figures, without touching a
 * widget. The functions are independent of each other and keep no state; they share the mode
 * numbers and the small helpers at the top.
 */
#include "ui/scanning/scanning_header_rules.h"

#include <algorithm>
#include <cstdint>

#include "foundation/signal_level.h"
#include "foundation/text/text_format.h"
#include "platform/format.h"
#include "scanners/settings/profile_names.h"

namespace ui {
namespace {

constexpr uint32_t kModeInitialising = 1;
constexpr uint32_t kModePreview = 3;
constexpr uint32_t kModeCapture = 4;
constexpr uint32_t kModeAutoExposure = 7;
constexpr uint32_t kModeSensorSwitching = 9;
constexpr uint32_t kModeOverTemperature = 13;

// Covers the whole range 9 to 13, including 10 to 12, which have no constant of their own.
bool IsSensorMode(uint32_t mode)
{
    return mode >= kModeSensorSwitching && mode <= kModeOverTemperature;
}

std::string Thousands(uint32_t value)
{
    std::string text;
    // FormatThousands is given a signed number, so larger values are capped at 2147483647 rather
    // than turning negative.
    FormatThousands(static_cast<int32_t>(std::min<uint32_t>(value, INT32_MAX)), text);
    return text;
}

std::string BareName(const std::string& name)
{
    std::string bare;
    bool custom = false;
    SplitProfileName(name, bare, custom);
    return bare;
}

}  // namespace

sScanningModeSwitches ScanningModeSwitches(uint32_t mode)
{
    sScanningModeSwitches switches;
    switches.bEnabled = mode != kModeCapture && mode != kModeAutoExposure && !IsSensorMode(mode);
    switches.bProfileAndExposureVisible = mode != kModeInitialising && !IsSensorMode(mode);
    // Not the same test as bEnabled: in mode 13 the switches are disabled, yet the control panel
    // stays visible. Of the sensor modes, 9 alone hides it.
    switches.bControlPanelVisible =
        mode != kModeCapture && mode != kModeAutoExposure && mode != kModeSensorSwitching;
    return switches;
}

sScanningCounters ScanningCounters(uint32_t mode, bool compact, uint32_t lastStripePoints,
                                   uint32_t totalPoints, uint32_t stripes)
{
    sScanningCounters counters;
    if (mode == kModeInitialising || IsSensorMode(mode)) return counters;
    if (mode == kModePreview) {
        // The text is filled in even when compact hides it; outside preview, compact returns
        // before any text is set.
        counters.sPoints = Thousands(lastStripePoints);
        counters.bShowPoints = !compact;
        return counters;
    }
    if (compact) return counters;
    counters.sPoints = Thousands(totalPoints);
    counters.sStripes = Thousands(stripes);
    counters.bShowPoints = counters.bShowStripes = true;
    return counters;
}

std::string ExposureText(uint32_t exposureMode, uint32_t scannerMode, uint32_t currentExposure,
                         uint32_t profileExposure)
{
    // Auto exposure mode counts as automatic whatever exposureMode says. A manual level of 5
    // percent reads "M  5 %", padded to two digits.
    const bool automatic = exposureMode == 1 || scannerMode == kModeAutoExposure;
    return platform::Format("%c %2lu %%", automatic ? 'A' : 'M',
                            LevelToPercent(automatic ? currentExposure : profileExposure));
}

sScanningProfileList ScanningProfileList(const std::vector<std::string>& names, const std::string& selected)
{
    sScanningProfileList list;
    // A selected calibration profile replaces the whole list with itself. Its index is -1, as it
    // is not looked up in `names`.
    if (!selected.empty() && !IsNotCalibrationProfile(selected)) {
        list.bCalibration = true;
        list.items.emplace_back(BareName(selected), -1);
        list.nSelectedRow = 0;
        return list;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!IsNotCalibrationProfile(names[i])) continue;
        // The row counts the kept items, while the item's number is its index in `names`. If the
        // second of three names is a calibration profile and the third is selected, the row is 1
        // and the number 2. The row must be read before the item is added.
        if (names[i] == selected) list.nSelectedRow = static_cast<int32_t>(list.items.size());
        list.items.emplace_back(BareName(names[i]), static_cast<int32_t>(i));
    }
    return list;
}

}  // namespace ui
