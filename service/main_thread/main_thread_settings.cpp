// The settings requests: one setting as text (first version), one setting as a
// typed value checked against the check table (second version), and the whole
// settings record.
#include <charconv>
#include <cstring>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/settings/settings_record.h"
#include "foundation/text/ipv4_text.h"
#include "foundation/text/text_conversion.h"
#include "movers/probes/current_probe.h"
#include "platform/text.h"
#include "service/global.h"
#include "service/main_thread/client_result.h"
#include "service/main_thread/main_thread.h"

using namespace Halvik::KeltService::APIServer;

namespace {

constexpr const char* kGetSetting = "CKeltService::GetSetting";
constexpr const char* kUpdateSetting = "CKeltService::UpdateSetting";
constexpr const char* kGetSettingV2 = "CKeltService::GetSettingV2";
constexpr const char* kUpdateSettingV2 = "CKeltService::UpdateSettingV2";
constexpr const char* kSaveSettings = "CKeltService::SaveSettingsInRegistry";
// This bit stands for the scanner settings, which are written through MoverScanner.
// UpdateSettingV2 tests it and removes it before the other areas go to CKeltSettings::Write.
constexpr uint32_t kScannerArea = 0x80;
// The sum of 0x2000, 0x1000, 0x400, 0x100, 0x10 and 0x1. The scanner bit 0x80 is not among them.
constexpr uint32_t kRecordAreas = 0x3511;  // Arm, General, VideoCapture, References, SMART, LaserTracker
constexpr uint32_t kV2HeaderSize = sizeof(sKeltSettingV2Header);
// HandleGetSettingV2 returns only this many bytes of the request header; the rest of the header in
// the answer is zero. It must not exceed kV2HeaderSize.
constexpr std::size_t kV2HeaderEchoSize = 16;

// The client form of the mover type: 0, 1, 2 for the types 0, 1, 7.
uint32_t MoverTypeToClient(int32_t type)
{
    return type == MOVER_ORX_TCP ? 2 : static_cast<uint32_t>(type);
}

// The wide parameter takes both callers' values without loss, including negative ones: the
// character '/' minus '0' gives -1, which ends in nullopt like every other value outside 0 to 2.
std::optional<eMoverType> MoverTypeFromClient(int64_t value)
{
    switch (value) {
        case 0:
            return MOVER_ORX_USB;
        case 1:
            return MOVER_ORX_WIFI;
        case 2:
            return MOVER_ORX_TCP;
        default:
            return std::nullopt;
    }
}

// "0" or "1".
bool ParseFlag(const std::string& text)
{
    // The comparison is literal, so "01", "true" and an empty text are all refused.
    if (text != "0" && text != "1") RaiseError("Invalid setting value");
    return text == "1";
}

// Decimal digits only, within 32 bits.
uint32_t ParseDecimal(const std::string& text)
{
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Each test catches a different input: an empty text, one that does not start with a digit or
    // is too large ("-1", "4294967296"), and one with something after the number ("12a", where the
    // parse stops at the letter).
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        RaiseError("Invalid setting value");
    return value;
}

// The Arm settings behind the flag ids (2, 6, 7, 8, 10) and the number ids (3, 9).
bool* ArmFlag(sArmSettings& arm, int32_t id)
{
    switch (id) {
        case SETTING_ID_MANAGE_LONG_PRESS:
            return &arm.bManageLongPressOnArmButtons;
        case SETTING_ID_STOPS_ENABLED:
            return &arm.bStops_Enabled;
        case SETTING_ID_REMOTE_MOUSE_AVAILABLE:
            return &arm.bRemoteMouse_Available;
        case SETTING_ID_REMOTE_MOUSE_AUTO_SUPPRESS:
            return &arm.bRemoteMouse_AutoSuppress;
        case SETTING_ID_SOUND_ON_EVENT:
            return &arm.bSoundOnEvent_Enabled;
        default:
            return nullptr;
    }
}

// Works like ArmFlag for the plain numbers, with the same need for the lock; null sends the caller
// on to its other cases.
uint32_t* ArmNumber(sArmSettings& arm, int32_t id)
{
    if (id == SETTING_ID_PLAYBACK_VOLUME) return &arm.dwPlaybackVolume;
    if (id == SETTING_ID_MAX_CAPTURE_FREQUENCY) return &arm.dwMaxCaptureFrequency;
    return nullptr;
}

// The broadcast address is well formed but is refused all the same.
bool IsAcceptedAddress(const std::string& text)
{
    return IsDottedIPv4Address(text) && text != "255.255.255.255";
}

// The closing zero unit is part of the value and of its size: "en" becomes three units, so six
// bytes. ReadWideTextValue expects the same form on the way in.
std::vector<uint8_t> WideTextValue(const std::string& text)
{
    std::u16string wide = platform::Utf8ToUtf16(text);
    wide.push_back(u'\0');
    std::vector<uint8_t> bytes(wide.size() * sizeof(char16_t));
    std::memcpy(bytes.data(), wide.data(), bytes.size());
    return bytes;
}

// Gives the memory image of the value, so T has to be a plain type without pointers; an int32_t
// becomes four bytes in the machine's own byte order.
template <class T>
std::vector<uint8_t> ValueBytes(const T& value)
{
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// The compiler prefers this more specialised overload for byte arrays. It gives exactly N bytes.
template <std::size_t N>
std::vector<uint8_t> ValueBytes(const std::array<std::byte, N>& value)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(value.data());
    return std::vector<uint8_t>(bytes, bytes + N);
}

// Puts the entries end to end with no count and no separator, so their number shows only in the
// total size. An empty list gives an empty value.
std::vector<uint8_t> EntryBytes(const std::vector<sScannerValueEntryBytes>& entries)
{
    std::vector<uint8_t> bytes;
    for (const sScannerValueEntryBytes& entry : entries) {
        const auto* data = reinterpret_cast<const uint8_t*>(entry.data());
        bytes.insert(bytes.end(), data, data + entry.size());
    }
    return bytes;
}

// The text of a type-1 value: UTF-16 ending in a zero unit inside the value.
std::string ReadWideTextValue(const uint8_t* value, uint32_t size)
{
    std::u16string text;
    // Reads whole units only: with a size of 5 it looks at offsets 0 and 2 and leaves the odd last
    // byte. The first zero unit ends the text and anything after it is ignored. A size of 0 or 1
    // reads nothing and ends in the raise below.
    for (uint32_t offset = 0; offset + 1 < size; offset += 2) {
        char16_t unit = 0;
        // Copied because the value follows a header in the payload and need not be aligned for
        // char16_t.
        std::memcpy(&unit, value + offset, sizeof unit);
        if (unit == u'\0') return platform::Utf16ToUtf8(text);
        text.push_back(unit);
    }
    RaiseError("Text value without terminating zero");
}

}  // namespace

