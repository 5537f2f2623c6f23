/*
 * Keeps the scanning options of one mover type and probe kind in the local machine's registry. The
 * constructor applies defaults, Read lays the stored values over them, and Write stores the whole
 * set. A pair without a name can be constructed, but raises as soon as its branch is asked for.
 * Addresses from clients and from the registry go through the same check, AcceptedAddress.
 */
#include "scanners/settings/mover_scanner.h"

#include "foundation/error_raising.h"
#include "foundation/registry_key.h"
#include "foundation/settings/kelt_settings.h"
#include "foundation/text/ipv4_text.h"
#include "scanners/settings/registry_branch.h"
#include "scanners/settings/scanner_kinds.h"

namespace {

constexpr const char* kRead = "cMoverScanner::Read";
constexpr const char* kWrite = "cMoverScanner::Write";
constexpr const char* kSetCommunication = "cMoverScanner::SetCommunication";
constexpr const char* kTrackerScannerAddress = "192.168.0.2";

bool IsTracker(int32_t moverType)
{
    // Both tracker types get the tracker defaults, but only MOVER_TRACKER_QBK has a branch name in
    // PairName.
    return moverType == MOVER_TRACKER_MX || moverType == MOVER_TRACKER_QBK;
}

// The branch and folder name of a pair of mover type and probe kind, or null.
const char* PairName(int32_t moverType, int32_t probeKind)
{
    if (IsCurrentArmType(moverType) && probeKind == SCANNER_KIND_QZ_ON_ARM) return "Orx.Qz";
    if (IsCurrentArmType(moverType) && probeKind == SCANNER_KIND_BRX_ON_ARM) return "Orx.Brx";
    if (moverType == MOVER_TRACKER_QBK && probeKind == SCANNER_KIND_WVN_ON_TRACKER) return "Qbk.Wvn";
    return nullptr;
}

// An address as a client or the registry gives it: empty, or its plain dotted form.
std::optional<std::string> AcceptedAddress(std::string_view address)
{
    // An empty address is a valid answer, distinct from the empty optional that refuses one, so
    // callers must test the optional and not the text.
    if (address.empty()) return std::string();
    return PlainIPv4Address(address);
}

}  // namespace

cMoverScanner::cMoverScanner(int32_t moverType, int32_t probeKind)
    : m_lMoverType(moverType), m_lProbeKind(probeKind)
{
    SetDefaults();
}

void cMoverScanner::SetDefaults()
{
    // The defaults depend on the mover type alone, not on the probe kind. A tracker gets a fixed
    // address, capture mode 1 and the one-button option; other movers get an empty address, 0 and
    // false.
    const bool tracker = IsTracker(m_lMoverType);
    sCommunication_IPAddress = tracker ? kTrackerScannerAddress : "";
    wCommunication_Port = 0;
    lCaptureMode = tracker ? 1 : 0;
    lCaptureModeParameter = 1;
    dwDisplayMode = 1;
    lLoggingLevel = 0;
    dwDisplayRefreshFrequency = 10;
    bDepthSoundEnabled = false;
    dwIdleTime = 10000;
    bPreviewModeAvailable = true;
    bOneButtonAvailable = tracker;
    dwDelayBeforeModeSwitch = 100;
    // Write refuses to run until this is set.
    m_bInit = true;
}

std::string cMoverScanner::GetRegistryBranch() const
{
    const char* name = PairName(m_lMoverType, m_lProbeKind);
    if (name == nullptr) RaiseError("Unsupported case %ld, %ld", m_lMoverType, m_lProbeKind);
    return SettingsAreaPath("Scanning") + "\\" + name;
}

std::string cMoverScanner::GetProfilesBranch(std::string_view profilesRoot) const
{
    const char* name = PairName(m_lMoverType, m_lProbeKind);
    if (name == nullptr) RaiseError("Unsupported case");
    // The separator is added here, so profilesRoot is expected without a trailing backslash.
    return std::string(profilesRoot) + "\\" + name;
}

