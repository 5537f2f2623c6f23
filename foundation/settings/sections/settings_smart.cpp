/*
 * Moves the self-monitoring settings between m_SMART and the registry. The read takes each value
 * on its own, with dates passing through ReadDate. The write takes the settings lock, tries all
 * values inside one registry batch, and commits only when none of them failed. The events buffer
 * size and the threshold look-up period are neither read nor written, so they keep the value they
 * have in memory.
 */
#include "foundation/settings/sections/settings_smart.h"

#include "foundation/error_raising.h"
#include "foundation/registry_key.h"
#include "foundation/settings/kelt_settings.h"

namespace {

// A missing date, or one without all seven fields, becomes the zero date.
void ReadDate(cRegistryKey& key, std::string_view name, platform::SystemTime& date)
{
    std::string text;
    platform::SystemTime read = kZeroSystemTime;
    // The date is parsed into a local and reset on failure, so that fields filled in before a
    // parse gave up cannot reach the caller's date.
    if (!key.ReadCString(name, text, false) || !ParseSystemTime(text, read)) read = kZeroSystemTime;
    date = read;
}

}  // namespace

void CKeltSettings::ReadSMART()
{
    cRegistryKey key;
    if (!OpenSettingsArea(key, SettingsAreaPath("SMART"), eMissingArea::Warn)) return;
    sSMARTSettings& smart = m_SMART;
    key.ReadBool("StorageEnabled", smart.bStorageEnabled, false);
    key.ReadBool("UploadEnabled", smart.bUploadEnabled, false);
    key.ReadDWord("LoggingLevel", smart.lLoggingLevel, false);
    key.ReadDWord("SampleStackSize", smart.dwSampleStackSize, false);
    key.ReadDWord("ExportationPeriod", smart.dwExportationPeriod, false);
    key.ReadDWord("ArmIdleTime", smart.dwArmIdleTime, false);
    // Unlike a plain value, a date is always assigned: if its text is missing or malformed, the
    // date held before is replaced by the zero date.
    ReadDate(key, "ExportationLastRunDateTime", smart.stExportationLastRunDateTime);
    key.ReadDWord("PurgePeriod", smart.dwPurgePeriod, false);
    key.ReadDWord("PurgeNbDaysToKeepCustomer", smart.dwPurgeNbDaysToKeepCustomer, false);
    key.ReadDWord("PurgeNbDaysToKeepCalibration", smart.dwPurgeNbDaysToKeepCalibration, false);
    ReadDate(key, "PurgeLastRunDateTime", smart.stPurgeLastRunDateTime);
    key.ReadDWord("MonitoringTimeAfterTilt", smart.dwMonitoringTimeAfterTilt, false);
    key.ReadDWord("RTCCAlarmLowPowerMode", smart.dwRTCCAlarmLowPowerMode, false);
    key.ReadDWord("RTCCAlarmActivePowerMode", smart.dwRTCCAlarmActivePowerMode, false);
    key.ReadDWord("ShockMinTime", smart.dwShockMinTime, false);
    key.ReadDWord("ThresholdLowBattery", smart.lThresholdLowBattery, false);
    key.ReadBool("AlertNotificationEnabled", smart.bAlertNotificationEnabled, false);
    key.ReadBool("NewsNotificationEnabled", smart.bNewsNotificationEnabled, false);
}

bool CKeltSettings::WriteSMART()
{
    // The lock is held from here to the return, so code that takes the same lock cannot change
    // m_SMART between the first value and the commit.
    std::lock_guard lock(Lock());
    // Declared before the key, so the key is destroyed first and the batch outlives it on every
    // way out.
    platform::RegWriteBatch batch;
    cRegistryKey key;
    CreateSettingsArea(key, SettingsAreaPath("SMART"));
    const sSMARTSettings& smart = m_SMART;
    // Every value is tried; the first that could not be written is reported.
    std::string failed;
    // Only the first failing name is kept: if UploadEnabled and PurgePeriod both fail, the error
    // names UploadEnabled. The write is an argument of the call, so it runs even after an earlier
    // failure.
    auto check = [&](bool written, const char* name) {
        if (!written && failed.empty()) failed = name;
    };
    check(key.WriteBool("StorageEnabled", smart.bStorageEnabled, false), "StorageEnabled");
    check(key.WriteBool("UploadEnabled", smart.bUploadEnabled, false), "UploadEnabled");
    check(key.WriteDWord("LoggingLevel", static_cast<uint32_t>(smart.lLoggingLevel), false), "LoggingLevel");
    check(key.WriteDWord("SampleStackSize", smart.dwSampleStackSize, false), "SampleStackSize");
    check(key.WriteDWord("ExportationPeriod", smart.dwExportationPeriod, false), "ExportationPeriod");
    check(key.WriteCString("ExportationLastRunDateTime", SettingsDateText(smart.stExportationLastRunDateTime),
                           false),
          "ExportationLastRunDateTime");
    check(key.WriteDWord("PurgePeriod", smart.dwPurgePeriod, false), "PurgePeriod");
    check(key.WriteDWord("PurgeNbDaysToKeepCustomer", smart.dwPurgeNbDaysToKeepCustomer, false),
          "PurgeNbDaysToKeepCustomer");
    check(key.WriteDWord("PurgeNbDaysToKeepCalibration", smart.dwPurgeNbDaysToKeepCalibration, false),
          "PurgeNbDaysToKeepCalibration");
    check(key.WriteCString("PurgeLastRunDateTime", SettingsDateText(smart.stPurgeLastRunDateTime), false),
          "PurgeLastRunDateTime");
    check(key.WriteDWord("ArmIdleTime", smart.dwArmIdleTime, false), "ArmIdleTime");
    check(key.WriteDWord("MonitoringTimeAfterTilt", smart.dwMonitoringTimeAfterTilt, false),
          "MonitoringTimeAfterTilt");
    check(key.WriteDWord("RTCCAlarmLowPowerMode", smart.dwRTCCAlarmLowPowerMode, false),
          "RTCCAlarmLowPowerMode");
    check(key.WriteDWord("RTCCAlarmActivePowerMode", smart.dwRTCCAlarmActivePowerMode, false),
          "RTCCAlarmActivePowerMode");
    check(key.WriteDWord("ShockMinTime", smart.dwShockMinTime, false), "ShockMinTime");
    // The registry value is unsigned, so the default of -1 is stored as 0xFFFFFFFF. The cast keeps
    // the bits, as it does for the logging level.
    check(key.WriteDWord("ThresholdLowBattery", static_cast<uint32_t>(smart.lThresholdLowBattery), false),
          "ThresholdLowBattery");
    check(key.WriteBool("AlertNotificationEnabled", smart.bAlertNotificationEnabled, false),
          "AlertNotificationEnabled");
    check(key.WriteBool("NewsNotificationEnabled", smart.bNewsNotificationEnabled, false),
          "NewsNotificationEnabled");
    // This has to stay ahead of CommitSettings: a batch with a failed value is reported by an
    // error and not committed. The method therefore has no false result of its own; a failure
    // leaves it through RaiseError.
    if (!failed.empty()) RaiseError("Can not save value '%s' not found !", failed);
    CommitSettings(batch, SettingsAreaPath("SMART"));
    return true;
}
