/*
 * Fixes the byte layout of a settings record at compile time; nothing here runs. The video capture
 * and SMART areas are separate structs embedded by value in sSettingsRecord, so a size change in
 * either moves every member after it. One-byte packing keeps the compiler from adding padding,
 * which is why the gaps are spelled out as reserved members. The assertions then tie sizes and
 * named members to byte positions, so an edit that shifts a checked member stops the build instead
 * of silently breaking clients compiled against the old layout.
 */
#pragma once
// sSettingsRecord: the flat, fixed-size copy of most settings that privileged
// clients ask for (chunk 5004) and send back changed (request 5004). A wire format
// shared with separately built clients: 8,360 bytes, little-endian, wide texts
// UTF-16LE zero-terminated inside their fields, reserved bytes zero. Filled by
// CKeltSettings::FillRecord and applied by CKeltSettings::ConvertFrom.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/wire_system_time.h"

// The numbers lie in the record in the machine's own byte order. On a big-endian target the size
// and offset assertions would still pass while each multi-byte number came out reversed, so byte
// order needs its own check.
static_assert(std::endian::native == std::endian::little, "the settings record is little-endian");

#pragma pack(push, 1)

// A SYSTEMTIME as it lies in the record.
// The VideoCapture area.
struct sVideoCaptureRecord {
    // Flags are uint8_t rather than bool because the bytes can come from another program: a
    // uint8_t may hold any value, while reading a bool whose byte is neither 0 nor 1 is undefined.
    uint8_t bAvailable;
    // The number in a btReserved name is the member's decimal offset within its own struct, here
    // 1. This byte puts the text after it on an even offset. Keep name and position in step when
    // the layout is edited.
    uint8_t btReserved1;
    // Room for 200 UTF-16 units and the terminating zero, 402 bytes in all. A character outside
    // the basic plane takes two units, so the limit counts units, not characters.
    char16_t wszDevicePath[201];
    char16_t wszDeviceName[101];
    // The name ends at 404 + 101 * 2 = 606, and two more bytes bring the 32-bit width to 608, a
    // multiple of four.
    uint8_t btReserved606[2];
    uint32_t dwImageWidth;
    uint32_t dwImageHeight;
    uint8_t bFlipHorizontal;
    uint8_t bFlipVertical;
    uint8_t btReserved618[2];
    int32_t nImageFormat;
    uint32_t dwJPEGQuality;
    uint8_t bAutoStart;
    uint8_t bStoreAllCapturedFramesToDisk;
    uint8_t bShowLiveImage;
    uint8_t btReserved631;
};
// The last reserved byte sits at 631, which makes 632. The size matters beyond this struct: the
// outer record places bMakeSound at 7440 + 632 = 8072.
static_assert(sizeof(sVideoCaptureRecord) == 632);
static_assert(offsetof(sVideoCaptureRecord, wszDevicePath) == 2);
static_assert(offsetof(sVideoCaptureRecord, wszDeviceName) == 404);
static_assert(offsetof(sVideoCaptureRecord, dwImageWidth) == 608);
static_assert(offsetof(sVideoCaptureRecord, dwImageHeight) == 612);
static_assert(offsetof(sVideoCaptureRecord, bFlipHorizontal) == 616);
static_assert(offsetof(sVideoCaptureRecord, bFlipVertical) == 617);
static_assert(offsetof(sVideoCaptureRecord, nImageFormat) == 620);
static_assert(offsetof(sVideoCaptureRecord, dwJPEGQuality) == 624);
static_assert(offsetof(sVideoCaptureRecord, bAutoStart) == 628);
static_assert(offsetof(sVideoCaptureRecord, bStoreAllCapturedFramesToDisk) == 629);
static_assert(offsetof(sVideoCaptureRecord, bShowLiveImage) == 630);

