#pragma once
// The Arm and ArmModel areas of the settings ("Software\Halvik\Kelt\Arm" and
// "...\ArmModel"): which mover the system drives and how it reaches it, and the
// options of the current arm. Read and written by CKeltSettings.

#include <array>
#include <cstdint>
#include <string>

#include "foundation/settings/settings_dates.h"
#include "platform/clock.h"

// The configured mover, stored as the two texts Type and CommType.
enum eMoverType : int32_t {
    MOVER_ORX_USB = 0,            // "Orx" "USB"
    MOVER_ORX_WIFI = 1,           // "Orx" "WiFi"
    MOVER_QUOLLA_LINKED_TCP = 2,  // "Quolla" "LinkedTCP"
    MOVER_QUOLLA_WIFI = 3,        // "Quolla" "WiFi"
    MOVER_TAVERO_USB = 4,         // "Tavero" "USB"
    MOVER_TAVERO_WIFI = 5,        // "Tavero" "WiFi"
    MOVER_NONE = 6,               // two empty texts
    MOVER_ORX_TCP = 7,            // "Orx" "TCP"
    MOVER_TRACKER_MX = 20,        // "VentrelTracker (Morlex)", any CommType
    MOVER_TRACKER_QBK = 21,       // "VentrelTracker (QBK)", any CommType
};

// The current arm, by USB, Wi-Fi or TCP (types 0, 1, 7).
constexpr bool IsCurrentArmType(int32_t type)
{
    return type == MOVER_ORX_USB || type == MOVER_ORX_WIFI || type == MOVER_ORX_TCP;
}
// The older arms: the Tavero (types 4, 5) and the Quolla (types 2, 3).
constexpr bool IsTaveroType(int32_t type)
{
    return type == MOVER_TAVERO_USB || type == MOVER_TAVERO_WIFI;
}
constexpr bool IsQuollaType(int32_t type)
{
    return type == MOVER_QUOLLA_LINKED_TCP || type == MOVER_QUOLLA_WIFI;
}
// The laser trackers (types 20, 21).
constexpr bool IsTrackerMoverType(int32_t type)
{
    return type == MOVER_TRACKER_MX || type == MOVER_TRACKER_QBK;
}

// The hardware feature level of the arm, stored as the text FeaturePack.
enum eFeaturePack : int32_t {
    FEATURE_PACK_NONE = 0,      // "None"
    FEATURE_PACK_FP1 = 1,       // "FP1"
    FEATURE_PACK_FP2 = 2,       // "FP2"
    FEATURE_PACK_FP2_PLUS = 3,  // "FP2+"
    FEATURE_PACK_FP3 = 4,       // "FP3"
    FEATURE_PACK_FP3_PLUS = 5,  // "FP3+"
    FEATURE_PACK_FP4 = 6,       // "FP4"
};

// How long the non-repeatable probe warning keeps silent, stored as the text
// ProbeManagement_NonRepeatable_KeepSilentUntil.
enum eKeepSilentPolicy : int32_t {
    KEEP_SILENT_NO = 0,               // empty text
    KEEP_SILENT_UNTIL_NEW_PROBE = 1,  // "new_probe"
    KEEP_SILENT_UNTIL_NEW_ARM = 2,    // "new_arm"
    KEEP_SILENT_UNTIL_DATE = 3,       // the date
    KEEP_SILENT_INDEFINITELY = 4,     // "indefinitely"
};

// The Arm-area flags of CKeltSettings::WriteArm and CKeltSettings::Write.
enum eArmSettingsGroup : uint32_t {
    ARM_SETTINGS_PROBE_MANAGEMENT = 0x1,  // keep-silent text, last adapter status, probe and arm security ids
    ARM_SETTINGS_GENERAL = 0x2,           // every other stored value but the always-written ones
    ARM_SETTINGS_ALL = 0xFFFFFFFF,
};