// Takes a fresh snapshot on each call, so two calls can differ if the probe is changed in between.
// Without a connected mover the answer is PROBE_TYPE_NONE, not an error.
int32_t cMainThread::MoverProbeType()
{
    const sMoverRef mover = TakeMover();
    if (!mover.IsConnected()) return PROBE_TYPE_NONE;
    auto record = std::make_unique<sMachineState>();
    mover->GetDataSnapshot(record.get());
    return record->ProbeInfo.nProbeType;
}

bool cMainThread::IsScannerProbeMounted()
{
    return IsScannerProbeType(MoverProbeType());
}

// Raises instead of returning null, so callers can use the reference without a test but must run
// inside a guarded block. The object belongs to the scanning service, not to the caller.
cMoverScanner& cMainThread::MoverScanner()
{
    cMoverScanner* settings =
        m_Services.pScanning != nullptr ? m_Services.pScanning->GetMoverScanner() : nullptr;
    if (settings == nullptr) RaiseError("m_pMoverScanner != NULL");
    return *settings;
}

// Gives a held scanner or raises. The caller keeps the mover for as long as it uses the scanner.
// Callers here use the result within one expression, so the hold ends with that statement.
cHeldSettingsScanner cMainThread::SettingsScanner(const sMoverRef& mover)
{
    cHeldSettingsScanner scanner =
        mover.pOperations ? mover.pOperations->GetSettingsScanner() : cHeldSettingsScanner();
    if (!scanner) RaiseError("m_pScanner != NULL");
    return scanner;
}

// Turns a failed write into a raise, for handlers that have no code of their own to report.
void cMainThread::WriteSettingsAreas(uint32_t areas)
{
    if (!m_Services.settings.Write(areas, ARM_SETTINGS_ALL)) RaiseError("KeltSettings.Write -> FALSE");
}

// Looks for the id among the flags, then the numbers, then the special cases, and raises if it is
// in none. SettingText calls this with the settings lock already held, so that lock must be one
// that the same thread can take twice.
uint32_t cMainThread::SettingNumber(int32_t id)
{
    std::lock_guard lock(m_Services.settings.Lock());
    sArmSettings& arm = m_Services.settings.m_Arm;
    if (const bool* flag = ArmFlag(arm, id)) return *flag ? 1 : 0;
    if (const uint32_t* number = ArmNumber(arm, id)) return *number;
    switch (id) {
        case SETTING_ID_MOVER_TYPE:
            if (!IsCurrentArmType(arm.eType)) RaiseError("Not supported");
            return MoverTypeToClient(arm.eType);
        case SETTING_ID_CAPTURE_MODE:
            // A negative mode wraps here, -1 becoming 4294967295; the default case of
            // ProduceSettingV2 casts it back to -1.
            return static_cast<uint32_t>(MoverScanner().lCaptureMode);
        case SETTING_ID_CAPTURE_MODE_PARAMETER:
            return static_cast<uint32_t>(MoverScanner().lCaptureModeParameter);
        case SETTING_ID_DEPTH_SOUND:
            return MoverScanner().bDepthSoundEnabled ? 1 : 0;
        default:
            RaiseError("Unsupported setting ID %lu", static_cast<unsigned long>(id));
    }
}

std::string cMainThread::SettingText(int32_t id)
{
    std::lock_guard lock(m_Services.settings.Lock());
    // The two text settings have to be picked out first, because SettingNumber raises for their
    // ids.
    if (id == SETTING_ID_LANGUAGE) return m_Services.settings.m_General.sLanguage;
    if (id == SETTING_ID_IP_ADDRESS) return m_Services.settings.m_Arm.sIPAddress;
    const uint32_t value = SettingNumber(id);
    const bool isFlag = ArmFlag(m_Services.settings.m_Arm, id) != nullptr;
    return isFlag ? platform::Format("%u", value) : platform::Format("%lu", value);
}

