#pragma once
// The notification-area icon's pictures and the items of its menu: which items
// the configured mover type, the connection, the mounted probe, the user class
// and the access rights of the current profile allow. No Qt here.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ui {

enum eTrayCommand : uint32_t {
    kCmdControlPanel = 40004,
    kCmdStatusWidget = 40006,
    kCmdSetup = 40007,
    kCmdReset = 40008,
    kCmdQuit = 40009,
    kCmdShowLog = 40011,
    kCmdAbout = 40012,
    kCmdCalibrateProbe = 40015,
    kCmdDataCollector = 40022,
    kCmdLowLevelTester = 40023,
    kCmdReloadScannerSettings = 40024,
    kCmdTarnlet = 40027,
    kCmdEncoderErrors = 40028,
    kCmdCheckProbe = 40029,
    kCmdSensorOff = 40030,
    kCmdToolBox = 40031,
};

inline constexpr uint32_t kTrayIconArmStatus = 20101;
inline constexpr uint32_t kTrayIconNeutral = 20143;
inline constexpr uint32_t kMenuIconChecked = 20190;

// The icon shown for `iconId`: with a laser tracker (mover types 20 and 21) the
// arm icons have their tracker forms.
uint32_t TrayIconFor(uint32_t iconId, int32_t moverType);

// The command a left click on the icon runs.
uint32_t LeftClickCommand(int32_t moverType);

struct sTrayMenuFacts {
    int32_t moverType = -1;  // configured
    bool connected = false;
    bool probeKnown = false;  // connected with a current probe
    int32_t snapshotProbeType = 0;
    bool armInfoHigh = false;  // types 0, 1, 7: the arm information's first byte is 10 or more
    bool sensorPresent = false;
    bool sensorOn = false;
    int32_t profileLevel = 0;
    int32_t userClass = 0;
    bool encoderErrorsShown = false;
    bool statusWidgetRunning = false;
    std::array<bool, 4> refused{};  // access actions 200 to 203
};

struct sTrayMenuItem {
    uint32_t command = 0;  // 0: a separator
    std::string text;      // the reference text, "&" before the mnemonic
    uint32_t icon = 0;     // 0: none
    bool enabled = true;
    bool checked = false;
    bool isDefault = false;
};

std::vector<sTrayMenuItem> TrayMenuItems(const sTrayMenuFacts& facts);

// Gathers the menu's facts and runs its commands, on the user-interface thread
// and holding no lock while it does.
class ITrayOwner {
public:
    virtual ~ITrayOwner() = default;
    virtual sTrayMenuFacts MenuFacts() = 0;
    virtual void RunCommand(uint32_t command) = 0;
};

}  // namespace ui