ResultCode cMoverScanner::Read()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kRead, result, [&]() -> ResultCode {
        // The branch is worked out before the defaults are applied, so an unsupported pair raises
        // with the members unchanged.
        const std::string branch = GetRegistryBranch();
        // Starting from the defaults keeps values of an earlier Read or SetCommunication from
        // surviving where the branch has no entry.
        SetDefaults();
        cRegistryKey key;
        if (const uint32_t error = key.Open(platform::HKEY_LOCAL_MACHINE, branch, platform::KEY_READ);
            error != 0) {
            // Only a missing key counts as first use. Any other error is raised, because going on
            // to Write could replace existing settings with defaults.
            if (error != platform::kErrorFileNotFound) RaiseError("key.Open('%s') -> %ld", branch, error);
            LogWarn("'%s' key doesn't exist -> Create it", branch);
            return Write();
        }
        // Read into a local first, so a refused address leaves the default in place and the
        // remaining values are still read.
        std::string address;
        if (key.ReadCString("Communication_IPAddress", address, false)) {
            // A client may have written the branch itself: only a plain address is taken.
            if (const std::optional<std::string> accepted = AcceptedAddress(address))
                sCommunication_IPAddress = *accepted;
            else
                LogWarn("Invalid scanner address '%s' in '%s' -> ignored", address, branch);
        }
        key.ReadUShort("Communication_Port", wCommunication_Port, false);
        // CaptureMode and LoggingLevel pass through this unsigned temporary and are assigned only
        // when the read succeeds. A negative value survives the round trip: Write stores -1 as
        // 0xFFFFFFFF and the cast here gives -1 again.
        uint32_t number = 0;
        if (key.ReadDWord("CaptureMode", number, false)) lCaptureMode = static_cast<int32_t>(number);
        key.ReadDWord("CaptureModeParameter", lCaptureModeParameter, false);
        key.ReadDWord("DisplayMode", dwDisplayMode, false);
        if (key.ReadDWord("LoggingLevel", number, false)) lLoggingLevel = static_cast<int32_t>(number);
        key.ReadDWord("DisplayRefreshFrequency", dwDisplayRefreshFrequency, false);
        key.ReadBool("DepthSoundEnabled", bDepthSoundEnabled, false);
        key.ReadDWord("IdleTime", dwIdleTime, false);
        key.ReadBool("PreviewModeAvailable", bPreviewModeAvailable, false);
        key.ReadBool("OneButtonAvailable", bOneButtonAvailable, false);
        key.ReadDWord("DelayBeforeModeSwitch", dwDelayBeforeModeSwitch, false);
        return 0;
    });
}

ResultCode cMoverScanner::Write()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kWrite, result, [&]() -> ResultCode {
        RaiseIfFailed(!m_bInit, "m_bInit != FALSE");
        // The members are public and can be set without SetCommunication, so the address is
        // checked again, before the branch is touched.
        if (!AcceptedAddress(sCommunication_IPAddress))
            RaiseErrorCode(result, ORX_ERROR_BAD_ARGUMENT, "Invalid scanner address '%s'",
                           sCommunication_IPAddress);
        WriteRegistryBranch(GetRegistryBranch(), [&](cRegistryKey& key) {
            key.WriteDWord("CaptureMode", static_cast<uint32_t>(lCaptureMode), true);
            key.WriteDWord("CaptureModeParameter", static_cast<uint32_t>(lCaptureModeParameter), true);
            key.WriteDWord("DisplayMode", dwDisplayMode, true);
            key.WriteDWord("DisplayRefreshFrequency", dwDisplayRefreshFrequency, true);
            key.WriteDWord("LoggingLevel", static_cast<uint32_t>(lLoggingLevel), false);
            key.WriteBool("DepthSoundEnabled", bDepthSoundEnabled, true);
            key.WriteDWord("IdleTime", dwIdleTime, true);
            key.WriteBool("PreviewModeAvailable", bPreviewModeAvailable, true);
            key.WriteBool("OneButtonAvailable", bOneButtonAvailable, true);
            key.WriteCString("Communication_IPAddress", sCommunication_IPAddress, true);
            key.WriteUShort("Communication_Port", wCommunication_Port, true);
            key.WriteDWord("DelayBeforeModeSwitch", dwDelayBeforeModeSwitch, true);
        });
        return 0;
    });
}

ResultCode cMoverScanner::SetCommunication(std::string_view address, uint32_t port)
{
    // The preset is the code for a bad argument, so either refusal below returns it.
    ResultCode result = ORX_ERROR_BAD_ARGUMENT;
    return KELT_GUARDED(kSetCommunication, result, [&]() -> ResultCode {
        const std::optional<std::string> accepted = AcceptedAddress(address);
        if (!accepted) RaiseError("Invalid scanner address '%s'", address);
        // The port arrives as 32 bits so that 65,536 is refused here; cast to 16 bits it would
        // become 0, which means the driver's default.
        if (port > 0xFFFF) RaiseError("Invalid scanner port %lu", port);
        // Stored only after both checks have passed, so address and port change together or not at
        // all.
        sCommunication_IPAddress = *accepted;
        wCommunication_Port = static_cast<uint16_t>(port);
        return 0;
    });
}