// The SMART area.
struct sSMARTRecord {
    // Two flags and two reserved bytes fill the first four bytes, so the 32-bit members that
    // follow start on multiples of four.
    uint8_t bStorageEnabled;
    uint8_t bUploadEnabled;
    uint8_t btReserved2[2];
    uint32_t dwPurgePeriod;
    uint32_t dwPurgeNbDaysToKeepCustomer;
    uint32_t dwPurgeNbDaysToKeepCalibration;
    // The neighbouring offsets leave exactly 16 bytes for a date: this one starts at 16 and the
    // next member at 32. If sWireSystemTime changed size, the assertions below would fail.
    sWireSystemTime stPurgeLastRunDateTime;
    uint32_t dwExportationPeriod;
    sWireSystemTime stExportationLastRunDateTime;
    uint32_t dwArmIdleTime;
    int32_t nLoggingLevel;
    uint32_t dwSampleStackSize;
    uint32_t dwMonitoringTimeAfterTilt;
    uint32_t dwRTCCAlarmLowPowerMode;
    uint32_t dwRTCCAlarmActivePowerMode;
    uint32_t dwShockMinTime;
    int32_t nThresholdLowBattery;
    uint32_t dwEventsBufferSize;
    uint32_t dwThresholdLookupPeriod;
    uint8_t bAlertNotificationEnabled;
    uint8_t bNewsNotificationEnabled;
    uint8_t btReserved94[2];
};
// Ten 32-bit members run from 52 to 92, then two flags and two reserved bytes end the area at 96.
static_assert(sizeof(sSMARTRecord) == 96);
static_assert(offsetof(sSMARTRecord, bUploadEnabled) == 1);
static_assert(offsetof(sSMARTRecord, dwPurgePeriod) == 4);
static_assert(offsetof(sSMARTRecord, dwPurgeNbDaysToKeepCustomer) == 8);
static_assert(offsetof(sSMARTRecord, dwPurgeNbDaysToKeepCalibration) == 12);
static_assert(offsetof(sSMARTRecord, stPurgeLastRunDateTime) == 16);
static_assert(offsetof(sSMARTRecord, dwExportationPeriod) == 32);
static_assert(offsetof(sSMARTRecord, stExportationLastRunDateTime) == 36);
static_assert(offsetof(sSMARTRecord, dwArmIdleTime) == 52);
static_assert(offsetof(sSMARTRecord, nLoggingLevel) == 56);
static_assert(offsetof(sSMARTRecord, dwSampleStackSize) == 60);
static_assert(offsetof(sSMARTRecord, dwMonitoringTimeAfterTilt) == 64);
static_assert(offsetof(sSMARTRecord, dwRTCCAlarmLowPowerMode) == 68);
static_assert(offsetof(sSMARTRecord, dwRTCCAlarmActivePowerMode) == 72);
static_assert(offsetof(sSMARTRecord, dwShockMinTime) == 76);
static_assert(offsetof(sSMARTRecord, nThresholdLowBattery) == 80);
static_assert(offsetof(sSMARTRecord, dwEventsBufferSize) == 84);
static_assert(offsetof(sSMARTRecord, dwThresholdLookupPeriod) == 88);
static_assert(offsetof(sSMARTRecord, bAlertNotificationEnabled) == 92);
static_assert(offsetof(sSMARTRecord, bNewsNotificationEnabled) == 93);

// Since the receiver does not use the version when applying a record, raising this number does not
// protect against a changed layout. Offsets and total size have to stay as they are for existing
// clients, whatever the number says.
inline constexpr uint32_t kSettingsRecordVersion = 17;

