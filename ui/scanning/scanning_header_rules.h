#pragma once
// The header's rules by scanner mode: which controls are enabled and shown, how
// the point and stripe counters and the exposure button read, and the profile
// list made from the profile names of the scanner settings.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ui {

struct sScanningModeSwitches {
    bool bEnabled = true;
    bool bProfileAndExposureVisible = true;
    bool bControlPanelVisible = true;
};
sScanningModeSwitches ScanningModeSwitches(uint32_t scannerMode);

// The counters 145 (points) and 146 (stripes).
struct sScanningCounters {
    bool bShowPoints = false;
    bool bShowStripes = false;
    std::string sPoints;
    std::string sStripes;
};
sScanningCounters ScanningCounters(uint32_t scannerMode, bool compact, uint32_t lastStripePoints,
                                   uint32_t totalPoints, uint32_t stripes);

// The exposure button's text: 'A' and the current exposure in percent when the
// profile is automatic (or the scanner is finding its exposure), else 'M' and the
// profile's exposure in percent.
std::string ExposureText(uint32_t exposureMode, uint32_t scannerMode, uint32_t currentExposure,
                         uint32_t profileExposure);

// The profile list: every name but the calibration profiles, without its prefix,
// each with its index in `names`, and the selected row (-1: none). A selected
// calibration profile is the list's only row (its index -1: it cannot be chosen).
struct sScanningProfileList {
    std::vector<std::pair<std::string, int32_t>> items;
    int32_t nSelectedRow = -1;
    bool bCalibration = false;
};
sScanningProfileList ScanningProfileList(const std::vector<std::string>& names, const std::string& selected);

}  // namespace ui
