/*
 * Moves the arm and arm-model settings between their registry areas and the m_Arm and m_ArmModel
 * members of CKeltSettings. Reading turns stored texts into enum values through two tables and a
 * few fixed words, and writing goes back through the same ones, so both directions share one
 * vocabulary. ReadArm fills m_Arm field by field, while WriteArm first works out whatever may be
 * refused, then writes the groups its flags ask for and commits them as one batch. The value names
 * are repeated as literals in reader and writer, so a rename has to be made in both.
 */
#include "foundation/settings/sections/settings_arm.h"

#include "foundation/arm_security_id.h"
#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/registry_key.h"
#include "foundation/settings/kelt_settings.h"
#include "foundation/text/decimal_text.h"
#include "platform/text.h"

namespace {

// One row ties a mover type to its two stored texts. The pointers refer to string literals, which
// live as long as the program, so they can be handed out without copying.
struct sMoverTypeText {
    eMoverType eType;
    const char* pszType;
    const char* pszCommType;
};

// Searched by text in MoverTypeOf and by eType in MoverTypeTexts, so a row's position is not its
// enum value: MOVER_ORX_TCP is 7 yet sits third. A type without a row cannot be saved, because
// WriteArm raises an error for it.
constexpr sMoverTypeText kMoverTypes[] = {
    {MOVER_ORX_USB, "Orx", "USB"},
    {MOVER_ORX_WIFI, "Orx", "WiFi"},
    {MOVER_ORX_TCP, "Orx", "TCP"},
    {MOVER_QUOLLA_LINKED_TCP, "Quolla", "LinkedTCP"},
    {MOVER_QUOLLA_WIFI, "Quolla", "WiFi"},
    {MOVER_TAVERO_USB, "Tavero", "USB"},
    {MOVER_TAVERO_WIFI, "Tavero", "WiFi"},
    {MOVER_NONE, "", ""},
    {MOVER_TRACKER_MX, "VentrelTracker (Morlex)", ""},
    {MOVER_TRACKER_QBK, "VentrelTracker (QBK)", ""},
};

// The index is the eFeaturePack value, so the order must follow the enum: index 3 is "FP2+" and
// FEATURE_PACK_FP2_PLUS is 3. ReadFeaturePack casts the index to the enum and FeaturePackText
// indexes with the enum value, so a text put in the wrong place shifts both.
constexpr const char* kFeaturePacks[] = {"None", "FP1", "FP2", "FP2+", "FP3", "FP3+", "FP4"};

// KeepSilentText writes these words and ReadKeepSilent compares them with case counting. If one is
// changed, a value stored with the old word is no longer recognised and is tried as a date
// instead.
constexpr const char* kNewProbe = "new_probe";
constexpr const char* kNewArm = "new_arm";
constexpr const char* kIndefinitely = "indefinitely";

// The mover type of the stored Type and CommType texts (compared without case).
eMoverType MoverTypeOf(const std::string& type, const std::string& commType)
{
    // An empty Type is the "none" mover, written as two empty texts.
    if (type.empty()) return MOVER_NONE;
    // The trackers are settled before the loop because their rows hold an empty CommType. In the
    // loop, a tracker stored with a CommType such as "TCP" would count as a known type with an
    // unsupported connection and raise an error.
    if (platform::EqualsNoCase(type, "VentrelTracker (Morlex)")) return MOVER_TRACKER_MX;
    if (platform::EqualsNoCase(type, "VentrelTracker (QBK)")) return MOVER_TRACKER_QBK;
    // Tells apart the two ways the search can fail. "Tavero" with "TCP" matches two rows by type
    // but neither by connection, so an error is raised; a type such as "Foo" matches no row and
    // goes on to the fallback.
    bool knownType = false;
    for (const sMoverTypeText& entry : kMoverTypes) {
        if (!platform::EqualsNoCase(type, entry.pszType)) continue;
        knownType = true;
        // Several rows share one type, so a connection that differs only moves the search on:
        // "orx" with "tcp" passes the USB and WiFi rows and returns MOVER_ORX_TCP from the third.
        if (platform::EqualsNoCase(commType, entry.pszCommType)) return entry.eType;
    }
    if (knownType) RaiseError("Unsupported communication type");
    // An unknown type is replaced rather than refused, so reading can go on. Unless eType changes
    // in between, the next WriteArm with the general group stores "Orx" and "USB" over the unknown
    // text.
    LogError("Unknown PCMM type -> switch to Orx USB");
    return MOVER_ORX_USB;
}

// Produces the text that ReadKeepSilent turns back into a policy. Only the date policy uses
// stKeepSilentUntil; a date still held there under another policy is not stored. KEEP_SILENT_NO
// and any value outside the enum reach the default case and give an empty text.
std::string KeepSilentText(const sArmSettings& arm)
{
    switch (arm.eKeepSilentPolicyValue) {
        case KEEP_SILENT_UNTIL_NEW_PROBE:
            return kNewProbe;
        case KEEP_SILENT_UNTIL_NEW_ARM:
            return kNewArm;
        case KEEP_SILENT_UNTIL_DATE:
            return SettingsDateText(arm.stKeepSilentUntil);
        case KEEP_SILENT_INDEFINITELY:
            return kIndefinitely;
        default:
            return "";
    }
}

// Sets the policy on every path, so an earlier policy never survives a read. Whatever is not one
// of the fixed words is tried as a date. A value that cannot be read, or a text that is neither
// word nor date, ends as KEEP_SILENT_NO, so a damaged entry does not silence the warning.
void ReadKeepSilent(cRegistryKey& key, sArmSettings& arm)
{
    std::string text;
    if (!key.ReadCString("ProbeManagement_NonRepeatable_KeepSilentUntil", text, false))
        arm.eKeepSilentPolicyValue = KEEP_SILENT_NO;
    else if (text == kNewProbe)
        arm.eKeepSilentPolicyValue = KEEP_SILENT_UNTIL_NEW_PROBE;
    else if (text == kNewArm)
        arm.eKeepSilentPolicyValue = KEEP_SILENT_UNTIL_NEW_ARM;
    else if (text == kIndefinitely)
        arm.eKeepSilentPolicyValue = KEEP_SILENT_INDEFINITELY;
    else if (ParseSystemTime(text, arm.stKeepSilentUntil))
        arm.eKeepSilentPolicyValue = KEEP_SILENT_UNTIL_DATE;
    else
        arm.eKeepSilentPolicyValue = KEEP_SILENT_NO;
}

// Leaves eFP as it was when the value cannot be read or matches no pack; unlike an unsupported
// CommType, an unknown text raises no error here. Case is ignored: "fp3+" matches index 5, which
// is FEATURE_PACK_FP3_PLUS. The texts all differ, so at most one index matches although the loop
// runs to its end.
void ReadFeaturePack(cRegistryKey& key, sArmSettings& arm)
{
    std::string text;
    if (!key.ReadCString("FeaturePack", text, false)) return;
    for (int32_t pack = 0; pack < static_cast<int32_t>(std::size(kFeaturePacks)); ++pack)
        if (platform::EqualsNoCase(text, kFeaturePacks[pack])) arm.eFP = static_cast<eFeaturePack>(pack);
}

}  // namespace

