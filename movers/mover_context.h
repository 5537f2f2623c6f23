#pragma once
// The services a mover is built with. The main thread fills one and hands it to
// the mover's constructor; tests fill it with doubles. Pointers may be null where
// the service is missing (no pointer device, no user interface...): the mover then
// does without it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "foundation/settings/kelt_settings.h"
#include "platform/clock.h"
#include "platform/desktop/pointer_input.h"

class IMoverKinematics;
class ILaserTrackerClient;
class IScannerFactory;
class IScanningWidget;
class ISMARTServices;
class cScanningSettings;
namespace platform {
class cUiThread;
}
namespace ui {
class IOnScreenDisplay;
class IMessageBox;
class IMultipleInputBoxFactory;
class IDesktopWindows;
class IInputBox;
class IProbeCalibrationPrompts;
class IScriptRunner;
class IArmResetDisplay;
class IArmspecsDialogs;
}  // namespace ui

struct sMoverContext {
    platform::Clock& clock;
    CKeltSettings& settings;
    uint32_t dwLoggingLevel = 0;  // the service's LoggingLevel
    // Service options of the on-screen display.
    bool bOSD_Enabled = false;
    uint32_t dwOSD_DefaultColor = 0x0AF00A;
    uint32_t dwOSD_WarningColor = 0x0000FF;
    platform::IPointerInput* pPointer = nullptr;
    ui::IOnScreenDisplay* pOSD = nullptr;
    ui::IMessageBox* pMessageBox = nullptr;
    ui::IMultipleInputBoxFactory* pInputBoxes = nullptr;
    ui::IDesktopWindows* pDesktopWindows = nullptr;
    ui::IInputBox* pInputBox = nullptr;
    ui::IProbeCalibrationPrompts* pCalibrationPrompts = nullptr;
    ui::IScriptRunner* pScriptRunner = nullptr;
    ISMARTServices* pSMART = nullptr;
    // Makes the display of one arm reset; empty: no reset dialog can be shown.
    std::function<std::unique_ptr<ui::IArmResetDisplay>()> makeResetDisplay{};
    // The older arm's armspecs save box and folder question; none without a desktop.
    ui::IArmspecsDialogs* pArmspecsDialogs = nullptr;
    // The main thread's new-data flag that SignalNewData sets.
    std::atomic<bool>* pNewDataFlag = nullptr;
    // A kinematic model of its own for the probe template search.
    std::function<std::unique_ptr<IMoverKinematics>()> makeKinematics{};
    // The tracker-server client for laser tracking of the arm
    // (LaserTrackerLinkFactory, movers/laser_tracker_link.h).
    std::function<std::unique_ptr<ILaserTrackerClient>()> makeLaserTracker{};
    // The folder of the control-panel program; empty = the program folder.
    std::filesystem::path controlPanelFolder{};
    // The scanner drivers of the program (none: no scanner is ever made), the
    // scanning settings (none: the process's) and the scanning widget (none
    // without a desktop).
    IScannerFactory* pScannerFactory = nullptr;
    cScanningSettings* pScanningSettings = nullptr;
    IScanningWidget* pScanningWidget = nullptr;
    // The desktop's user-interface thread, where the movers' widgets run; none
    // without a desktop.
    platform::cUiThread* pUiThread = nullptr;
    // The registered clients but tool-box ones; none or a negative count: no
    // client interface runs.
    std::function<int32_t()> countConnectedClients{};
};
