/*
 * Translates between the live settings and the flat sSettingsRecord that clients exchange with the
 * server. FillRecord starts from a record of defaults and copies the current settings over it;
 * ConvertFrom has CheckRecord approve the whole record, then copies it back field by field. Text
 * fields are compared with what FillRecord would have sent, so a record that returns unchanged
 * does not shorten a long value. The two directions are not symmetrical: the folders and most of
 * the SMART block are sent but not taken back. All three methods work under the settings lock, and
 * only memory changes here, not the registry.
 */
#include "foundation/settings/settings_record.h"

#include <cstring>
#include <optional>

#include "foundation/error_raising.h"
#include "foundation/settings/kelt_settings.h"
#include "foundation/text/ipv4_text.h"
#include "platform/format.h"
#include "platform/packed_field.h"
#include "platform/text.h"

namespace {

// Copies a complete set of monitoring settings into its wire form, converting the two dates with
// ToWireSystemTime. SetRecordDefaults calls it with a default-constructed sSMARTSettings, so the
// values it sends come from the defaults in that struct and not from m_SMART.
sSMARTRecord ToRecord(const sSMARTSettings& smart)
{
    // Value-initialised, so a field that gets no assignment below is sent as zero.
    sSMARTRecord record{};
    record.bStorageEnabled = smart.bStorageEnabled;
    record.bUploadEnabled = smart.bUploadEnabled;
    record.dwPurgePeriod = smart.dwPurgePeriod;
    record.dwPurgeNbDaysToKeepCustomer = smart.dwPurgeNbDaysToKeepCustomer;
    record.dwPurgeNbDaysToKeepCalibration = smart.dwPurgeNbDaysToKeepCalibration;
    record.stPurgeLastRunDateTime = ToWireSystemTime(smart.stPurgeLastRunDateTime);
    record.dwExportationPeriod = smart.dwExportationPeriod;
    record.stExportationLastRunDateTime = ToWireSystemTime(smart.stExportationLastRunDateTime);
    record.dwArmIdleTime = smart.dwArmIdleTime;
    record.nLoggingLevel = smart.lLoggingLevel;
    record.dwSampleStackSize = smart.dwSampleStackSize;
    record.dwMonitoringTimeAfterTilt = smart.dwMonitoringTimeAfterTilt;
    record.dwRTCCAlarmLowPowerMode = smart.dwRTCCAlarmLowPowerMode;
    record.dwRTCCAlarmActivePowerMode = smart.dwRTCCAlarmActivePowerMode;
    record.dwShockMinTime = smart.dwShockMinTime;
    record.nThresholdLowBattery = smart.lThresholdLowBattery;
    record.dwEventsBufferSize = smart.dwEventsBufferSize;
    record.dwThresholdLookupPeriod = smart.dwThresholdLookupPeriod;
    record.bAlertNotificationEnabled = smart.bAlertNotificationEnabled;
    record.bNewsNotificationEnabled = smart.bNewsNotificationEnabled;
    return record;
}

// The record before the settings are copied into it.
void SetRecordDefaults(sSettingsRecord& record)
{
    // Clears the whole record first, so nothing the caller's memory held before can travel to a
    // client. Every field without a default below, such as the arm security identifier, stays 0
    // unless FillRecord sets it.
    std::memset(&record, 0, sizeof record);
    record.dwVersion = kSettingsRecordVersion;
    // These are the same start values as in sVideoCaptureSettings. FillRecord replaces them with
    // the current ones, so they show only in a record that has had no more than its defaults set.
    record.VideoCapture.dwImageWidth = 320;
    record.VideoCapture.dwImageHeight = 240;
    record.VideoCapture.nImageFormat = 0;
    record.VideoCapture.dwJPEGQuality = 75;
    record.bMakeSound = record.bShowBestFit = record.bDisplayInSystemTray = record.bDisableMacros = 1;
    record.dMaxBestFit = 0.1;
    record.bHeadLight_Enabled = 1;
    // memset works on bytes, so each byte of the array becomes 1. FillRecord then sets elements 0
    // to 3 from the arm settings.
    std::memset(record.bProfileManagement, 1, sizeof record.bProfileManagement);
    record.dwTempComp_Enabled = 1;
    // FillRecord does not touch this field again and ConvertFrom does not read it, so a client
    // receives 1 whatever the settings are.
    record.dwAlwaysOne = 1;
    record.dwAskAdapterChangeQuestion = 1;
    record.bProbeManagement_AllowScanningWithAnotherProbePluggedIn = 1;
    record.dwPowerManagement_SleepModeTime = 10;
    record.dwPowerManagement_SwitchOffTime = 30;
    // FillRecord overwrites just three flags of this block. The rest goes out with the default
    // values, for example a purge period of 1440 even when m_SMART holds another number.
    record.SMART = ToRecord(sSMARTSettings{});
}

// What FillRecord puts in a text field of `fieldUnits` UTF-16 units for `text`.
std::string SentText(const std::string& text, std::size_t fieldUnits)
{
    // One unit is kept back for the terminating zero: a field of 16 units carries at most 15 units
    // of text. The field must have at least one unit, since the unsigned subtraction would wrap at
    // 0.
    return platform::CutToUtf16Units(text, fieldUnits - 1);
}

// Applies a received text field. A text equal to what FillRecord sent for the
// current value leaves the value as it is (a value longer than its field is not
// cut just because a client sent the record back unchanged). True when it changed.
bool ApplyText(std::span<const std::byte> field, std::string& current)
{
    std::string received = platform::ReadUtf16Field(field);
    // The field is a span of bytes and a UTF-16 unit takes two, hence the division. Example: with
    // a 10-unit field and a current value of 12 letters, FillRecord sent the first 9. Getting
    // those 9 back counts as unchanged, and all 12 letters are kept.
    if (received == SentText(current, field.size() / 2)) return false;
    current = std::move(received);
    return true;
}

// What a received address field holds: the current value when the text is what
// FillRecord sent for it, the empty text (an unused address), or an IPv4 address
// in its plain form. No value for a text that is no address.
std::optional<std::string> ReceivedAddress(std::span<const std::byte> field, const std::string& current)
{
    std::string received = platform::ReadUtf16Field(field);
    // This test comes before the address check, so a current value that is not a plain IPv4
    // address still passes when the client merely returns it. The full current value is handed
    // back, not the cut one.
    if (received == SentText(current, field.size() / 2)) return current;
    // Empty has to be let through here, because it means an unused address and is not an IPv4
    // address that PlainIPv4Address could be expected to accept.
    if (received.empty()) return received;
    return PlainIPv4Address(received);
}

// Applies a received address field that CheckRecord accepted. True when it changed.
bool ApplyAddress(std::span<const std::byte> field, std::string& current)
{
    // CheckRecord has already refused texts without a value, so value_or is only a fallback that
    // keeps the current address. The comparison below uses the converted text: another spelling
    // that PlainIPv4Address turns into the current address is no change.
    std::string received = ReceivedAddress(field, current).value_or(current);
    if (received == current) return false;
    current = std::move(received);
    return true;
}

}  // namespace