// Packing gives this type an alignment of 1, so a record may start at any address. Read and write
// members by value; a plain pointer to, say, the double or a 64-bit member may be misaligned.
struct sSettingsRecord {
    uint32_t dwVersion;  // always 17; not used when applying
    uint8_t btReserved4[4];
    int32_t nMoverType;
    // Seven address texts of 35 units, 70 bytes each, follow one another: 12 + 7 * 70 = 502, and
    // two reserved bytes then bring the 64-bit probe ID to 504, a multiple of eight. Each holds at
    // most 34 units before its zero.
    char16_t wszIPAddress[35];
    char16_t wszFP_None_IPAddress[35];
    char16_t wszFP2_IPAddress[35];
    char16_t wszFP2_Plus_IPAddress[35];
    char16_t wszFP3_IPAddress[35];
    char16_t wszFP3_Plus_IPAddress_Wired[35];
    char16_t wszFP3_Plus_IPAddress_Wireless[35];
    uint8_t btReserved502[2];
    uint64_t qwForcedProbeID;
    uint32_t dwTakeDataOnMouse;
    uint8_t btReserved516;
    uint8_t bTVSelected;
    uint8_t btReserved518[2];
    int32_t nFeaturePack;
    char16_t wszWiFi_InterfaceGuid[41];
    char16_t wszWiFi_InterfaceName[257];
    char16_t wszWiFi_ProfileName[257];
    uint8_t bWiFi_Scan;
    uint8_t btReserved1635;
    uint32_t dwPlaybackVolume;
    char16_t wszLanguage[6];
    uint8_t bStops_Enabled;
    uint8_t bStops_AllowMeasurement;
    uint8_t btReserved1654[2];
    uint8_t bRemoteMouse_Available;
    uint8_t bRemoteMouse_AutoSuppress;
    uint8_t btReserved1658[2];
    // Four 32-bit entries take 16 bytes, from 1660 to 1676. Adding an entry would move everything
    // behind it.
    uint32_t dwRemoteMouse_ButtonFunction[4];
    uint32_t dwRemoteMouse_MinMovementRequired;
    uint32_t dwRemoteMouse_MinMovementRequiredWithButtonPressed;
    uint8_t bManageLongPressOnArmButtons;
    uint8_t btReserved1685[3];
    uint32_t dwLongPress_StartingTime;
    // One byte per entry here, unlike the 32-bit button functions above, so the four entries end
    // at 1696, where the folder texts begin.
    uint8_t bLongPress_PlaySoundOnArmButton[4];
    // Eleven folder texts of 261 units, 522 bytes each, take 5742 bytes and end at 7438. Although
    // they are not applied, they must keep their space, because the members behind them are found
    // by offset.
    char16_t wszKelt[261];  // the folders are sent, never applied
    char16_t wszArmSpecsFiles[261];
    char16_t wszCalibDataFiles[261];
    char16_t wszArtefactFiles[261];
    char16_t wsz3DObjectFiles[261];
    char16_t wszScriptFiles[261];
    char16_t wszSoundFiles[261];
    char16_t wszTransFiles[261];
    char16_t wszSkinFiles[261];
    char16_t wszPictureFiles[261];
    char16_t wszCapturedFrames[261];
    uint8_t btReserved7438[2];
    sVideoCaptureRecord VideoCapture;
    uint8_t bMakeSound;
    uint8_t bShowBestFit;
    uint8_t bDisplayInSystemTray;
    uint8_t btReserved8075[5];
    double dMaxBestFit;
    uint8_t bDisableMacros;
    uint8_t btReserved8089[7];
    uint8_t bHeadLight_Enabled;
    uint8_t bHeadLight_AutoStart;
    uint8_t bHaptic_Enabled;
    // Not padding like the btReserved members: these bytes carry content for clients, so clearing
    // them along with the reserved bytes would lose it. They occupy 8099 to 8101.
    uint8_t btHapticReserved[3];    // kept by the server for its clients
    // Indexed in the order listed, so PlayASound is entry 3, at offset 8105. Reordering the
    // entries would change their meaning without tripping an assertion, since only the start of
    // the array is checked.
    uint8_t bProfileManagement[4];  // Enabled, DisplayWarning, InvalidateMeasurement, PlayASound
    uint8_t btReserved8106[2];
    uint32_t dwTempComp_Enabled;
    uint32_t dwAlwaysOne;  // always 1; not used when applying
    uint8_t btReserved8116[4];
    int32_t nKeepSilentPolicy;
    sWireSystemTime stKeepSilentUntil;
    uint32_t dwAskAdapterChangeQuestion;
    uint32_t dwProbeManagement_LastPWLAdapterStatus;
    uint8_t btReserved8148[4];
    uint64_t qwProbeManagement_LastProbeID;
    // Holds its eight bytes even though the value is unused; removing it would pull the next flag
    // from 8168 to 8160.
    uint64_t qwProbeManagement_LastArmSecurityID;  // never sent, ignored when received
    uint8_t bProbeManagement_AllowScanningWithAnotherProbePluggedIn;
    uint8_t btReserved8169[7];
    uint8_t bPowerManagement_SleepModeEnabled;
    uint8_t bPowerManagement_SwitchOffEnabled;
    uint8_t btReserved8178[2];
    uint32_t dwPowerManagement_SleepModeTime;
    uint32_t dwPowerManagement_SwitchOffTime;
    // The area takes its full 96 bytes, 8188 to 8284, even though just three flags in it are
    // exchanged. A value placed in one of its other members does not reach the settings.
    sSMARTRecord SMART;  // only UploadEnabled and the two notification flags travel
    char16_t wszLaserTrackerIPAddress[35];
    // The text before it ends at 8284 + 70 = 8354, an even offset, so the 16-bit port needs no
    // reserved bytes in front.
    uint16_t wLaserTrackerIPPort;
    uint8_t bScanningBranchChanged;  // set by a client that changed the scanning settings; 0 when filled
    // Brings the end from 8357 to 8360, a multiple of eight, so records laid end to end keep their
    // 64-bit members on multiples of eight from the first one.
    uint8_t btReserved8357[3];
};

