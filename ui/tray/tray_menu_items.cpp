/*
 * Turns the facts of the moment into the menu's list, without keeping any state. The mover type
 * first selects groups of items through FlagsFor; TrayMenuItems then filters one table, whose
 * order is the menu's order, by those flags and the remaining facts. The icon mapping and the
 * left-click command depend on the mover type in the same way.
 */
#include "ui/tray/tray_menu_items.h"

#include <algorithm>

namespace ui {
namespace {

bool IsOrx(int32_t moverType)
{
    return moverType == 0 || moverType == 1 || moverType == 7;
}
bool IsTracker(int32_t moverType)
{
    return moverType == 20 || moverType == 21;
}

// FlagsFor fills these by position, so a change in the order of the fields must be made in its
// lists too.
struct sFlags {
    bool reset = false;
    bool armItems = false;    // 40006 and 40027
    bool probeItems = false;  // 40015 and 40029
    bool probeEnabled = false;
    bool toolBox = false;
    bool dataCollector = true;
};

sFlags FlagsFor(const sTrayMenuFacts& facts)
{
    sFlags flags;
    switch (facts.moverType) {
        case 0:
        case 1:
        case 7:
            flags = {!facts.armInfoHigh, true, true, facts.probeKnown, true, true};
            break;
        case 2:
        case 3:
            flags = {true, true, true, facts.probeKnown, false, true};
            break;
        case 4:
        case 5:
            flags = {false, true, true, facts.probeKnown, false, true};
            break;
        case 21:
            if (facts.profileLevel > 20)
                flags = {false, false, true, facts.connected && facts.snapshotProbeType == 24, false, true};
            else
                flags = {false, false, false, false, false, false};
            break;
        // Other types, 20 and the unconfigured -1 among them, keep the defaults: of these groups
        // only the data collector is shown.
        default:
            break;
    }
    return flags;
}

}  // namespace

uint32_t TrayIconFor(uint32_t iconId, int32_t moverType)
{
    // No result below is itself a case, so mapping a number twice gives the same as once; the tray
    // relies on this when it adds its icon again.
    if (!IsTracker(moverType)) return iconId;
    switch (iconId) {
        case 20101:
            return 20215;
        case 20141:
            return 20219;
        case 20142:
            return 20217;
        case 20143:
            return 20218;
        default:
            return iconId;
    }
}

uint32_t LeftClickCommand(int32_t moverType)
{
    // The same command as the menu's default item: the Tool Box leads the list for types 0, 1 and
    // 7, the Control Panel for the others.
    return IsOrx(moverType) ? kCmdToolBox : kCmdControlPanel;
}

std::vector<sTrayMenuItem> TrayMenuItems(const sTrayMenuFacts& facts)
{
    const sFlags flags = FlagsFor(facts);
    const bool sensorShown = IsOrx(facts.moverType) && facts.connected && facts.sensorPresent;
    struct sEntry {
        sTrayMenuItem item;
        bool shown;
    };
    // Fields left out keep their defaults, so such an item is enabled and unchecked. The Control
    // Panel and About are shown in every case, so the separator between them never ends up first
    // or last.
    const sEntry entries[] = {
        {{kCmdToolBox, "Kelt &Tool Box", 20183}, flags.toolBox},
        {{kCmdControlPanel, "&Kelt Control Panel", 20204}, true},
        {{kCmdTarnlet, "&Tarnlet", 20147}, flags.armItems},
        {{kCmdSetup, "&Vesk Setup", 0}, facts.moverType == 2 || facts.moverType == 3},
        {{kCmdDataCollector, "Kelt Data &Collector", 20170}, flags.dataCollector},
        {{kCmdCalibrateProbe, "C&alibrate current probe", 20145, flags.probeEnabled}, flags.probeItems},
        {{kCmdCheckProbe, "C&heck current probe", 20146, flags.probeEnabled}, flags.probeItems},
        {{kCmdReset, "Re&set", 20203, facts.connected}, flags.reset},
        {{kCmdSensorOff, "Sensor &Off", 20148, facts.sensorOn}, sensorShown},
        {{kCmdStatusWidget, "&Display arm status", kTrayIconArmStatus, true, facts.statusWidgetRunning},
         flags.armItems},
        {{0, "", 0}, true},
        {{kCmdShowLog, "&Show log", 20134}, !facts.refused[1]},
        {{kCmdLowLevelTester, "&Q8LLT", 20120}, !facts.refused[2]},
        {{kCmdReloadScannerSettings, "Re&load Scanner settings", 20133}, !facts.refused[3]},
        {{kCmdEncoderErrors, "Display &encoder errors", 0, true, facts.encoderErrorsShown},
         facts.userClass >= 1 && facts.userClass <= 4},
        {{kCmdAbout, "&About", 20132}, true},
        {{kCmdQuit, "&Quit", 20127}, !facts.refused[0]},
    };
    std::vector<sTrayMenuItem> items;
    for (const sEntry& entry : entries)
        if (entry.shown) items.push_back(entry.item);
    // Chosen after the filtering, since the first item shown depends on the mover type.
    if (!items.empty()) items.front().isDefault = true;
    return items;
}

}  // namespace ui