// Builds the record a client receives; a null pointer gives false and nothing else happens.
// Whatever the caller had in the record is lost, because it is reset to defaults before the
// settings are copied in. A field added here usually needs its counterpart in ConvertFrom, or a
// client's change to it is dropped.
bool CKeltSettings::FillRecord(sSettingsRecord* pRecord)
{
    if (pRecord == nullptr) return false;
    std::lock_guard lock(Lock());
    sSettingsRecord& r = *pRecord;
    // Must come before the copies below: it clears the complete record and would wipe out anything
    // already filled in.
    SetRecordDefaults(r);
    const sArmSettings& arm = m_Arm;

    r.nMoverType = arm.eType;
    platform::WriteUtf16Field(arm.sIPAddress, KELT_MUTABLE_FIELD_BYTES(r, wszIPAddress));
    platform::WriteUtf16Field(arm.sFP_None_IPAddress, KELT_MUTABLE_FIELD_BYTES(r, wszFP_None_IPAddress));
    platform::WriteUtf16Field(arm.sFP2_IPAddress, KELT_MUTABLE_FIELD_BYTES(r, wszFP2_IPAddress));
    platform::WriteUtf16Field(arm.sFP2_Plus_IPAddress, KELT_MUTABLE_FIELD_BYTES(r, wszFP2_Plus_IPAddress));
    platform::WriteUtf16Field(arm.sFP3_IPAddress, KELT_MUTABLE_FIELD_BYTES(r, wszFP3_IPAddress));
    platform::WriteUtf16Field(arm.sFP3_Plus_IPAddress_Wired,
                              KELT_MUTABLE_FIELD_BYTES(r, wszFP3_Plus_IPAddress_Wired));
    platform::WriteUtf16Field(arm.sFP3_Plus_IPAddress_Wireless,
                              KELT_MUTABLE_FIELD_BYTES(r, wszFP3_Plus_IPAddress_Wireless));
    r.qwForcedProbeID = arm.ui64ForcedProbeID;
    r.dwTakeDataOnMouse = arm.dwTakeDataOnMouse;
    r.bTVSelected = arm.bTVSelected;
    r.nFeaturePack = arm.eFP;
    platform::WriteUtf16Field(arm.sWiFi_InterfaceGuid, KELT_MUTABLE_FIELD_BYTES(r, wszWiFi_InterfaceGuid));
    platform::WriteUtf16Field(arm.sWiFi_InterfaceName, KELT_MUTABLE_FIELD_BYTES(r, wszWiFi_InterfaceName));
    platform::WriteUtf16Field(arm.sWiFi_ProfileName, KELT_MUTABLE_FIELD_BYTES(r, wszWiFi_ProfileName));
    r.bWiFi_Scan = arm.bWiFi_Scan;
    r.dwPlaybackVolume = arm.dwPlaybackVolume;
    platform::WriteUtf16Field(m_General.sLanguage, KELT_MUTABLE_FIELD_BYTES(r, wszLanguage));
    r.bStops_Enabled = arm.bStops_Enabled;
    r.bStops_AllowMeasurement = arm.bStops_AllowMeasurement;
    r.bRemoteMouse_Available = arm.bRemoteMouse_Available;
    r.bRemoteMouse_AutoSuppress = arm.bRemoteMouse_AutoSuppress;
    for (std::size_t i = 0; i < 4; ++i)
        r.dwRemoteMouse_ButtonFunction[i] = arm.dwRemoteMouse_ButtonFunction[i];
    r.dwRemoteMouse_MinMovementRequired = arm.dwRemoteMouse_MinMovementRequired;
    r.dwRemoteMouse_MinMovementRequiredWithButtonPressed =
        arm.dwRemoteMouse_MinMovementRequiredWithButtonPressed;
    r.bManageLongPressOnArmButtons = arm.bManageLongPressOnArmButtons;
    r.dwLongPress_StartingTime = arm.dwLongPress_StartingTime;
    for (std::size_t i = 0; i < 4; ++i)
        r.bLongPress_PlaySoundOnArmButton[i] = arm.bLongPress_PlaySoundOnArmButton[i];

    // The folders travel one way. ConvertFrom has no code for them, so what a client puts in these
    // fields has no effect. Only part of sDirectorySettings is sent; the log, temporary and vault
    // folders, among others, have no field filled here.
    const sDirectorySettings& folders = m_Directories;
    platform::WriteUtf16Field(folders.sKelt, KELT_MUTABLE_FIELD_BYTES(r, wszKelt));
    platform::WriteUtf16Field(folders.sArmSpecsFiles, KELT_MUTABLE_FIELD_BYTES(r, wszArmSpecsFiles));
    platform::WriteUtf16Field(folders.sCalibDataFiles, KELT_MUTABLE_FIELD_BYTES(r, wszCalibDataFiles));
    platform::WriteUtf16Field(folders.sArtefactFiles, KELT_MUTABLE_FIELD_BYTES(r, wszArtefactFiles));
    platform::WriteUtf16Field(folders.s3DObjectFiles, KELT_MUTABLE_FIELD_BYTES(r, wsz3DObjectFiles));
    platform::WriteUtf16Field(folders.sScriptFiles, KELT_MUTABLE_FIELD_BYTES(r, wszScriptFiles));
    platform::WriteUtf16Field(folders.sSoundFiles, KELT_MUTABLE_FIELD_BYTES(r, wszSoundFiles));
    platform::WriteUtf16Field(folders.sTransFiles, KELT_MUTABLE_FIELD_BYTES(r, wszTransFiles));
    platform::WriteUtf16Field(folders.sSkinFiles, KELT_MUTABLE_FIELD_BYTES(r, wszSkinFiles));
    platform::WriteUtf16Field(folders.sPictureFiles, KELT_MUTABLE_FIELD_BYTES(r, wszPictureFiles));
    platform::WriteUtf16Field(folders.sCapturedFrames, KELT_MUTABLE_FIELD_BYTES(r, wszCapturedFrames));

    const sVideoCaptureSettings& video = m_VideoCapture;
    sVideoCaptureRecord& v = r.VideoCapture;
    v.bAvailable = video.bAvailable;
    platform::WriteUtf16Field(video.sDevicePath, KELT_MUTABLE_FIELD_BYTES(v, wszDevicePath));
    platform::WriteUtf16Field(video.sDeviceName, KELT_MUTABLE_FIELD_BYTES(v, wszDeviceName));
    v.dwImageWidth = video.dwImageWidth;
    v.dwImageHeight = video.dwImageHeight;
    v.bFlipHorizontal = video.bFlipHorizontal;
    v.bFlipVertical = video.bFlipVertical;
    v.nImageFormat = video.lImageFormat;
    v.dwJPEGQuality = video.dwJPEGQuality;
    v.bAutoStart = video.bAutoStart;
    v.bStoreAllCapturedFramesToDisk = video.bStoreAllCapturedFramesToDisk;
    v.bShowLiveImage = video.bShowLiveImage;

    r.bMakeSound = m_References.bMakeSound;
    r.bShowBestFit = m_References.bShowBestFit;
    r.bDisplayInSystemTray = m_References.bDisplayInSystemTray;
    r.dMaxBestFit = m_References.dMaxBestFit;
    r.bDisableMacros = m_References.bDisableMacros;

    r.bHeadLight_Enabled = arm.bHeadLight_Enabled;
    r.bHeadLight_AutoStart = arm.bHeadLight_AutoStart;
    r.bHaptic_Enabled = arm.bHaptic_Enabled;
    for (std::size_t i = 0; i < 3; ++i) r.btHapticReserved[i] = arm.byHapticReserved[i];
    // The position in the array carries the meaning: 0 enabled, 1 display a warning, 2 invalidate
    // the measurement, 3 play a sound. ConvertFrom reads the same positions, so the order must
    // change in both places or in neither.
    r.bProfileManagement[0] = arm.bProfileManagement_Enabled;
    r.bProfileManagement[1] = arm.bProfileManagement_DisplayWarningIfConditionsNotMet;
    r.bProfileManagement[2] = arm.bProfileManagement_InvalidateMeasurementIfConditionsNotMet;
    r.bProfileManagement[3] = arm.bProfileManagement_PlayASoundIfConditionsNotMet;
    r.dwTempComp_Enabled = arm.dwTempComp_Enabled;

    r.nKeepSilentPolicy = arm.eKeepSilentPolicyValue;
    r.stKeepSilentUntil = ToWireSystemTime(arm.stKeepSilentUntil);
    r.dwAskAdapterChangeQuestion = arm.bAskAdapterChangeQuestion;
    r.dwProbeManagement_LastPWLAdapterStatus = arm.dwProbeManagement_LastPWLAdapterStatus;
    r.qwProbeManagement_LastProbeID = arm.ui64ProbeManagement_LastProbeID;
    // The arm security identifier stays in the server: its field is sent as 0.
    r.bProbeManagement_AllowScanningWithAnotherProbePluggedIn =
        arm.bProbeManagement_AllowScanningWithAnotherProbePluggedIn;
    r.bPowerManagement_SleepModeEnabled = arm.bPowerManagement_SleepModeEnabled;
    r.bPowerManagement_SwitchOffEnabled = arm.bPowerManagement_SwitchOffEnabled;
    r.dwPowerManagement_SleepModeTime = arm.dwPowerManagement_SleepModeTime;
    r.dwPowerManagement_SwitchOffTime = arm.dwPowerManagement_SwitchOffTime;

    // Only these three flags show the current monitoring settings; the others in the block still
    // hold what SetRecordDefaults put there.
    r.SMART.bUploadEnabled = m_SMART.bUploadEnabled;
    r.SMART.bAlertNotificationEnabled = m_SMART.bAlertNotificationEnabled;
    r.SMART.bNewsNotificationEnabled = m_SMART.bNewsNotificationEnabled;

    platform::WriteUtf16Field(m_LaserTracker.sIPAddress,
                              KELT_MUTABLE_FIELD_BYTES(r, wszLaserTrackerIPAddress));
    r.wLaserTrackerIPPort = m_LaserTracker.wIPPort;
    return true;
}