// First-version read: the value is turned into text and written to the fixed field of the record.
// Errors, a null record among them, are caught here and come back as false, so the caller needs no
// guard of its own.
bool cMainThread::GetSetting(sKeltSettingA* setting)
{
    LogTrace("%s(%ld) ...", kGetSetting, setting != nullptr ? static_cast<long>(setting->lSettingId) : -1L);
    bool result = false;
    result = KELT_GUARDED(kGetSetting, result, [&] {
        if (setting == nullptr) RaiseError("pSetting is null");
        const std::string text = SettingText(setting->lSettingId);
        // A value that does not fit the field is refused rather than cut.
        std::memset(setting->szValue, 0, sizeof setting->szValue);
        if (!platform::WriteAnsiField(text, std::as_writable_bytes(std::span(setting->szValue))))
            RaiseError("Setting value too long");
        return true;
    });
    LogTrace("%s -> bretcode = %lu", kGetSetting, result ? 1UL : 0UL);
    return result;
}

// First-version update: parses the text, changes the setting in memory under the lock, then writes
// the area it belongs to. Cases that change nothing, and the scanner settings, which have their
// own store, return before that common write.
int32_t cMainThread::UpdateSetting(const sKeltSettingA* setting)
{
    LogTrace("%s ...", kUpdateSetting);
    // Tested ahead of the guarded block so that the client gets "bad argument" rather than the
    // general failure.
    if (setting == nullptr) {
        LogCaughtError(cGuardSite(kUpdateSetting, __LINE__), "pSetting is null");
        return CLIENT_RESULT_BAD_ARGUMENT;
    }
    int32_t result = CLIENT_RESULT_FAILURE;
    result = KELT_GUARDED(kUpdateSetting, result, [&]() -> int32_t {
        const int32_t id = setting->lSettingId;
        // The length is bounded by the field size, since a full field need not contain a closing
        // zero.
        const std::string text = AnsiToWideCharString(
            std::string(setting->szValue, strnlen(setting->szValue, sizeof setting->szValue)).c_str());
        CKeltSettings& settings = m_Services.settings;
        // A unique_lock, because both the scanner settings and the final write need it released
        // before the lambda ends.
        std::unique_lock lock(settings.Lock());
        sArmSettings& arm = settings.m_Arm;
        // Most settings handled here belong to the Arm area; the language case replaces this with
        // General.
        uint32_t areas = SETTINGS_AREA_ARM;
        const auto setFlag = [&](bool& value) {
            // Parsing comes before the assignment, so an invalid text raises while the old value
            // is still in place. The number helper below keeps the same order.
            const bool flag = ParseFlag(text);
            LogTrace("ID=%ld: %ld -> %ld", id, value ? 1L : 0L, flag ? 1L : 0L);
            value = flag;
        };
        const auto setNumber = [&](uint32_t& value) {
            const uint32_t number = ParseDecimal(text);
            if (id == SETTING_ID_MAX_CAPTURE_FREQUENCY)
                LogTrace("ID=%ld: %lu -> %lu", id, value, number);
            else
                LogTrace("ID=%ld: %ld -> %ld", id, static_cast<long>(value), static_cast<long>(number));
            value = number;
        };
        switch (id) {
            case SETTING_ID_LANGUAGE:
                LogTrace("ID=%ld: %s -> %hs", id, settings.m_General.sLanguage, text);
                settings.m_General.sLanguage = text;
                areas = SETTINGS_AREA_GENERAL;
                break;
            case SETTING_ID_MANAGE_LONG_PRESS:
            case SETTING_ID_STOPS_ENABLED:
            case SETTING_ID_REMOTE_MOUSE_AVAILABLE:
            case SETTING_ID_REMOTE_MOUSE_AUTO_SUPPRESS:
            case SETTING_ID_SOUND_ON_EVENT:
                setFlag(*ArmFlag(arm, id));
                break;
            case SETTING_ID_PLAYBACK_VOLUME:
            case SETTING_ID_MAX_CAPTURE_FREQUENCY:
                setNumber(*ArmNumber(arm, id));
                break;
            case SETTING_ID_MOVER_TYPE: {
                if (!IsCurrentArmType(arm.eType)) RaiseError("Feature not available");
                // Only a single character is accepted: "2" gives 2 and so MOVER_ORX_TCP, while
                // "12" or an empty text gives no type and is refused.
                const std::optional<eMoverType> type =
                    text.size() == 1 ? MoverTypeFromClient(text[0] - '0') : std::nullopt;
                if (!type) RaiseError("Invalid setting value");
                LogTrace("ID=%ld: %ld -> %ld", id, static_cast<long>(MoverTypeToClient(arm.eType)),
                         static_cast<long>(MoverTypeToClient(*type)));
                // The type already in use counts as success, but causes neither a write nor a
                // restart.
                if (*type == arm.eType) return CLIENT_RESULT_SUCCESS;
                arm.eType = *type;
                RequestRestart();
                break;
            }
            case SETTING_ID_IP_ADDRESS:
                LogTrace("ID=%ld: %s -> %hs", id, arm.sIPAddress, text);
                if (!IsAcceptedAddress(text)) RaiseError("Invalid IP address");
                if (text == arm.sIPAddress) return CLIENT_RESULT_SUCCESS;
                arm.sIPAddress = text;
                // Only these two types use the address, so for the others the new one is stored
                // without a restart.
                if (arm.eType == MOVER_ORX_WIFI || arm.eType == MOVER_ORX_TCP) RequestRestart();
                break;
            case SETTING_ID_CAPTURE_MODE:
            case SETTING_ID_CAPTURE_MODE_PARAMETER:
            case SETTING_ID_DEPTH_SOUND: {
                if (arm.eType == MOVER_TRACKER_QBK)
                    RaiseErrorCode(result, CLIENT_RESULT_NOT_SUPPORTED_BY_MOVER,
                                   "Can't be changed for trackers");
                // From here on the scanner store and the mover are called. The mover's data read
                // takes the settings lock under its own record lock, so holding the settings lock
                // across these calls would reverse that order.
                lock.unlock();
                cMoverScanner& scanner = MoverScanner();
                const uint32_t value = ParseDecimal(text);
                // Reads the old value for the trace, so it has to stand before the assignments.
                LogTrace("ID=%ld: %lu -> %lu", id, SettingNumber(id), value);
                if (id == SETTING_ID_CAPTURE_MODE) scanner.lCaptureMode = static_cast<int32_t>(value);
                if (id == SETTING_ID_CAPTURE_MODE_PARAMETER)
                    scanner.lCaptureModeParameter = static_cast<int32_t>(value);
                if (id == SETTING_ID_DEPTH_SOUND) scanner.bDepthSoundEnabled = value != 0;
                // These settings are saved by the scanner object itself, which is why this case
                // returns without reaching settings.Write.
                if (const ResultCode code = scanner.Write(); code != 0)
                    RaiseErrorCode(result, MapResultToClientCode(code), "Scanner function -> 0x%lx (%s)",
                                   code, GetErrorText(code));
                // The change is passed on only to a connected mover. Without one the saved setting
                // is enough, and the update still succeeds.
                if (const sMoverRef mover = TakeMover(); mover.IsConnected()) {
                    if (const ResultCode code = mover->ApplySettingsChanges(); code != 0)
                        RaiseErrorCode(result, MapResultToClientCode(code),
                                       "ApplySettingsChanges -> 0x%lx (%s)", code, GetErrorText(code));
                }
                return CLIENT_RESULT_SUCCESS;
            }
            default:
                RaiseErrorCode(result, CLIENT_RESULT_UNSUPPORTED_VALUE, "Unsupported setting ID %lu",
                               static_cast<unsigned long>(id));
        }
        // The memory change is complete, so the lock is given up before the slower write.
        lock.unlock();
        if (!settings.Write(areas, ARM_SETTINGS_ALL))
            RaiseErrorCode(result, CLIENT_RESULT_FAILURE, "KeltSettings.Write -> FALSE");
        return CLIENT_RESULT_SUCCESS;
    });
    LogTrace("%s -> retcode = %lu", kUpdateSetting, static_cast<unsigned long>(result));
    return result;
}

