#pragma once
// cScanningWidgetLogic: what the scanning widget's bars show and what its
// commands do, without drawing. Each update takes the main loop's mover and
// reads it and its scanner under the mover's scanner access; a command acts the
// same way and shows its failure box only once that access is let go. Every
// update gives nothing (the bars keep their content) while the main loop is
// disconnecting or deleting the mover, or without a mover.
// User-interface thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/result_codes.h"
#include "ui/scanning/scanning_header_rules.h"
#include "ui/scanning/scanning_status.h"

class IScanningWidgetSource;

namespace Pellkit {
class CImage;
}

namespace ui {

class IMessageBox;

// Icons of the widget's window by the mounted probe.
inline constexpr uint32_t kScanIconQzArm = 20187;
inline constexpr uint32_t kScanIconTracker = 20210;
inline constexpr uint32_t kScanIconOther = 20186;

struct sScanningFrameView {
    std::optional<int32_t> nDepth;  // 0..100, with a scanner
    std::optional<uint32_t> nIcon;  // a new window icon
};

struct sScanningMainView {
    sScanningStatusSummary status;
    bool bDiagnostics = false;
    std::string sDiagnostics;
};

struct sScanningHeaderView {
    bool bScanner = false;  // without one the controls stay as they are
    sScanningStatusSummary status;
    sScanningModeSwitches switches;
    sScanningCounters counters;
    bool bControlPanelShown = false;
    int32_t nDepth = 0;
    bool bExposureShown = false;
    bool bExposureEnabled = false;
    std::string sExposure;
    bool bSensorOffShown = false;
    std::optional<sScanningProfileList> profiles;  // a new list to show
    bool bProfilesEnabled = false;
    bool bProfilesShown = false;
};

struct sScanningFooterView {
    int32_t nMaximum = 700;
    int32_t nPosition = 0;
};

// Header update flags: 2 refreshes the profile list; -1 at creation.
inline constexpr uint64_t kScanUpdatePeriodic = 1;
inline constexpr uint64_t kScanUpdateSettings = 2;
inline constexpr uint64_t kScanUpdateFirst = static_cast<uint64_t>(-1);

class cScanningWidgetLogic {
public:
    cScanningWidgetLogic(IScanningWidgetSource& source, IMessageBox* messageBox);

    // The window icon before the first update: by the mounted probe type (13
    // without a mover).
    uint32_t InitialIcon();
    std::optional<sScanningFrameView> FrameUpdate();
    // `takeImage` receives the scanner's new stripe image (under its lock) when
    // `showImage` is set and the scanner marked one.
    std::optional<sScanningMainView> MainUpdate(bool showImage,
                                                const std::function<void(Pellkit::CImage&)>& takeImage);
    std::optional<sScanningHeaderView> HeaderUpdate(uint64_t flags, bool compact);
    std::optional<sScanningFooterView> FooterUpdate();

    // The exposure button: switches the profile between automatic and manual
    // exposure, applying it to the scanner first. 0 when switched; the refusal's
    // code otherwise (the profile then keeps its mode and value).
    ResultCode OnExpTime();
    // The sensor-off button.
    void OnSensorOff();
    // The operator chose the profile list's row carrying `data`.
    void OnProfileChosen(int32_t data);
    // The control-panel button.
    void OnControlPanel();

    bool IsRefreshPending() const { return m_bRefreshPending; }
    // Keeps a profile-list refresh asked for with `flags` pending until a header
    // update reaches the list (an update may find the widget busy, no mover or no
    // scanner).
    void KeepRefreshAsked(uint64_t flags)
    {
        if ((flags & kScanUpdateSettings) != 0) m_bRefreshPending = true;
    }

private:
    bool IsBusy() const;

    IScanningWidgetSource& m_Source;
    IMessageBox* m_pMessageBox;
    std::vector<std::string> m_ProfileNames;
    bool m_bRefreshPending = false;
};

}  // namespace ui