// Returns the empty text when the record can be applied, otherwise the reason for the refusal, and
// changes no setting. It stops at the first problem, in the order mover type, feature pack,
// addresses.
std::string CKeltSettings::CheckRecord(const sSettingsRecord& r)
{
    // ConvertFrom calls this method with the lock already held, so the mutex behind Lock() has to
    // allow the same thread to take it again.
    std::lock_guard lock(Lock());
    const char* typeText = nullptr;
    const char* commTypeText = nullptr;
    // The look-up serves only as a test of the number; the two texts it supplies are not used.
    if (!MoverTypeTexts(r.nMoverType, typeText, commTypeText))
        return platform::Format("unknown mover type %d", static_cast<int32_t>(r.nMoverType));
    if (FeaturePackText(r.nFeaturePack) == nullptr)
        return platform::Format("unknown feature pack %d", static_cast<int32_t>(r.nFeaturePack));
    struct sAddress {
        std::span<const std::byte> field;
        const std::string& current;
        const char* pszName;
    };
    const sArmSettings& arm = m_Arm;
    // These eight pairs of field and current value are the ones ConvertFrom passes to
    // ApplyAddress. An address added there needs a row here as well; otherwise a text that is no
    // address would be dropped without a refusal.
    const sAddress addresses[] = {
        {KELT_FIELD_BYTES(r, wszIPAddress), arm.sIPAddress, "IPAddress"},
        {KELT_FIELD_BYTES(r, wszFP_None_IPAddress), arm.sFP_None_IPAddress, "FP_None_IPAddress"},
        {KELT_FIELD_BYTES(r, wszFP2_IPAddress), arm.sFP2_IPAddress, "FP2_IPAddress"},
        {KELT_FIELD_BYTES(r, wszFP2_Plus_IPAddress), arm.sFP2_Plus_IPAddress, "FP2_Plus_IPAddress"},
        {KELT_FIELD_BYTES(r, wszFP3_IPAddress), arm.sFP3_IPAddress, "FP3_IPAddress"},
        {KELT_FIELD_BYTES(r, wszFP3_Plus_IPAddress_Wired), arm.sFP3_Plus_IPAddress_Wired,
         "FP3_Plus_IPAddress_Wired"},
        {KELT_FIELD_BYTES(r, wszFP3_Plus_IPAddress_Wireless), arm.sFP3_Plus_IPAddress_Wireless,
         "FP3_Plus_IPAddress_Wireless"},
        {KELT_FIELD_BYTES(r, wszLaserTrackerIPAddress), m_LaserTracker.sIPAddress, "LaserTracker IPAddress"},
    };
    for (const sAddress& address : addresses)
        if (!ReceivedAddress(address.field, address.current))
            return platform::Format("%s is not an IPv4 address", address.pszName);
    return "";
}