// Returns if the setting can be used now, or raises with the client code already in result. A need
// for a switched-on arm applies to reading only; an update passes without it. The remaining needs
// are about the probe: first it must be a scanner at all, then of the right kind. A BRX setting
// also accepts the tracker scanner, a QZ setting only the QZ scanner.
void cMainThread::CheckSettingCondition(const sKeltSettingChecks& row, bool forGet, int32_t& result)
{
    if (row.eNeeds == SETTING_NEEDS_ARM_ON) {
        if (forGet && !TakeMover().IsConnected())
            RaiseErrorCode(result, CLIENT_RESULT_NOT_CONNECTED, "Arm must be switched on");
        return;
    }
    if (row.eNeeds == SETTING_NEEDS_NOTHING) return;
    // Read once and used for all the tests below, so they judge the same probe. Without a
    // connected mover it is PROBE_TYPE_NONE.
    const int32_t probeType = MoverProbeType();
    if (!IsScannerProbeType(probeType))
        RaiseErrorCode(result, CLIENT_RESULT_PROBE_DOES_NOT_FIT, "Current probe is not a scanner");
    if (row.eNeeds == SETTING_NEEDS_BRX_PROBE && probeType != PROBE_TYPE_BRX_SCANNER &&
        probeType != PROBE_TYPE_TRACKER_SCANNER)
        RaiseErrorCode(result, CLIENT_RESULT_PROBE_DOES_NOT_FIT, "Current probe is not a BRX");
    if (row.eNeeds == SETTING_NEEDS_QZ_PROBE && probeType != PROBE_TYPE_QZ_SCANNER)
        RaiseErrorCode(result, CLIENT_RESULT_PROBE_DOES_NOT_FIT, "Current probe is not a QZx");
}