struct sArmSettings {
    eMoverType eType = MOVER_ORX_USB;
    std::string sIPAddress = "192.168.0.3";
    std::string sFP_None_IPAddress = "192.168.0.3";
    std::string sFP_One_IPAddress = "192.168.0.3";
    std::string sFP2_IPAddress = "192.168.0.3";
    std::string sFP2_Plus_IPAddress = "192.168.178.1";
    std::string sFP3_IPAddress = "192.168.178.199";
    std::string sFP3_Plus_IPAddress_Wired = "192.168.178.1";
    std::string sFP3_Plus_IPAddress_Wireless = "192.168.178.1";
    std::string sIPMask;
    uint32_t dwNumberOfReadings = 1;
    uint32_t dwDelayBetweenReadings = 0;
    uint32_t dwTakeDataOnMouse = 4;
    uint64_t ui64ForcedProbeID = 0;
    uint32_t dwPlaybackVolume = 20;
    std::string sFirmware;  // read only, never written
    eFeaturePack eFP = FEATURE_PACK_NONE;
    bool bStops_Enabled = true;
    bool bStops_AllowMeasurement = false;
    bool bManageLongPressOnArmButtons = true;
    uint32_t dwLongPress_StartingTime = 500;  // ms a button is held before the press counts as long
    std::array<bool, 4> bLongPress_PlaySoundOnArmButton{true, false, true, true};
    bool bRemoteMouse_Available = true;
    bool bRemoteMouse_AutoSuppress = true;
    std::array<uint32_t, 4> dwRemoteMouse_ButtonFunction{3, 1, 2, 0};
    uint32_t dwRemoteMouse_MinMovementRequired = 85;
    uint32_t dwRemoteMouse_MinMovementRequiredWithButtonPressed = 255;
    uint32_t dwMaxCaptureFrequency = 100;             // captures per second
    uint32_t dwMaxCaptureFrequencyWhenNoClient = 20;  // captures per second while no client is connected
    int32_t lSelectedProfileIndex = -1;
    bool bTVSelected = false;
    std::string sWiFi_InterfaceGuid;
    std::string sWiFi_InterfaceName;
    std::string sWiFi_ProfileName;
    bool bWiFi_UseWLANAPI = true;
    bool bWiFi_Scan = false;
    bool bUSB_CypressDriverAvailable = false;
    bool bUSB_JungoDriverAvailable = true;
    bool bSoundOnEvent_Enabled = true;
    uint32_t dwSoundOnEvent_EventEasyFlagSet_ContactProbes = 0xFFFFFFFF;
    uint32_t dwSoundOnEvent_EventScanningStartFlagSet = 12;
    uint32_t dwSoundOnEvent_EventScanningStopFlagSet = 13;
    uint32_t dwSoundEventMask = 0xFFFFF807;  // not stored: set by the main thread
    bool bHeadLight_Enabled = true;
    bool bHeadLight_AutoStart = false;
    bool bHaptic_Enabled = true;
    // Not stored: three bytes that clients exchange after Haptic_Enabled in the
    // flat settings record.
    std::array<uint8_t, 3> byHapticReserved{0, 1, 0};
    bool bProfileManagement_Enabled = true;
    bool bProfileManagement_DisplayWarningIfConditionsNotMet = true;
    bool bProfileManagement_InvalidateMeasurementIfConditionsNotMet = true;
    bool bProfileManagement_PlayASoundIfConditionsNotMet = true;
    uint32_t dwTempComp_Enabled = 1;
    eKeepSilentPolicy eKeepSilentPolicyValue = KEEP_SILENT_NO;
    platform::SystemTime stKeepSilentUntil = kZeroSystemTime;  // local time
    bool bAskAdapterChangeQuestion = true;                     // not stored
    uint32_t dwProbeManagement_LastPWLAdapterStatus = 0;
    uint64_t ui64ProbeManagement_LastProbeID = 0;
    uint64_t ui64ProbeManagement_LastArmSecurityID = 0;  // deciphered
    bool bProbeManagement_AllowScanningWithAnotherProbePluggedIn = true;
    bool bPowerManagement_SleepModeEnabled = false;
    bool bPowerManagement_SwitchOffEnabled = false;
    uint32_t dwPowerManagement_SleepModeTime = 10;
    uint32_t dwPowerManagement_SwitchOffTime = 30;  // idle minutes before the arm is switched off

    bool operator==(const sArmSettings&) const = default;
};

struct sArmModelSettings {
    bool bUseDirectionsGeneration = true;
    bool bUseStandardDeviation = true;
    uint32_t dwStandardDeviationThreshold = 2;

    bool operator==(const sArmModelSettings&) const = default;
};

// The Type and CommType texts of a mover type; false for a value outside the table.
bool MoverTypeTexts(int32_t type, const char*& typeText, const char*& commTypeText);
// The text of a feature pack; null for a value outside the table.
const char* FeaturePackText(int32_t featurePack);
