#pragma once
// The tracker widget's bar as logic: what its controls hold and show, rebuilt
// from the tracker-server link on each update, and what each control does. The
// desktop's bar draws these controls; tests drive the logic without drawing.
// Runs on the widget's thread; it reaches the tracker only through the link.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/operator/ui_services.h"
#include "foundation/result_codes.h"
#include "trackerlink/mx_measurement.h"
#include "trackerlink/mx_receive.h"
#include "trackerlink/mx_widget.h"

// What the bar uses of the tracker-server link.
class IMXWidgetSource {
public:
    virtual ~IMXWidgetSource() = default;
    virtual bool IsCommandPending() const = 0;
    virtual int32_t GetProbeKind() const = 0;
    virtual std::vector<sMXReflectorItem> GetReflectors() const = 0;
    virtual int32_t GetCurrentReflectorId() const = 0;
    virtual std::vector<sMXTipAdapterItem> GetTipAdapters() const = 0;
    virtual int32_t GetCurrentTipId() const = 0;
    virtual std::string GetStepText() const = 0;
    virtual std::string GetStatusText() const = 0;  // the last answer's text
    // Sends {size, 0, command[, parameter]}, then, when asked, waits up to 2 s for
    // its answer; the outcome shows in the link's log and answer text.
    virtual void Send(int32_t command, std::optional<int32_t> parameter, bool wait) = 0;
    virtual ResultCode SetMeasurementProfile(int32_t profile) = 0;
    virtual ResultCode SetDisplayRTPos(bool on) = 0;
    virtual ResultCode PushMeasurement(const sMXMeasurementRecord& record) = 0;
};

// The bar's controls, by their dialog ids.
enum eMXWidgetControl : uint32_t {
    MXW_BirthBath = 1076,
    MXW_Initialize = 1077,
    MXW_Reflectors = 1078,
    MXW_MeasureStationary = 1079,
    MXW_StartContinuous = 1080,
    MXW_StopMeasurement = 1081,
    MXW_CommandResult = 1083,
    MXW_MeasurementModes = 1084,
    MXW_Status = 1086,
    MXW_TipAdapters = 1087,
    MXW_DisplayRTPos = 1088,
    MXW_LeftClick = 1090,
    MXW_RightClick = 1091,
    MXW_MiddleClick = 1092,
};

struct sMXListItem {
    std::string sName;
    int32_t lData = 0;  // the reflector or tip id, or the profile
};

struct sMXComboState {
    std::vector<sMXListItem> items;
    int32_t nSelected = -1;
    bool bEnabled = false;
    // The selected item's data, or none.
    const sMXListItem* Selected() const;
};

struct sMXWidgetControls {
    sMXComboState reflectors, modes, tips;
    bool bShowBirthBath = false;
    bool bShowInitialize = false;
    bool bShowMeasureStationary = false;
    bool bShowStartContinuous = false;
    bool bShowStopMeasurement = false;
    bool bShowClicks = true;
    std::string sStatus;         // 1086
    std::string sCommandResult;  // 1083
};

class cVentrelTrackerWidgetLogic {
public:
    // `messageBox` shows the failures of the mode and real-time handlers (none:
    // only logged).
    cVentrelTrackerWidgetLogic(IMXWidgetSource& source, ui::IMessageBox* messageBox);

    // The update message's wParam; other values do nothing.
    void OnUpdate(uint64_t what);
    void RefreshControls();

    // The control handlers.
    void OnButton(eMXWidgetControl control);
    void OnReflectorSelected(int32_t index);
    void OnTipSelected(int32_t index);
    void OnModeSelected(int32_t index);
    void OnDisplayRTPos(bool on);

    const sMXWidgetControls& Controls() const { return m_Controls; }

private:
    void FillList(sMXComboState& combo, std::vector<sMXListItem> items);
    static void SelectData(sMXComboState& combo, int32_t data);
    void PushClick(std::size_t buttonByte);

    IMXWidgetSource& m_Source;
    ui::IMessageBox* m_pMessageBox;
    sMXWidgetControls m_Controls;
    // The probe kind the mode list was built for; each bar builds its own.
    int32_t m_lLastProbeKind = -1;
};