// Builds the value bytes for one setting. Most scanner settings go through the three helpers,
// which ask the scanner and raise on a code other than 0; the rest come from the settings, the
// service or the mover's snapshot. The size of the result follows from the setting.
std::vector<uint8_t> cMainThread::ProduceSettingV2(const sKeltSettingChecks& row,
                                                   const sKeltSettingV2Header& header, int32_t& result)
{
    // The scanner belongs to the mover: held until the value is made.
    const sMoverRef mover = TakeMover();
    // Puts the mapped code into result before raising, so the client learns the scanner's reason
    // and not just a general failure.
    const auto scanned = [&](ResultCode code) {
        if (code != 0)
            RaiseErrorCode(result, MapResultToClientCode(code), "Scanner function -> 0x%lx (%s)", code,
                           GetErrorText(code));
    };
    const auto entries = [&](ResultCode (ISettingsScanner::*get)(std::vector<sScannerValueEntryBytes>&)) {
        std::vector<sScannerValueEntryBytes> list;
        // The held scanner is a temporary that lives to the end of this statement, so it is
        // already released when the entries are joined.
        scanned(((*SettingsScanner(mover)).*get)(list));
        return EntryBytes(list);
    };
    const auto number = [&](ResultCode (ISettingsScanner::*get)(int32_t&)) {
        int32_t value = 0;
        scanned(((*SettingsScanner(mover)).*get)(value));
        return ValueBytes(value);
    };
    switch (row.lSettingId) {
        case SETTING_ID_LANGUAGE:
        case SETTING_ID_IP_ADDRESS:
            return WideTextValue(SettingText(row.lSettingId));
        case SETTING_ID_AVAILABLE_MODES:
            return entries(&ISettingsScanner::GetAvailableModes);
        case SETTING_ID_CURRENT_MODE:
            return number(&ISettingsScanner::GetCurrentMode);
        case SETTING_ID_AVAILABLE_MODE_PARAMETERS:
            return entries(&ISettingsScanner::GetAvailableModeParameters);
        // The two header parameters select which value is meant; the answer is always eight bytes.
        case SETTING_ID_MODE_PARAMETER: {
            std::array<std::byte, 8> value{};
            scanned(SettingsScanner(mover)->GetModeParameter(header.lParameter1, header.lParameter2, value));
            return ValueBytes(value);
        }
        case SETTING_ID_AVAILABLE_SENSITIVITIES:
            return entries(&ISettingsScanner::GetAvailableSensitivities);
        case SETTING_ID_CURRENT_SENSITIVITY:
            return number(&ISettingsScanner::GetCurrentSensitivity);
        case SETTING_ID_AVAILABLE_FILTER_TYPES:
            return entries(&ISettingsScanner::GetAvailableFilterTypes);
        case SETTING_ID_FILTER_VALUE: {
            int32_t value = 0;
            scanned(SettingsScanner(mover)->GetCurrentFilterValue(header.lParameter1, value));
            return ValueBytes(value);
        }
        case SETTING_ID_MAX_KEYSTONE:
        case SETTING_ID_CURRENT_KEYSTONE: {
            std::array<std::byte, kKeyStoneSize> value{};
            scanned(row.lSettingId == SETTING_ID_MAX_KEYSTONE
                        ? SettingsScanner(mover)->GetMaxKeyStone(value)
                        : SettingsScanner(mover)->GetCurrentKeyStone(value));
            return ValueBytes(value);
        }
        case SETTING_ID_MAX_KEYSTONE_V2:
        case SETTING_ID_CURRENT_KEYSTONE_V2: {
            std::array<std::byte, kKeyStoneV2Size> value{};
            scanned(row.lSettingId == SETTING_ID_MAX_KEYSTONE_V2
                        ? SettingsScanner(mover)->GetMaxKeyStoneV2(value)
                        : SettingsScanner(mover)->GetCurrentKeyStoneV2(value));
            return ValueBytes(value);
        }
        case SETTING_ID_SERVICE_VERSION:
            return WideTextValue(m_Services.global.m_sServiceVersion);
        case SETTING_ID_SPECS_DATE: {
            auto record = std::make_unique<sMachineState>();
            if (mover) mover->GetDataSnapshot(record.get());
            const sWireSystemTime& date = record->PrivArmInfo.stArmCalculationDate;
            // The padding gives 23 characters for a four-digit year, so with the closing zero the
            // value takes 48 bytes.
            return WideTextValue(platform::Format("%04u/%02u/%02u %02u:%02u:%02u:%03u", date.wYear,
                                                  date.wMonth, date.wDay, date.wHour, date.wMinute,
                                                  date.wSecond, date.wMilliseconds));
        }
        case SETTING_ID_SYSTEM_CAPABILITIES:
            return number(&ISettingsScanner::GetSystemCapabilities);
        // The remaining settings are the numbers and flags of the first version, sent as four
        // bytes. An id that SettingNumber does not know raises there.
        default:
            return ValueBytes(static_cast<int32_t>(SettingNumber(row.lSettingId)));
    }
}