// Neither output is assigned when the result is false, so a caller must test the result before
// using them. Type 7 gives "Orx" and "TCP", while 8 is in no row and gives false. MOVER_NONE
// succeeds with two empty texts, so an empty text is no sign of failure.
bool MoverTypeTexts(int32_t type, const char*& typeText, const char*& commTypeText)
{
    for (const sMoverTypeText& entry : kMoverTypes) {
        if (entry.eType != type) continue;
        typeText = entry.pszType;
        commTypeText = entry.pszCommType;
        return true;
    }
    return false;
}

// Takes a plain integer, so both ends are checked before it is used as an index: 6 gives "FP4",
// while -1 and 7 give null.
const char* FeaturePackText(int32_t featurePack)
{
    if (featurePack < 0 || featurePack >= static_cast<int32_t>(std::size(kFeaturePacks))) return nullptr;
    return kFeaturePacks[featurePack];
}

// Reads straight into m_Arm rather than into a copy, so the fields change one after another, and
// an error raised on the way leaves those already read in place. A missing area is to be raised as
// an error, not passed over.
void CKeltSettings::ReadArm()
{
    cRegistryKey key;
    OpenSettingsArea(key, SettingsAreaPath("Arm"), eMissingArea::Raise);
    sArmSettings& arm = m_Arm;

    key.ReadCString("Firmware", arm.sFirmware, false);
    ReadFeaturePack(key, arm);
    std::string type;
    std::string commType;
    key.ReadCString("Type", type, true);
    key.ReadCString("CommType", commType, true);
    // Both texts are needed to decide the type, hence the two locals. If MoverTypeOf raises an
    // error, eType keeps its earlier value and nothing below is read.
    arm.eType = MoverTypeOf(type, commType);

    key.ReadCString("IPAddress", arm.sIPAddress, true);
    key.ReadBool("TVSelected", arm.bTVSelected, false);
    // The addresses per feature pack are kept side by side with IPAddress; nothing here picks one
    // of them by arm.eFP.
    key.ReadCString("FP_None_IPAddress", arm.sFP_None_IPAddress, false);
    key.ReadCString("FP_One_IPAddress", arm.sFP_One_IPAddress, false);
    key.ReadCString("FP2_IPAddress", arm.sFP2_IPAddress, false);
    key.ReadCString("FP2_Plus_IPAddress", arm.sFP2_Plus_IPAddress, false);
    key.ReadCString("FP3_IPAddress", arm.sFP3_IPAddress, false);
    key.ReadCString("FP3_Plus_IPAddress_Wired", arm.sFP3_Plus_IPAddress_Wired, false);
    key.ReadCString("FP3_Plus_IPAddress_Wireless", arm.sFP3_Plus_IPAddress_Wireless, false);
    key.ReadCString("IPMask", arm.sIPMask, true);
    key.ReadDWord("NumberOfReadings", arm.dwNumberOfReadings, true);
    key.ReadDWord("DelayBetweenReadings", arm.dwDelayBetweenReadings, true);
    key.ReadDWord("TakeDataOnMouse", arm.dwTakeDataOnMouse, true);
    // Probe ids are 64 bits wide and a registry DWORD holds 32, so they are stored as text.
    key.ReadUInt64Text("ForcedProbeID", arm.ui64ForcedProbeID, false);
    key.ReadDWord("PlaybackVolume", arm.dwPlaybackVolume, false);
    key.ReadBool("Stops_Enabled", arm.bStops_Enabled, false);
    key.ReadBool("Stops_AllowMeasurement", arm.bStops_AllowMeasurement, false);
    key.ReadBool("RemoteMouse_Available", arm.bRemoteMouse_Available, false);
    key.ReadBool("RemoteMouse_AutoSuppress", arm.bRemoteMouse_AutoSuppress, false);
    // The number in the value name is the array index, counted from zero: four entries give
    // RemoteMouse_Button0Function to RemoteMouse_Button3Function. WriteArm builds the names in the
    // same way and must stay in step.
    for (std::size_t i = 0; i < arm.dwRemoteMouse_ButtonFunction.size(); ++i)
        key.ReadDWord(platform::Format("RemoteMouse_Button%uFunction", i),
                      arm.dwRemoteMouse_ButtonFunction[i], false);
    key.ReadDWord("RemoteMouse_MinMovementRequired", arm.dwRemoteMouse_MinMovementRequired, false);
    key.ReadDWord("RemoteMouse_MinMovementRequiredWithButtonPressed",
                  arm.dwRemoteMouse_MinMovementRequiredWithButtonPressed, false);
    key.ReadBool("ManageLongPressOnArmButtons", arm.bManageLongPressOnArmButtons, false);
    for (std::size_t i = 0; i < arm.bLongPress_PlaySoundOnArmButton.size(); ++i)
        key.ReadBool(platform::Format("LongPress_PlaySoundOnArmButton%u", i),
                     arm.bLongPress_PlaySoundOnArmButton[i], false);
    key.ReadDWord("LongPress_StartingTime", arm.dwLongPress_StartingTime, false);
    key.ReadCString("WiFi_InterfaceGuid", arm.sWiFi_InterfaceGuid, false);
    key.ReadCString("WiFi_InterfaceName", arm.sWiFi_InterfaceName, false);
    key.ReadCString("WiFi_ProfileName", arm.sWiFi_ProfileName, false);
    key.ReadBool("WiFi_UseWLANAPI", arm.bWiFi_UseWLANAPI, false);
    key.ReadBool("WiFi_Scan", arm.bWiFi_Scan, false);
    key.ReadDWord("MaxCaptureFrequency", arm.dwMaxCaptureFrequency, false);
    key.ReadDWord("MaxCaptureFrequencyWhenNoClient", arm.dwMaxCaptureFrequencyWhenNoClient, false);
    key.ReadBool("USB_CypressDriverAvailable", arm.bUSB_CypressDriverAvailable, false);
    key.ReadBool("USB_JungoDriverAvailable", arm.bUSB_JungoDriverAvailable, false);
    key.ReadBool("SoundOnEvent_Enabled", arm.bSoundOnEvent_Enabled, false);
    key.ReadDWord("SoundOnEvent_EventEasyFlagSet_ContactProbes",
                  arm.dwSoundOnEvent_EventEasyFlagSet_ContactProbes, false);
    key.ReadDWord("SoundOnEvent_EventScanningStartFlagSet", arm.dwSoundOnEvent_EventScanningStartFlagSet,
                  false);
    key.ReadDWord("SoundOnEvent_EventScanningStopFlagSet", arm.dwSoundOnEvent_EventScanningStopFlagSet,
                  false);
    key.ReadBool("HeadLight_Enabled", arm.bHeadLight_Enabled, false);
    key.ReadBool("HeadLight_AutoStart", arm.bHeadLight_AutoStart, false);
    key.ReadBool("Haptic_Enabled", arm.bHaptic_Enabled, false);
    // The index is signed and starts at -1, so it goes through the long-text calls instead of the
    // unsigned DWord ones.
    key.ReadLongText("SelectedProfileIndex", arm.lSelectedProfileIndex, false);
    key.ReadBool("ProfileManagement_Enabled", arm.bProfileManagement_Enabled, false);
    key.ReadBool("ProfileManagement_DisplayWarningIfConditionsNotMet",
                 arm.bProfileManagement_DisplayWarningIfConditionsNotMet, false);
    key.ReadBool("ProfileManagement_InvalidateMeasurementIfConditionsNotMet",
                 arm.bProfileManagement_InvalidateMeasurementIfConditionsNotMet, false);
    key.ReadBool("ProfileManagement_PlayASoundIfConditionsNotMet",
                 arm.bProfileManagement_PlayASoundIfConditionsNotMet, false);
    key.ReadDWord("TempComp_Enabled", arm.dwTempComp_Enabled, false);

    ReadKeepSilent(key, arm);
    key.ReadDWord("ProbeManagement_LastPWLAdapterStatus", arm.dwProbeManagement_LastPWLAdapterStatus, false);
    key.ReadUInt64Text("ProbeManagement_LastProbeID", arm.ui64ProbeManagement_LastProbeID, false);
    // The security id is stored enciphered, as decimal text. It is deciphered only when the text
    // was both read and parsed; otherwise the initial 0 in stored would be deciphered and
    // overwrite the id already in m_Arm.
    std::string securityText;
    uint64_t stored = 0;
    if (key.ReadCString("ProbeManagement_LastArmSecurityID", securityText, false) &&
        DecimalTextToUInt64(securityText, stored))
        arm.ui64ProbeManagement_LastArmSecurityID = DecipherArmSecurityID(stored);

    key.ReadBool("ProbeManagement_AllowScanningWithAnotherProbePluggedIn",
                 arm.bProbeManagement_AllowScanningWithAnotherProbePluggedIn, false);
    key.ReadBool("PowerManagement_SleepModeEnabled", arm.bPowerManagement_SleepModeEnabled, false);
    key.ReadBool("PowerManagement_SwitchOffEnabled", arm.bPowerManagement_SwitchOffEnabled, false);
    key.ReadDWord("PowerManagement_SleepModeTime", arm.dwPowerManagement_SleepModeTime, false);
    key.ReadDWord("PowerManagement_SwitchOffTime", arm.dwPowerManagement_SwitchOffTime, false);
}

