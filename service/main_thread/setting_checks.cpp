/*
 * Supplies the fixed rules for the settings of the second request version. A caller looks up a
 * setting id and gets one row, which tells the value type, whether a get or a set is allowed, what
 * must be present on the arm, and what an update writes or restarts. This code only hands out the
 * rules; applying them is up to the caller.
 */
#include "foundation/settings/kelt_settings.h"
#include "service/main_thread/setting_records.h"

namespace {

// These values fill dwAreas; a row with 0 there names no area to write.
constexpr uint32_t kArm = SETTINGS_AREA_ARM;
constexpr uint32_t kGeneral = SETTINGS_AREA_GENERAL;
constexpr uint32_t kScanner = 0x80;  // the mover-scanner settings
constexpr eSettingCondition kAlways = SETTING_NEEDS_NOTHING;
constexpr eSettingCondition kScannerProbe = SETTING_NEEDS_SCANNER_PROBE;
constexpr eSettingCondition kBrxProbe = SETTING_NEEDS_BRX_PROBE;
constexpr eSettingCondition kArmOn = SETTING_NEEDS_ARM_ON;

// Columns follow sKeltSettingChecks: id, value type, get, set, condition, areas, restart. The
// mover type row, for example, reads as id 4, an int32, readable and writable without a condition,
// written to the arm area, with a restart of the communication. Many read-only rows still name
// kScanner, so bSet and not dwAreas tells whether a setting may change.
constexpr sKeltSettingChecks kChecks[] = {
    {SETTING_ID_LANGUAGE, SETTING_TYPE_TEXT, true, true, kAlways, kGeneral, false},
    {SETTING_ID_MANAGE_LONG_PRESS, SETTING_TYPE_INT, true, true, kAlways, kArm, false},
    {SETTING_ID_PLAYBACK_VOLUME, SETTING_TYPE_INT, true, true, kAlways, kArm, false},
    {SETTING_ID_MOVER_TYPE, SETTING_TYPE_INT, true, true, kAlways, kArm, true},
    {SETTING_ID_IP_ADDRESS, SETTING_TYPE_TEXT, true, true, kAlways, kArm, true},
    {SETTING_ID_STOPS_ENABLED, SETTING_TYPE_INT, true, true, kAlways, kArm, false},
    {SETTING_ID_REMOTE_MOUSE_AVAILABLE, SETTING_TYPE_INT, true, true, kAlways, kArm, false},
    {SETTING_ID_REMOTE_MOUSE_AUTO_SUPPRESS, SETTING_TYPE_INT, true, true, kAlways, kArm, false},
    {SETTING_ID_MAX_CAPTURE_FREQUENCY, SETTING_TYPE_INT, true, true, kAlways, kArm, false},
    {SETTING_ID_SOUND_ON_EVENT, SETTING_TYPE_INT, true, true, kAlways, kArm, false},
    {SETTING_ID_CAPTURE_MODE, SETTING_TYPE_INT, true, true, kScannerProbe, kScanner, false},
    {SETTING_ID_CAPTURE_MODE_PARAMETER, SETTING_TYPE_INT, true, true, kScannerProbe, kScanner, false},
    {SETTING_ID_DEPTH_SOUND, SETTING_TYPE_INT, true, true, kScannerProbe, kScanner, false},
    {SETTING_ID_AVAILABLE_MODES, SETTING_TYPE_VALUE_LIST, true, false, kScannerProbe, kScanner, false},
    {SETTING_ID_CURRENT_MODE, SETTING_TYPE_INT, true, true, kScannerProbe, kScanner, false},
    {SETTING_ID_AVAILABLE_MODE_PARAMETERS, SETTING_TYPE_VALUE_LIST, true, false, kScannerProbe, kScanner,
     false},
    {SETTING_ID_MODE_PARAMETER, SETTING_TYPE_VALUE8, true, false, kScannerProbe, kScanner, false},
    {SETTING_ID_AVAILABLE_SENSITIVITIES, SETTING_TYPE_VALUE_LIST, true, false, kBrxProbe, kScanner, false},
    {SETTING_ID_CURRENT_SENSITIVITY, SETTING_TYPE_INT, true, true, kBrxProbe, kScanner, false},
    {SETTING_ID_AVAILABLE_FILTER_TYPES, SETTING_TYPE_VALUE_LIST, true, false, kBrxProbe, kScanner, false},
    {SETTING_ID_FILTER_VALUE, SETTING_TYPE_INT, true, true, kBrxProbe, kScanner, false},
    {SETTING_ID_MAX_KEYSTONE, SETTING_TYPE_KEYSTONE, true, false, kBrxProbe, kScanner, false},
    {SETTING_ID_CURRENT_KEYSTONE, SETTING_TYPE_KEYSTONE, true, false, kBrxProbe, kScanner, false},
    {SETTING_ID_MAX_KEYSTONE_V2, SETTING_TYPE_KEYSTONE_V2, true, false, kScannerProbe, kScanner, false},
    {SETTING_ID_CURRENT_KEYSTONE_V2, SETTING_TYPE_KEYSTONE_V2, true, false, kScannerProbe, kScanner, false},
    {SETTING_ID_SERVICE_VERSION, SETTING_TYPE_TEXT, true, false, kAlways, 0, false},
    {SETTING_ID_SPECS_DATE, SETTING_TYPE_TEXT, true, false, kArmOn, 0, false},
    {SETTING_ID_SYSTEM_CAPABILITIES, SETTING_TYPE_INT, true, false, kScannerProbe, kScanner, false},
};

}  // namespace

// The row lies in static storage: the pointer stays valid for the whole run and the caller must
// not free it.
const sKeltSettingChecks* GetKeltSettingChecks(int32_t settingId)
{
    // Ids jump from 13 to 2000, so they cannot serve as an index and the rows are compared one by
    // one.
    for (const sKeltSettingChecks& row : kChecks)
        if (row.lSettingId == settingId) return &row;
    return nullptr;
}