// Second-version read: finds the row of the check table, tests that reading is allowed and
// possible now, then makes the value. The outputs and the value type in the header are set only
// after the value has been made, so a failure leaves them as they were.
int32_t cMainThread::GetSettingV2(sKeltSettingV2Header* header, std::vector<uint8_t>* value,
                                  uint32_t* valueSize)
{
    LogTrace("%s ...", kGetSettingV2);
    // Tests the three pointers in this order and logs only the first one missing.
    for (const auto& [missing, text] :
         {std::pair{header == nullptr, "pSetting is null"}, std::pair{value == nullptr, "ppbyValue is null"},
          std::pair{valueSize == nullptr, "iValueSize is null"}}) {
        if (!missing) continue;
        LogCaughtError(cGuardSite(kGetSettingV2, __LINE__), text);
        return CLIENT_RESULT_BAD_ARGUMENT;
    }
    int32_t result = CLIENT_RESULT_FAILURE;
    result = KELT_GUARDED(kGetSettingV2, result, [&]() -> int32_t {
        const sKeltSettingChecks* row = GetKeltSettingChecks(header->lSettingId);
        if (row == nullptr)
            RaiseErrorCode(result, CLIENT_RESULT_UNKNOWN_SETTING, "GetKeltSettingChecks(%ld) -> null",
                           static_cast<long>(header->lSettingId));
        if (!row->bGet)
            RaiseErrorCode(result, CLIENT_RESULT_UNSUPPORTED_VALUE, "Setting retrieval is not supported");
        CheckSettingCondition(*row, true, result);
        *value = ProduceSettingV2(*row, *header, result);
        header->lValueType = row->lValueType;
        *valueSize = static_cast<uint32_t>(value->size());
        return CLIENT_RESULT_SUCCESS;
    });
    LogTrace("%s -> rc = %lu", kGetSettingV2, static_cast<unsigned long>(result));
    return result;
}

// Decodes the value by the type in the row and puts it where it belongs. Returns 1 if the caller
// must go on to write, and 0 if the stored value was already the same. It changes memory or the
// scanner only; UpdateSettingV2 does the writing and the restart.
int32_t cMainThread::StoreSettingV2(const sKeltSettingChecks& row, const sKeltSettingV2Header& header,
                                    const uint8_t* value, uint32_t valueSize, int32_t& result)
{
    // The scanner belongs to the mover: held until the value is made.
    const sMoverRef mover = TakeMover();
    int32_t number = 0;
    std::string text;
    switch (row.lValueType) {
        case SETTING_TYPE_INT:
            // The size is tested before the copy, so exactly four bytes are read.
            if (valueSize != sizeof(int32_t)) RaiseError("iValueSize == sizeof(int)");
            std::memcpy(&number, value, sizeof number);
            break;
        case SETTING_TYPE_KEYSTONE:
            if (valueSize != kKeyStoneSize) RaiseError("iValueSize == sizeof(sKeltKeyStone)");
            break;
        case SETTING_TYPE_KEYSTONE_V2:
            if (valueSize != kKeyStoneV2Size) RaiseError("iValueSize == sizeof(sKeltKeyStoneV2)");
            break;
        case SETTING_TYPE_TEXT:
            text = ReadWideTextValue(value, valueSize);
            break;
        default:
            RaiseError("Unknown type %lu", static_cast<unsigned long>(row.lValueType));
    }
    const auto scanned = [&](ResultCode code) {
        if (code != 0)
            RaiseErrorCode(result, MapResultToClientCode(code), "Scanner function -> 0x%lx (%s)", code,
                           GetErrorText(code));
    };

    // The scanner is held without the settings lock, which the mover's data read
    // takes under the record lock that the held scanner keeps.
    switch (row.lSettingId) {
        // These three go straight to the mover's scanner and not into the settings in memory. They
        // still return 1, so the caller writes the areas named in the row.
        case SETTING_ID_CURRENT_MODE:
            scanned(SettingsScanner(mover)->SetCurrentMode(number));
            return 1;
        case SETTING_ID_CURRENT_SENSITIVITY:
            scanned(SettingsScanner(mover)->SetCurrentSensitivity(number));
            return 1;
        case SETTING_ID_FILTER_VALUE:
            scanned(SettingsScanner(mover)->SetCurrentFilterValue(header.lParameter1, number));
            return 1;
        default:
            break;
    }

    CKeltSettings& settings = m_Services.settings;
    // Held to the end of the method, as the pointers from ArmFlag and ArmNumber refer to the
    // shared settings.
    std::unique_lock lock(settings.Lock());
    sArmSettings& arm = settings.m_Arm;
    // Any number other than 0 switches the flag on, whereas the first version accepts only "0" and
    // "1".
    if (bool* flag = ArmFlag(arm, row.lSettingId)) {
        *flag = number != 0;
        return 1;
    }
    // A negative number wraps when stored as unsigned: -1 becomes 4294967295.
    if (uint32_t* stored = ArmNumber(arm, row.lSettingId)) {
        *stored = static_cast<uint32_t>(number);
        return 1;
    }
    switch (row.lSettingId) {
        case SETTING_ID_LANGUAGE:
            settings.m_General.sLanguage = text;
            break;
        case SETTING_ID_MOVER_TYPE: {
            // Compared in 64 bits, because in 32 bits the unsigned side would turn -1 into
            // 4294967295. An equal value returns 0, which spares the write and the restart.
            if (static_cast<int64_t>(MoverTypeToClient(arm.eType)) == number) return 0;
            // Only the three forms of the current arm can be chosen here.
            const std::optional<eMoverType> type = MoverTypeFromClient(number);
            if (!type)
                RaiseErrorCode(result, CLIENT_RESULT_UNSUPPORTED_VALUE, "Invalid setting value %ld",
                               static_cast<long>(number));
            arm.eType = *type;
            break;
        }
        case SETTING_ID_IP_ADDRESS: {
            const std::string address = WStringToAnsiString(text);
            if (!IsAcceptedAddress(address)) RaiseError("Invalid IP address");
            // As with the mover type, the same address again means no write and no restart.
            if (address == arm.sIPAddress) return 0;
            arm.sIPAddress = address;
            break;
        }
        // Changes the scanner settings in memory only. UpdateSettingV2 saves them if the row
        // carries the scanner bit.
        case SETTING_ID_CAPTURE_MODE:
        case SETTING_ID_CAPTURE_MODE_PARAMETER:
        case SETTING_ID_DEPTH_SOUND: {
            if (arm.eType == MOVER_TRACKER_QBK)
                RaiseErrorCode(result, CLIENT_RESULT_NOT_SUPPORTED_BY_MOVER, "Can't be changed for trackers");
            cMoverScanner& scanner = MoverScanner();
            if (row.lSettingId == SETTING_ID_CAPTURE_MODE) scanner.lCaptureMode = number;
            if (row.lSettingId == SETTING_ID_CAPTURE_MODE_PARAMETER) scanner.lCaptureModeParameter = number;
            if (row.lSettingId == SETTING_ID_DEPTH_SOUND) scanner.bDepthSoundEnabled = number != 0;
            break;
        }
        default:
            break;
    }
    return 1;
}

