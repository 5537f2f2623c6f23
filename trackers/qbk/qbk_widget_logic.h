#pragma once
// The QBK tracker widget's bar as logic: what its two pages of controls hold and
// show, read anew from the tracker on every refresh, and what each control does.
// The desktop's bar draws these controls; tests drive the logic without drawing.
// Widget's thread only. Every use of the mover goes through the process-wide
// mover (cQBKWidgetMover) and its lock; a failed command is logged and shown
// once after the lock is released, a failed display update only logged.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/operator/ui_services.h"
#include "trackers/qbk/qbk_widget_source.h"

// The bar's controls, by their dialog ids.
enum eQBKWidgetControl : int32_t {
    QBKW_Settings = 1040,
    QBKW_TargetLabel = 1033,
    QBKW_ProfileParameterLabel = 1034,
    QBKW_UnitLabel = 1035,
    QBKW_AccuracyLabel = 1036,
    QBKW_Information = 1046,
    QBKW_Initialize = 1085,
    QBKW_Measure = 1086,
    QBKW_Profiles = 1098,
    QBKW_ProfileParameter = 1100,
    QBKW_FindReflector = 1107,
    QBKW_Accuracy = 1108,
    QBKW_ShowOvc = 1109,
    QBKW_Start = 1110,
    QBKW_Stop = 1111,
    QBKW_Relatch = 1112,
    QBKW_StableProbing = 1114,
    QBKW_ProfileLabel = 1130,
    QBKW_Main = 1133,
    QBKW_Targets = 1143,
    QBKW_MeteoStation = 1145,
};

// The pages, as groups of the bar's page switcher.
inline constexpr int32_t kQBKMainPage = 0;
inline constexpr int32_t kQBKSettingsPage = 1;
const std::vector<int32_t>& QBKPageControls(int32_t page);

// The profile list's entries, used as they are.
inline constexpr const char* kQBKProfileNames[] = {"Stationary", "Continuous Time", "Continuous Distance"};

// Skin palette entries of the information edit's background.
inline constexpr int32_t kQBKReadyColour = 9;
inline constexpr int32_t kQBKMeasuringColour = 10;
inline constexpr int32_t kQBKNotReadyColour = 11;

struct sQBKWidgetControls {
    std::string sInformation;
    int32_t nInformationColour = kQBKNotReadyColour;
    bool bInformationCaptionFont = false;  // else the NormalBig font

    std::vector<std::string> targets;
    int32_t nTarget = -1;
    std::string sTargetDefault;
    bool bTargetsEnabled = true;

    std::vector<std::string> profiles;
    int32_t nProfile = -1;
    int32_t nAccuracy = -1;
    std::string sParameter;
    std::string sParameterLabel;  // empty: the template's text
    std::string sUnitLabel;

    bool bRelatch = false;
    bool bStableProbing = false;

    int32_t nPage = kQBKMainPage;
    std::map<int32_t, bool> visibility;  // of the current page; a control not named is visible
};

class cVentrelTrackerQBKWidgetLogic {
public:
    // `messageBox` shows the commands' failures (none: only logged).
    explicit cVentrelTrackerQBKWidgetLogic(ui::IMessageBox* messageBox);

    // The start: the accuracy items and the default target text, then the lists.
    void FillUp();
    // WM_WIDGET_UPDATE: 1 (nothing done) without a mover, else 0.
    int64_t OnUpdate(uint64_t code);
    // The refresh timer.
    void OnTimer();
    void RefreshControls();

    // The control handlers.
    void OnSettings();
    void OnMain();
    // Shows that a stationary measurement runs; the bar draws it before OnMeasure.
    void ShowMeasuring();
    void OnMeasure();
    void OnStart();
    void OnStop();
    void OnStableProbing(bool checked);
    void OnShowOvc();
    void OnInitialize();
    void OnFindReflector();
    void OnRelatch(bool checked);
    void OnTargetSelected(int32_t index);
    void OnProfileSelected(int32_t index);
    void OnAccuracySelected(int32_t index);
    // The operator changed the parameter's text (the bar's own updates do not come here).
    void OnParameterEdited(const std::string& text);
    // F2: the first shown of Start, Stop and Measure runs. True: the key is consumed.
    bool OnF2();

    bool IsShown(eQBKWidgetControl control) const;
    const sQBKWidgetControls& Controls() const { return m_Controls; }

private:
    void UpdateStatus(IQBKWidgetSource& source);
    void Refresh(IQBKWidgetSource& source);
    void UpdateTargetList(IQBKWidgetSource& source);
    void UpdateSelectedProfile(IQBKWidgetSource& source);
    void UpdateProfileParameter(IQBKWidgetSource& source);
    void UpdateStableProbing(IQBKWidgetSource& source);
    // Runs a command on the mover under its lock; a failure is logged with
    // `method` and shown once the lock is released.
    template <class Work>
    void Command(const char* method, Work&& work);
    // Runs a display update; a failure is only logged.
    template <class Work>
    void Display(const char* method, Work&& work);

    ui::IMessageBox* m_pMessageBox;
    sQBKWidgetControls m_Controls;
};