// Applies a client's record to the settings in memory. *pbConnectionChanged becomes true when the
// mover type, the main arm address, the TV selection, the feature pack, a Wi-Fi text, or the
// tracker's address or port changed; other fields are applied without being reported. If either
// pointer is null it returns false and touches nothing. The flag is written at the end, so it
// stays false when the record is refused.
bool CKeltSettings::ConvertFrom(const sSettingsRecord* pRecord, bool* pbConnectionChanged)
{
    if (pRecord == nullptr || pbConnectionChanged == nullptr) return false;
    std::lock_guard lock(Lock());
    *pbConnectionChanged = false;
    bool result = false;
    return KELT_GUARDED("CKeltSettings::ConvertFrom", result, [&] {
        const sSettingsRecord& r = *pRecord;
        // The whole record is checked before anything is applied.
        std::string refusal = CheckRecord(r);
        if (!refusal.empty()) RaiseError("Settings record refused: %s", refusal);

        sArmSettings& arm = m_Arm;
        bool changed = false;
        arm.dwTakeDataOnMouse = r.dwTakeDataOnMouse;
        arm.ui64ForcedProbeID = r.qwForcedProbeID;
        // Compared before it is assigned, because the difference is what makes this a connection
        // change. The cast is covered by CheckRecord, which refuses numbers that MoverTypeTexts
        // does not know.
        if (arm.eType != r.nMoverType) {
            arm.eType = static_cast<eMoverType>(r.nMoverType);
            changed = true;
        }
        changed |= ApplyAddress(KELT_FIELD_BYTES(r, wszIPAddress), arm.sIPAddress);
        // The results of this and the next five calls are dropped on purpose of the rule above:
        // only the main address, not the one kept for each feature pack, counts as a connection
        // change.
        ApplyAddress(KELT_FIELD_BYTES(r, wszFP_None_IPAddress), arm.sFP_None_IPAddress);
        ApplyAddress(KELT_FIELD_BYTES(r, wszFP2_IPAddress), arm.sFP2_IPAddress);
        ApplyAddress(KELT_FIELD_BYTES(r, wszFP2_Plus_IPAddress), arm.sFP2_Plus_IPAddress);
        ApplyAddress(KELT_FIELD_BYTES(r, wszFP3_IPAddress), arm.sFP3_IPAddress);
        ApplyAddress(KELT_FIELD_BYTES(r, wszFP3_Plus_IPAddress_Wired), arm.sFP3_Plus_IPAddress_Wired);
        ApplyAddress(KELT_FIELD_BYTES(r, wszFP3_Plus_IPAddress_Wireless), arm.sFP3_Plus_IPAddress_Wireless);
        // The wire field is a number and every non-zero value means true. Converting it before the
        // comparison keeps a client that sends 2 for an already selected TV from being seen as a
        // change.
        if (arm.bTVSelected != (r.bTVSelected != 0)) {
            arm.bTVSelected = r.bTVSelected != 0;
            changed = true;
        }
        if (arm.eFP != r.nFeaturePack) {
            arm.eFP = static_cast<eFeaturePack>(r.nFeaturePack);
            changed = true;
        }
        arm.dwPlaybackVolume = r.dwPlaybackVolume;
        ApplyText(KELT_FIELD_BYTES(r, wszLanguage), m_General.sLanguage);
        arm.bStops_Enabled = r.bStops_Enabled != 0;
        arm.bStops_AllowMeasurement = r.bStops_AllowMeasurement != 0;
        arm.bRemoteMouse_Available = r.bRemoteMouse_Available != 0;
        arm.bRemoteMouse_AutoSuppress = r.bRemoteMouse_AutoSuppress != 0;
        for (std::size_t i = 0; i < 4; ++i)
            arm.dwRemoteMouse_ButtonFunction[i] = r.dwRemoteMouse_ButtonFunction[i];
        arm.dwRemoteMouse_MinMovementRequired = r.dwRemoteMouse_MinMovementRequired;
        arm.dwRemoteMouse_MinMovementRequiredWithButtonPressed =
            r.dwRemoteMouse_MinMovementRequiredWithButtonPressed;
        arm.bManageLongPressOnArmButtons = r.bManageLongPressOnArmButtons != 0;
        arm.dwLongPress_StartingTime = r.dwLongPress_StartingTime;
        for (std::size_t i = 0; i < 4; ++i)
            arm.bLongPress_PlaySoundOnArmButton[i] = r.bLongPress_PlaySoundOnArmButton[i] != 0;

        // The three Wi-Fi texts go together: one changed text replaces all three.
        std::string guid = arm.sWiFi_InterfaceGuid;
        std::string name = arm.sWiFi_InterfaceName;
        std::string profile = arm.sWiFi_ProfileName;
        // ApplyText works on copies here, so the arm keeps its old texts until it is known whether
        // one of the three differs.
        bool wifiChanged = ApplyText(KELT_FIELD_BYTES(r, wszWiFi_InterfaceGuid), guid);
        wifiChanged |= ApplyText(KELT_FIELD_BYTES(r, wszWiFi_InterfaceName), name);
        wifiChanged |= ApplyText(KELT_FIELD_BYTES(r, wszWiFi_ProfileName), profile);
        if (wifiChanged) {
            // The fields are read again instead of using the copies, so the three texts are stored
            // exactly as the client sent them. If only the profile name changed, a longer
            // interface name is therefore replaced by its cut form too.
            arm.sWiFi_InterfaceGuid = platform::ReadUtf16Field(KELT_FIELD_BYTES(r, wszWiFi_InterfaceGuid));
            arm.sWiFi_InterfaceName = platform::ReadUtf16Field(KELT_FIELD_BYTES(r, wszWiFi_InterfaceName));
            arm.sWiFi_ProfileName = platform::ReadUtf16Field(KELT_FIELD_BYTES(r, wszWiFi_ProfileName));
            changed = true;
        }
        // Kept outside the group above: switching the scan on or off neither replaces the texts
        // nor counts as a connection change.
        arm.bWiFi_Scan = r.bWiFi_Scan != 0;

        const sVideoCaptureRecord& v = r.VideoCapture;
        sVideoCaptureSettings& video = m_VideoCapture;
        video.bAvailable = v.bAvailable != 0;
        // A path the client returns unchanged is left alone, and a change of camera settings is
        // not reported through pbConnectionChanged.
        ApplyText(KELT_FIELD_BYTES(v, wszDevicePath), video.sDevicePath);
        ApplyText(KELT_FIELD_BYTES(v, wszDeviceName), video.sDeviceName);
        video.dwImageWidth = v.dwImageWidth;
        video.dwImageHeight = v.dwImageHeight;
        video.bFlipHorizontal = v.bFlipHorizontal != 0;
        video.bFlipVertical = v.bFlipVertical != 0;
        video.lImageFormat = v.nImageFormat;
        video.dwJPEGQuality = v.dwJPEGQuality;
        video.bAutoStart = v.bAutoStart != 0;
        video.bStoreAllCapturedFramesToDisk = v.bStoreAllCapturedFramesToDisk != 0;
        video.bShowLiveImage = v.bShowLiveImage != 0;

        m_References.bMakeSound = r.bMakeSound != 0;
        m_References.bShowBestFit = r.bShowBestFit != 0;
        m_References.bDisplayInSystemTray = r.bDisplayInSystemTray != 0;
        m_References.dMaxBestFit = r.dMaxBestFit;
        m_References.bDisableMacros = r.bDisableMacros != 0;

        arm.bHeadLight_Enabled = r.bHeadLight_Enabled != 0;
        arm.bHeadLight_AutoStart = r.bHeadLight_AutoStart != 0;
        arm.bHaptic_Enabled = r.bHaptic_Enabled != 0;
        for (std::size_t i = 0; i < 3; ++i) arm.byHapticReserved[i] = r.btHapticReserved[i];
        // Same positions as in FillRecord, from 0 for enabled to 3 for the sound.
        arm.bProfileManagement_Enabled = r.bProfileManagement[0] != 0;
        arm.bProfileManagement_DisplayWarningIfConditionsNotMet = r.bProfileManagement[1] != 0;
        arm.bProfileManagement_InvalidateMeasurementIfConditionsNotMet = r.bProfileManagement[2] != 0;
        arm.bProfileManagement_PlayASoundIfConditionsNotMet = r.bProfileManagement[3] != 0;
        arm.dwTempComp_Enabled = r.dwTempComp_Enabled;

        arm.eKeepSilentPolicyValue = static_cast<eKeepSilentPolicy>(r.nKeepSilentPolicy);
        arm.stKeepSilentUntil = FromWireSystemTime(r.stKeepSilentUntil);
        arm.bAskAdapterChangeQuestion = r.dwAskAdapterChangeQuestion != 0;
        arm.dwProbeManagement_LastPWLAdapterStatus = r.dwProbeManagement_LastPWLAdapterStatus;
        arm.ui64ProbeManagement_LastProbeID = r.qwProbeManagement_LastProbeID;
        // ProbeManagement_LastArmSecurityID is the server's own: a client's value is ignored.
        arm.bProbeManagement_AllowScanningWithAnotherProbePluggedIn =
            r.bProbeManagement_AllowScanningWithAnotherProbePluggedIn != 0;
        arm.bPowerManagement_SleepModeEnabled = r.bPowerManagement_SleepModeEnabled != 0;
        arm.bPowerManagement_SwitchOffEnabled = r.bPowerManagement_SwitchOffEnabled != 0;
        arm.dwPowerManagement_SleepModeTime = r.dwPowerManagement_SleepModeTime;
        arm.dwPowerManagement_SwitchOffTime = r.dwPowerManagement_SwitchOffTime;

        // The rest of the SMART block is left out because FillRecord sends defaults in it. Copying
        // it back would, for example, turn a stored purge period of 2000 into 1440 as soon as a
        // client returned the record.
        m_SMART.bUploadEnabled = r.SMART.bUploadEnabled != 0;
        m_SMART.bAlertNotificationEnabled = r.SMART.bAlertNotificationEnabled != 0;
        m_SMART.bNewsNotificationEnabled = r.SMART.bNewsNotificationEnabled != 0;

        // The |= always evaluates the call on its right. Written as changed || ApplyAddress(...),
        // the new tracker address would not be stored whenever an earlier field had already
        // changed.
        changed |= ApplyAddress(KELT_FIELD_BYTES(r, wszLaserTrackerIPAddress), m_LaserTracker.sIPAddress);
        if (m_LaserTracker.wIPPort != r.wLaserTrackerIPPort) {
            m_LaserTracker.wIPPort = r.wLaserTrackerIPPort;
            changed = true;
        }
        *pbConnectionChanged = changed;
        return true;
    });
}