// Second-version update: finds the row, tests that setting is allowed and the probe fits, stores
// the value, then writes and, if the row asks for it, restarts. Each step that fails raises, so
// the later ones do not run.
int32_t cMainThread::UpdateSettingV2(const sKeltSettingV2Header* header, const uint8_t* value,
                                     uint32_t valueSize)
{
    LogTrace("%s ...", kUpdateSettingV2);
    if (header == nullptr || value == nullptr) {
        LogCaughtError(cGuardSite(kUpdateSettingV2, __LINE__),
                       header == nullptr ? "pSetting is null" : "pbyValue is null");
        return CLIENT_RESULT_BAD_ARGUMENT;
    }
    int32_t result = CLIENT_RESULT_FAILURE;
    result = KELT_GUARDED(kUpdateSettingV2, result, [&]() -> int32_t {
        const sKeltSettingChecks* row = GetKeltSettingChecks(header->lSettingId);
        if (row == nullptr)
            RaiseErrorCode(result, CLIENT_RESULT_UNKNOWN_SETTING, "GetKeltSettingChecks -> null");
        if (!row->bSet)
            RaiseErrorCode(result, CLIENT_RESULT_UNSUPPORTED_VALUE, "Setting update is not supported");
        CheckSettingCondition(*row, false, result);
        // 0: nothing changed, nothing to write.
        if (StoreSettingV2(*row, *header, value, valueSize, result) == 0) return CLIENT_RESULT_SUCCESS;
        // The scanner part has its own store. Areas of 0x81, for example, first write the scanner
        // settings and then pass 0x01 to settings.Write.
        if ((row->dwAreas & kScannerArea) != 0) {
            if (const ResultCode code = MoverScanner().Write(); code != 0)
                RaiseErrorCode(result, MapResultToClientCode(code), "Scanner function -> 0x%lx (%s)", code,
                               GetErrorText(code));
        }
        if (!m_Services.settings.Write(row->dwAreas & ~kScannerArea, ARM_SETTINGS_ALL))
            RaiseErrorCode(result, CLIENT_RESULT_FAILURE, "KeltSettings.Write -> FALSE");
        // Comes after the writes, so a restart is requested only once the new value has been
        // stored.
        if (row->bRestart) RequestRestart();
        return CLIENT_RESULT_SUCCESS;
    });
    LogTrace("%s -> retcode = %lu", kUpdateSettingV2, static_cast<unsigned long>(result));
    return result;
}

// Takes over a whole settings record: converts it into the settings in memory, writes the areas,
// then brings the running parts up to date. It catches its own errors and reports them as false.
bool cMainThread::SaveSettingsInRegistry(const sSettingsRecord* record)
{
    LogTrace("%s ...", kSaveSettings);
    bool result = false;
    return KELT_GUARDED(kSaveSettings, result, [&] {
        CKeltSettings& settings = m_Services.settings;
        bool connectionChanged = false;
        if (!settings.ConvertFrom(record, &connectionChanged))
            RaiseError("KeltSettings.ConvertFrom -> FALSE");
        if (!settings.Write(kRecordAreas, ARM_SETTINGS_ALL)) RaiseError("KeltSettings.Write -> FALSE");
        // A changed connection ends the work here: the attempt counter goes back to 0, a restart
        // is requested, and the steps for the running mover, scanner and video capture are
        // skipped.
        if (connectionChanged) {
            LogTrace("Restarting communication...");
            m_Services.global.m_lConnectionAttempts = 0;
            RequestRestart();
            return true;
        }
        if (record->bScanningBranchChanged != 0) {
            LogTrace("%s - Scanning branch changed -> reload...", kSaveSettings);
            // Has to come before the next read: MoverScanner raises if pScanning is null, and the
            // next read uses that pointer without a test of its own.
            if (const ResultCode code = MoverScanner().Read(); code != 0)
                RaiseError("ScanningSettings.GetMoverScanner().Read() -> 0x%lx (%s)", code,
                           GetErrorText(code));
            if (const ResultCode code = m_Services.pScanning->GetScanner().Read(true); code != 0)
                RaiseError("ScanningSettings.GetScanner().Read() -> 0x%lx (%s)", code, GetErrorText(code));
        }
        if (const sMoverRef mover = TakeMover(); mover.IsConnected()) {
            // The Arm settings are read through Copy, so this method does not hold the settings
            // lock while it calls the mover.
            mover->SetForcedProbeID(settings.Copy(&CKeltSettings::m_Arm).ui64ForcedProbeID);
            m_bSendProbeInfo = true;
            mover->ApplySettingsChanges();
        }
        if (m_Services.pVideoCapture != nullptr && m_Services.pVideoCapture->IsRunning()) {
            // The lock covers the whole call, because the argument is the shared m_VideoCapture
            // itself.
            std::lock_guard lock(settings.Lock());
            m_Services.pVideoCapture->ApplySettings(settings.m_VideoCapture);
        }
        return true;
    });
}

