#include "foundation/settings/kelt_settings.h"
#include "service/main_thread/setting_records.h"

namespace {

constexpr uint32_t kArm = SETTINGS_AREA_ARM;
constexpr uint32_t kGeneral = SETTINGS_AREA_GENERAL;
constexpr uint32_t kScanner = 0x80;  // the mover-scanner settings

constexpr sKeltSettingChecks kChecks[] = {
    {1, SETTING_TYPE_TEXT, true, true, SETTING_NEEDS_NOTHING, kGeneral, false},
    {2, SETTING_TYPE_INT, true, true, SETTING_NEEDS_NOTHING, kArm, false},
    {3, SETTING_TYPE_INT, true, true, SETTING_NEEDS_NOTHING, kArm, false},
    {4, SETTING_TYPE_INT, true, true, SETTING_NEEDS_NOTHING, kArm, true},
    {5, SETTING_TYPE_TEXT, true, true, SETTING_NEEDS_NOTHING, kArm, true},
    {6, SETTING_TYPE_INT, true, true, SETTING_NEEDS_NOTHING, kArm, false},
    {7, SETTING_TYPE_INT, true, true, SETTING_NEEDS_NOTHING, kArm, false},
    {8, SETTING_TYPE_INT, true, true, SETTING_NEEDS_NOTHING, kArm, false},
    {9, SETTING_TYPE_INT, true, true, SETTING_NEEDS_NOTHING, kArm, false},
    {10, SETTING_TYPE_INT, true, true, SETTING_NEEDS_NOTHING, kArm, false},
    {11, SETTING_TYPE_INT, true, true, SETTING_NEEDS_SCANNER_PROBE, kScanner, false},
    {12, SETTING_TYPE_INT, true, true, SETTING_NEEDS_SCANNER_PROBE, kScanner, false},
    {13, SETTING_TYPE_INT, true, true, SETTING_NEEDS_SCANNER_PROBE, kScanner, false},
    {2000, SETTING_TYPE_VALUE_LIST, true, false, SETTING_NEEDS_SCANNER_PROBE, kScanner, false},
    {2001, SETTING_TYPE_INT, true, true, SETTING_NEEDS_SCANNER_PROBE, kScanner, false},
    {2002, SETTING_TYPE_VALUE_LIST, true, false, SETTING_NEEDS_SCANNER_PROBE, kScanner, false},
    {2003, SETTING_TYPE_VALUE8, true, false, SETTING_NEEDS_SCANNER_PROBE, kScanner, false},
    {2004, SETTING_TYPE_VALUE_LIST, true, false, SETTING_NEEDS_BRX_PROBE, kScanner, false},
    {2005, SETTING_TYPE_INT, true, true, SETTING_NEEDS_BRX_PROBE, kScanner, false},
    {2006, SETTING_TYPE_VALUE_LIST, true, false, SETTING_NEEDS_BRX_PROBE, kScanner, false},
    {2007, SETTING_TYPE_INT, true, true, SETTING_NEEDS_BRX_PROBE, kScanner, false},
    {2008, SETTING_TYPE_KEYSTONE, true, false, SETTING_NEEDS_BRX_PROBE, kScanner, false},
    {2009, SETTING_TYPE_KEYSTONE, true, false, SETTING_NEEDS_BRX_PROBE, kScanner, false},
    {2013, SETTING_TYPE_KEYSTONE_V2, true, false, SETTING_NEEDS_SCANNER_PROBE, kScanner, false},
    {2014, SETTING_TYPE_KEYSTONE_V2, true, false, SETTING_NEEDS_SCANNER_PROBE, kScanner, false},
    {2015, SETTING_TYPE_TEXT, true, false, SETTING_NEEDS_NOTHING, 0, false},
    {2016, SETTING_TYPE_TEXT, true, false, SETTING_NEEDS_ARM_ON, 0, false},
    {2017, SETTING_TYPE_INT, true, false, SETTING_NEEDS_SCANNER_PROBE, kScanner, false},
};

}  // namespace

const sKeltSettingChecks* GetKeltSettingChecks(int32_t settingId)
{
    for (const sKeltSettingChecks& row : kChecks)
        if (row.lSettingId == settingId) return &row;
    return nullptr;
}