#pragma pack(pop)

// Catches a change at the tail, which no offset check would see. Offsets do not reveal a change of
// type at equal width, such as signed for unsigned; that has to be checked by hand.
static_assert(sizeof(sSettingsRecord) == 8360);
static_assert(offsetof(sSettingsRecord, nMoverType) == 8);
static_assert(offsetof(sSettingsRecord, wszIPAddress) == 12);
static_assert(offsetof(sSettingsRecord, wszFP_None_IPAddress) == 82);
static_assert(offsetof(sSettingsRecord, wszFP2_IPAddress) == 152);
static_assert(offsetof(sSettingsRecord, wszFP2_Plus_IPAddress) == 222);
static_assert(offsetof(sSettingsRecord, wszFP3_IPAddress) == 292);
static_assert(offsetof(sSettingsRecord, wszFP3_Plus_IPAddress_Wired) == 362);
static_assert(offsetof(sSettingsRecord, wszFP3_Plus_IPAddress_Wireless) == 432);
static_assert(offsetof(sSettingsRecord, qwForcedProbeID) == 504);
static_assert(offsetof(sSettingsRecord, dwTakeDataOnMouse) == 512);
static_assert(offsetof(sSettingsRecord, bTVSelected) == 517);
static_assert(offsetof(sSettingsRecord, nFeaturePack) == 520);
static_assert(offsetof(sSettingsRecord, wszWiFi_InterfaceGuid) == 524);
static_assert(offsetof(sSettingsRecord, wszWiFi_InterfaceName) == 606);
static_assert(offsetof(sSettingsRecord, wszWiFi_ProfileName) == 1120);
static_assert(offsetof(sSettingsRecord, bWiFi_Scan) == 1634);
static_assert(offsetof(sSettingsRecord, dwPlaybackVolume) == 1636);
static_assert(offsetof(sSettingsRecord, wszLanguage) == 1640);
static_assert(offsetof(sSettingsRecord, bStops_Enabled) == 1652);
static_assert(offsetof(sSettingsRecord, bStops_AllowMeasurement) == 1653);
static_assert(offsetof(sSettingsRecord, bRemoteMouse_Available) == 1656);
static_assert(offsetof(sSettingsRecord, bRemoteMouse_AutoSuppress) == 1657);
static_assert(offsetof(sSettingsRecord, dwRemoteMouse_ButtonFunction) == 1660);
static_assert(offsetof(sSettingsRecord, dwRemoteMouse_MinMovementRequired) == 1676);
static_assert(offsetof(sSettingsRecord, dwRemoteMouse_MinMovementRequiredWithButtonPressed) == 1680);
static_assert(offsetof(sSettingsRecord, bManageLongPressOnArmButtons) == 1684);
static_assert(offsetof(sSettingsRecord, dwLongPress_StartingTime) == 1688);
static_assert(offsetof(sSettingsRecord, bLongPress_PlaySoundOnArmButton) == 1692);
static_assert(offsetof(sSettingsRecord, wszKelt) == 1696);
static_assert(offsetof(sSettingsRecord, wszArmSpecsFiles) == 2218);
static_assert(offsetof(sSettingsRecord, wszCalibDataFiles) == 2740);
static_assert(offsetof(sSettingsRecord, wszArtefactFiles) == 3262);
static_assert(offsetof(sSettingsRecord, wsz3DObjectFiles) == 3784);
static_assert(offsetof(sSettingsRecord, wszScriptFiles) == 4306);
static_assert(offsetof(sSettingsRecord, wszSoundFiles) == 4828);
static_assert(offsetof(sSettingsRecord, wszTransFiles) == 5350);
static_assert(offsetof(sSettingsRecord, wszSkinFiles) == 5872);
static_assert(offsetof(sSettingsRecord, wszPictureFiles) == 6394);
static_assert(offsetof(sSettingsRecord, wszCapturedFrames) == 6916);
static_assert(offsetof(sSettingsRecord, VideoCapture) == 7440);
static_assert(offsetof(sSettingsRecord, bMakeSound) == 8072);
static_assert(offsetof(sSettingsRecord, bShowBestFit) == 8073);
static_assert(offsetof(sSettingsRecord, bDisplayInSystemTray) == 8074);
static_assert(offsetof(sSettingsRecord, dMaxBestFit) == 8080);
static_assert(offsetof(sSettingsRecord, bDisableMacros) == 8088);
static_assert(offsetof(sSettingsRecord, bHeadLight_Enabled) == 8096);
static_assert(offsetof(sSettingsRecord, bHeadLight_AutoStart) == 8097);
static_assert(offsetof(sSettingsRecord, bHaptic_Enabled) == 8098);
static_assert(offsetof(sSettingsRecord, btHapticReserved) == 8099);
static_assert(offsetof(sSettingsRecord, bProfileManagement) == 8102);
static_assert(offsetof(sSettingsRecord, dwTempComp_Enabled) == 8108);
static_assert(offsetof(sSettingsRecord, dwAlwaysOne) == 8112);
static_assert(offsetof(sSettingsRecord, nKeepSilentPolicy) == 8120);
static_assert(offsetof(sSettingsRecord, stKeepSilentUntil) == 8124);
static_assert(offsetof(sSettingsRecord, dwAskAdapterChangeQuestion) == 8140);
static_assert(offsetof(sSettingsRecord, dwProbeManagement_LastPWLAdapterStatus) == 8144);
static_assert(offsetof(sSettingsRecord, qwProbeManagement_LastProbeID) == 8152);
static_assert(offsetof(sSettingsRecord, qwProbeManagement_LastArmSecurityID) == 8160);
static_assert(offsetof(sSettingsRecord, bProbeManagement_AllowScanningWithAnotherProbePluggedIn) == 8168);
static_assert(offsetof(sSettingsRecord, bPowerManagement_SleepModeEnabled) == 8176);
static_assert(offsetof(sSettingsRecord, bPowerManagement_SwitchOffEnabled) == 8177);
static_assert(offsetof(sSettingsRecord, dwPowerManagement_SleepModeTime) == 8180);
static_assert(offsetof(sSettingsRecord, dwPowerManagement_SwitchOffTime) == 8184);
static_assert(offsetof(sSettingsRecord, SMART) == 8188);
static_assert(offsetof(sSettingsRecord, wszLaserTrackerIPAddress) == 8284);
static_assert(offsetof(sSettingsRecord, wLaserTrackerIPPort) == 8354);
static_assert(offsetof(sSettingsRecord, bScanningBranchChanged) == 8356);