// Reads the setting in its narrow form and widens it only for a Unicode client, so both kinds get
// the same value. After a failure answered stays false, and ExecuteRequestNow sends the bare code.
int32_t cMainThread::HandleGetSetting(const sClientRequest& request, bool& answered)
{
    sKeltSettingA narrow{};
    narrow.lSettingId = request.lParams[0];
    if (!GetSetting(&narrow)) return CLIENT_RESULT_FAILURE;
    if (request.bUnicodeCharset) {
        sKeltSettingW wide{};
        wide.lSettingId = narrow.lSettingId;
        const std::string text = platform::ReadAnsiField(std::as_bytes(std::span(narrow.szValue)));
        platform::WriteUtf16Field(text, std::as_writable_bytes(std::span(wide.wszValue)));
        SendResultToClient(request, CLIENT_RESULT_SUCCESS, RecordBytes(wide));
    } else {
        SendResultToClient(request, CLIENT_RESULT_SUCCESS, RecordBytes(narrow));
    }
    answered = true;
    return CLIENT_RESULT_SUCCESS;
}

// The charset of the client decides which record is expected, and the size must match it exactly.
// A wide record is first turned into the narrow one, so UpdateSetting has a single form to handle.
int32_t cMainThread::HandleUpdateSetting(const sClientRequest& request)
{
    const uint32_t size = static_cast<uint32_t>(request.Payload.size());
    const uint32_t expected = request.bUnicodeCharset ? sizeof(sKeltSettingW) : sizeof(sKeltSettingA);
    if (size != expected) RaiseError("Invalid data size %lu instead %lu", size, expected);
    sKeltSettingA narrow{};
    if (request.bUnicodeCharset) {
        sKeltSettingW wide{};
        std::memcpy(&wide, request.Payload.data(), sizeof wide);
        narrow.lSettingId = wide.lSettingId;
        const std::string text = platform::ReadUtf16Field(std::as_bytes(std::span(wide.wszValue)));
        // A text too long for the narrow field is refused rather than cut, so no shortened value
        // gets stored.
        if (!platform::WriteAnsiField(text, std::as_writable_bytes(std::span(narrow.szValue))))
            RaiseError("Setting value too long");
    } else {
        std::memcpy(&narrow, request.Payload.data(), sizeof narrow);
    }
    return UpdateSetting(&narrow);
}

int32_t cMainThread::HandleGetSettingV2(const sClientRequest& request, bool& answered)
{
    const uint32_t size = static_cast<uint32_t>(request.Payload.size());
    // The request may be longer than the header; only the header is read and any further bytes are
    // ignored.
    if (size < kV2HeaderSize) RaiseError("Invalid data size: %lu < %lu", size, kV2HeaderSize);
    sKeltSettingV2Header header{};
    std::memcpy(&header, request.Payload.data(), sizeof header);
    std::vector<uint8_t> value;
    uint32_t valueSize = 0;
    const int32_t code = GetSettingV2(&header, &value, &valueSize);
    // Returns with answered still false, so the client gets this code without a payload.
    if (code != CLIENT_RESULT_SUCCESS) return code;
    // The answer is a zeroed header block with its first 16 bytes filled in, followed by the
    // value. A four-byte number thus makes it kV2HeaderSize + 4 bytes long.
    std::vector<uint8_t> answer(kV2HeaderSize, 0);
    std::memcpy(answer.data(), &header, kV2HeaderEchoSize);
    answer.insert(answer.end(), value.begin(), value.end());
    SendResultToClient(request, CLIENT_RESULT_SUCCESS, answer);
    answered = true;
    return CLIENT_RESULT_SUCCESS;
}

int32_t cMainThread::HandleUpdateSettingV2(const sClientRequest& request)
{
    const uint32_t size = static_cast<uint32_t>(request.Payload.size());
    // Unlike the read request, a bare header is refused: at least one value byte must follow. This
    // also keeps the subtraction in the last line above zero.
    if (size <= kV2HeaderSize) RaiseError("Invalid data size: %lu <= %lu", size, kV2HeaderSize);
    sKeltSettingV2Header header{};
    std::memcpy(&header, request.Payload.data(), sizeof header);
    // The value is passed on inside the payload without a copy. It need not be aligned there, so
    // StoreSettingV2 copies numbers out of it.
    return UpdateSettingV2(&header, request.Payload.data() + kV2HeaderSize, size - kV2HeaderSize);
}
