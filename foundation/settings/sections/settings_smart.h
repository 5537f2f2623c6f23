#pragma once
// The SMART area ("Software\Halvik\Kelt\SMART"): the arm self-monitoring. Its
// wire form inside the flat settings record is sSMARTRecord.

#include <cstdint>

#include "foundation/settings/settings_dates.h"
#include "platform/clock.h"

struct sSMARTSettings {
    bool bStorageEnabled = true;
    bool bUploadEnabled = true;
    uint32_t dwPurgePeriod = 1440;
    uint32_t dwPurgeNbDaysToKeepCustomer = 120;
    uint32_t dwPurgeNbDaysToKeepCalibration = 30;
    platform::SystemTime stPurgeLastRunDateTime = kZeroSystemTime;
    uint32_t dwExportationPeriod = 1440;
    platform::SystemTime stExportationLastRunDateTime = kZeroSystemTime;
    uint32_t dwArmIdleTime = 30000;
    int32_t lLoggingLevel = 0;  // the monitoring thread's logging level
    uint32_t dwSampleStackSize = 1000;
    uint32_t dwMonitoringTimeAfterTilt = 4;
    uint32_t dwRTCCAlarmLowPowerMode = 5;
    uint32_t dwRTCCAlarmActivePowerMode = 5;
    uint32_t dwShockMinTime = 50;
    int32_t lThresholdLowBattery = -1;      // -1 leaves the board's own value
    uint32_t dwEventsBufferSize = 256;      // not stored: bytes for the monitoring events read from the arm
    uint32_t dwThresholdLookupPeriod = 10;  // not stored: least seconds between two threshold look-ups
    bool bAlertNotificationEnabled = true;
    bool bNewsNotificationEnabled = true;

    bool operator==(const sSMARTSettings&) const = default;
};