// The flags are tested bit by bit: 0x1 writes the probe-management group, 0x2 the general group,
// ARM_SETTINGS_ALL both, and 0 just the values after the two groups. True is the only result
// returned; a type or feature pack without a text is reported through RaiseError.
bool CKeltSettings::WriteArm(uint32_t armGroups)
{
    // Held until the function returns, because arm refers to m_Arm itself: the checks above the
    // batch and the writes below it must see the same values.
    std::lock_guard lock(Lock());
    const sArmSettings& arm = m_Arm;
    // Everything that can refuse the area is done before the first value is written.
    const char* typeText = nullptr;
    const char* commTypeText = nullptr;
    // Checked whatever armGroups holds, so an unknown type also stops a call that only asks for
    // the probe-management group. The texts are used below without a null test, which relies on
    // RaiseError not returning.
    if (!MoverTypeTexts(arm.eType, typeText, commTypeText)) RaiseError("Unknown PCMM type");
    const char* featurePackText = FeaturePackText(arm.eFP);
    if (featurePackText == nullptr) RaiseError("Unknown feature pack type");
    // Enciphered ahead of the batch but written much later, in the probe-management group. Without
    // that flag it stays 0 and is not written.
    uint64_t storedSecurityID = 0;
    if (armGroups & ARM_SETTINGS_PROBE_MANAGEMENT)
        storedSecurityID = EncipherArmSecurityID(arm.ui64ProbeManagement_LastArmSecurityID);
    // Created before the area is opened, so that the whole series of writes happens while the
    // batch exists. Since key is declared after it, key is destroyed first.
    platform::RegWriteBatch batch;
    cRegistryKey key;
    CreateSettingsArea(key, SettingsAreaPath("Arm"));

    if (armGroups & ARM_SETTINGS_GENERAL) {
        // Type and CommType belong together, as ReadArm resolves them as a pair. Writing one
        // without the other could leave a combination such as "Quolla" with "USB", which
        // MoverTypeOf refuses.
        key.WriteCString("Type", typeText, true);
        key.WriteCString("CommType", commTypeText, true);
        key.WriteCString("IPAddress", arm.sIPAddress, true);
        key.WriteCString("FP_None_IPAddress", arm.sFP_None_IPAddress, true);
        key.WriteCString("FP_One_IPAddress", arm.sFP_One_IPAddress, true);
        key.WriteCString("FP2_IPAddress", arm.sFP2_IPAddress, true);
        key.WriteCString("FP2_Plus_IPAddress", arm.sFP2_Plus_IPAddress, true);
        key.WriteCString("FP3_IPAddress", arm.sFP3_IPAddress, true);
        key.WriteCString("FP3_Plus_IPAddress_Wired", arm.sFP3_Plus_IPAddress_Wired, true);
        key.WriteCString("FP3_Plus_IPAddress_Wireless", arm.sFP3_Plus_IPAddress_Wireless, true);
        key.WriteCString("IPMask", arm.sIPMask, true);
        key.WriteDWord("NumberOfReadings", arm.dwNumberOfReadings, true);
        key.WriteDWord("DelayBetweenReadings", arm.dwDelayBetweenReadings, true);
        key.WriteDWord("TakeDataOnMouse", arm.dwTakeDataOnMouse, true);
        key.WriteUInt64Text("ForcedProbeID", arm.ui64ForcedProbeID, true);
        key.WriteDWord("PlaybackVolume", arm.dwPlaybackVolume, true);
        key.WriteBool("Stops_Enabled", arm.bStops_Enabled, true);
        key.WriteBool("Stops_AllowMeasurement", arm.bStops_AllowMeasurement, true);
        key.WriteCString("FeaturePack", featurePackText, true);
        key.WriteBool("TVSelected", arm.bTVSelected, true);
        key.WriteBool("RemoteMouse_Available", arm.bRemoteMouse_Available, true);
        key.WriteBool("RemoteMouse_AutoSuppress", arm.bRemoteMouse_AutoSuppress, true);
        for (std::size_t i = 0; i < arm.dwRemoteMouse_ButtonFunction.size(); ++i)
            key.WriteDWord(platform::Format("RemoteMouse_Button%uFunction", i),
                           arm.dwRemoteMouse_ButtonFunction[i], true);
        key.WriteDWord("RemoteMouse_MinMovementRequired", arm.dwRemoteMouse_MinMovementRequired, true);
        key.WriteDWord("RemoteMouse_MinMovementRequiredWithButtonPressed",
                       arm.dwRemoteMouse_MinMovementRequiredWithButtonPressed, true);
        key.WriteBool("ManageLongPressOnArmButtons", arm.bManageLongPressOnArmButtons, true);
        for (std::size_t i = 0; i < arm.bLongPress_PlaySoundOnArmButton.size(); ++i)
            key.WriteBool(platform::Format("LongPress_PlaySoundOnArmButton%u", i),
                          arm.bLongPress_PlaySoundOnArmButton[i], true);
        key.WriteDWord("LongPress_StartingTime", arm.dwLongPress_StartingTime, true);
        key.WriteCString("WiFi_InterfaceGuid", arm.sWiFi_InterfaceGuid, true);
        key.WriteCString("WiFi_InterfaceName", arm.sWiFi_InterfaceName, true);
        key.WriteCString("WiFi_ProfileName", arm.sWiFi_ProfileName, true);
        key.WriteBool("WiFi_UseWLANAPI", arm.bWiFi_UseWLANAPI, true);
        key.WriteBool("WiFi_Scan", arm.bWiFi_Scan, true);
        key.WriteDWord("MaxCaptureFrequency", arm.dwMaxCaptureFrequency, true);
        key.WriteDWord("MaxCaptureFrequencyWhenNoClient", arm.dwMaxCaptureFrequencyWhenNoClient, true);
        key.WriteBool("USB_CypressDriverAvailable", arm.bUSB_CypressDriverAvailable, true);
        key.WriteBool("USB_JungoDriverAvailable", arm.bUSB_JungoDriverAvailable, true);
        key.WriteBool("SoundOnEvent_Enabled", arm.bSoundOnEvent_Enabled, true);
        key.WriteDWord("SoundOnEvent_EventEasyFlagSet_ContactProbes",
                       arm.dwSoundOnEvent_EventEasyFlagSet_ContactProbes, true);
        key.WriteDWord("SoundOnEvent_EventScanningStartFlagSet", arm.dwSoundOnEvent_EventScanningStartFlagSet,
                       true);
        key.WriteDWord("SoundOnEvent_EventScanningStopFlagSet", arm.dwSoundOnEvent_EventScanningStopFlagSet,
                       true);
        key.WriteBool("HeadLight_Enabled", arm.bHeadLight_Enabled, true);
        key.WriteBool("HeadLight_AutoStart", arm.bHeadLight_AutoStart, true);
        key.WriteBool("Haptic_Enabled", arm.bHaptic_Enabled, true);
        key.WriteLongText("SelectedProfileIndex", arm.lSelectedProfileIndex, true);
        key.WriteBool("ProfileManagement_Enabled", arm.bProfileManagement_Enabled, true);
        key.WriteBool("ProfileManagement_DisplayWarningIfConditionsNotMet",
                      arm.bProfileManagement_DisplayWarningIfConditionsNotMet, true);
        key.WriteBool("ProfileManagement_InvalidateMeasurementIfConditionsNotMet",
                      arm.bProfileManagement_InvalidateMeasurementIfConditionsNotMet, true);
        key.WriteBool("ProfileManagement_PlayASoundIfConditionsNotMet",
                      arm.bProfileManagement_PlayASoundIfConditionsNotMet, true);
        key.WriteDWord("TempComp_Enabled", arm.dwTempComp_Enabled, true);
    }
    // Kept apart from the general group so that the last seen adapter, probe and arm can be saved
    // without rewriting the other options.
    if (armGroups & ARM_SETTINGS_PROBE_MANAGEMENT) {
        key.WriteCString("ProbeManagement_NonRepeatable_KeepSilentUntil", KeepSilentText(arm), true);
        key.WriteDWord("ProbeManagement_LastPWLAdapterStatus", arm.dwProbeManagement_LastPWLAdapterStatus,
                       true);
        key.WriteUInt64Text("ProbeManagement_LastProbeID", arm.ui64ProbeManagement_LastProbeID, true);
        key.WriteUInt64Text("ProbeManagement_LastArmSecurityID", storedSecurityID, true);
    }
    // These five values stand outside both groups and are written on each call that gets this far,
    // even with armGroups 0.
    key.WriteBool("ProbeManagement_AllowScanningWithAnotherProbePluggedIn",
                  arm.bProbeManagement_AllowScanningWithAnotherProbePluggedIn, false);
    key.WriteBool("PowerManagement_SleepModeEnabled", arm.bPowerManagement_SleepModeEnabled, false);
    key.WriteBool("PowerManagement_SwitchOffEnabled", arm.bPowerManagement_SwitchOffEnabled, false);
    key.WriteDWord("PowerManagement_SleepModeTime", arm.dwPowerManagement_SleepModeTime, false);
    key.WriteDWord("PowerManagement_SwitchOffTime", arm.dwPowerManagement_SwitchOffTime, false);
    // Has to stay behind the last write. An exception thrown before this point leaves the function
    // without the commit.
    CommitSettings(batch, SettingsAreaPath("Arm"));
    return true;
}

// Fills m_ArmModel directly and, like ReadArm, asks for an error when the area is missing.
void CKeltSettings::ReadArmModel()
{
    cRegistryKey key;
    OpenSettingsArea(key, SettingsAreaPath("ArmModel"), eMissingArea::Raise);
    key.ReadBool("UseDirectionsGeneration", m_ArmModel.bUseDirectionsGeneration, true);
    key.ReadBool("UseStandardDeviation", m_ArmModel.bUseStandardDeviation, true);
    key.ReadDWord("StandardDeviationThreshold", m_ArmModel.dwStandardDeviationThreshold, true);
}

// Writes the three values that ReadArmModel reads, under the same names. There is no choice of
// groups and nothing to translate, so no check comes before the first write.
void CKeltSettings::WriteArmModel()
{
    cRegistryKey key;
    CreateSettingsArea(key, SettingsAreaPath("ArmModel"));
    key.WriteBool("UseDirectionsGeneration", m_ArmModel.bUseDirectionsGeneration, true);
    key.WriteBool("UseStandardDeviation", m_ArmModel.bUseStandardDeviation, true);
    key.WriteDWord("StandardDeviationThreshold", m_ArmModel.dwStandardDeviationThreshold, true);
}
