/*
 * Connects the Tavero arm and closes it down. PreparePCMM runs its steps in a fixed order: it
 * finds the suite folder, opens the arm, loads the armspecs from that folder, configures the
 * counters from them, and waits for the axes reset before it compares serial numbers. A step that
 * fails raises an error, which PreparePCMM catches, and FinishPrepare puts the outcome in the live
 * record. Checks that find armspecs of another arm set a flag that makes the next connection
 * restore them. Where m_csArm and m_csRecord are both held here, m_csArm is taken first.
 */
#include <atomic>
#include <filesystem>
#include <fstream>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/operator/error_box.h"
#include "foundation/registry_key.h"
#include "foundation/translation/trans_engine.h"
#include "legacyarms/tavero.h"
#include "legacyarms/tavero_armspecs_swap.h"
#include "legacyarms/tavero_reset_screen.h"
#include "legacyarms/tavero_values.h"
#include "movers/mover_kinematics.h"
#include "platform/folders.h"
#include "platform/format.h"

namespace {

// Set when a connection found armspecs that are not the arm's; the next
// connection restores them from the arm. Only the main thread writes it.
std::atomic<bool> g_bRestoreArmspecs{false};

constexpr uint32_t kTextConnected = 10080;
constexpr uint32_t kTextOpenFailed = 10209;
constexpr uint32_t kTextNoFirmware = 10210;
constexpr const char* kSuiteKey = "SOFTWARE\\Halvik\\Kelt\\WinKelt\\General";

// A text with two blanks, "ab" and one blank gives first 2 and last 3, so 3 - 2 + 1 = 2 characters
// are kept; blanks alone return before the subtraction.
std::string TrimBlanks(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string WithBackslash(std::string folder)
{
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    return folder;
}

// A translated text joined to a code formatted apart: the text is never a format.
std::string TextWithCode(uint32_t textId, uint32_t code)
{
    return GlobalTransEngine().GetString(textId) +
           platform::Format(" (0x%lx)", static_cast<unsigned long>(code));
}

}  // namespace

CTavero::CTavero(const sMoverContext& context, sTaveroOptions options)
    : CPCMM(context), m_Options(std::move(options))
{
    // m_Options is used because options has been moved from by now. A factory, when given,
    // supplies the arm; otherwise the mover makes its own CVelcx.
    m_pArm = m_Options.makeArm ? m_Options.makeArm() : std::make_unique<CVelcx>();
}

CTavero::~CTavero()
{
    // A set-up window still open keeps its thread, which uses this mover.
    std::future<void> setup;
    {
        // The future is moved out so that the wait happens without m_csSetup: the window's thread
        // takes that lock in ApplySetup, and waiting while holding it would block both for good.
        std::lock_guard lock(m_csSetup);
        setup = std::move(m_Setup);
    }
    if (setup.valid()) setup.wait();
}

// The flag belongs to the process and not to one mover, so it outlives the mover whose connection
// failed.
bool CTavero::RestoreFlag()
{
    return g_bRestoreArmspecs;
}

void CTavero::SetRestoreFlag(bool on)
{
    g_bRestoreArmspecs = on;
}

ResultCode CTavero::PreparePCMM(CKeltSettings& settings)
{
    constexpr const char* kMethod = "CTavero::PreparePCMM";
    ResultCode result = ORX_ERROR_UNKNOWN;
    const cGuardSite site(kMethod, __LINE__);
    bool connected = false;
    try {
        CPCMM::PreparePCMM(settings);
        const eMoverType configured = settings.Copy(&CKeltSettings::m_Arm).eType;
        {
            std::lock_guard recordLock(m_csRecord);
            m_pLive->ArmInfo.nMoverType = configured;
            m_nArmModel = 5;
            m_pLive->ArmInfo.nArmModel = m_nArmModel;
        }
        m_eMoverType = MOVER_TAVERO_USB;
        LogInfo("Preparing Tavero");
        m_bCommunicationOK = false;
        if (m_pArm == nullptr) RaiseError("m_pArm is null!");

        m_RateMeter.Start();
        const sTaveroArmSettings tavero = settings.Copy(&CKeltSettings::m_Tavero);
        m_bAlwaysLoad = tavero.bAlwaysLoadArmspecs;
        m_bLightOn = tavero.bLightOn;
        m_bOverlimitSound = tavero.bOverlimitSound;
        m_strSuiteFolder.clear();
        ReadSuiteFolder();
        OpenArm(settings, configured);
        OpenArmspecs();
        ConfigureArm();
        CheckGeneration();
        WaitForAxesReset();
        {
            std::lock_guard recordLock(m_csRecord);
            m_pLive->ArmInfo.bAllAxesReset = 1;
        }
        // Without a readable one-wire id, m_nOneWire is cleared and probe changes then go by the
        // probe number.
        if (m_nOneWire != 0) {
            if (m_pArm->GetOneWireProbeID())
                m_strProbeIdText = FormatOneWireId(m_pArm->m_btOneWireId);
            else
                m_nOneWire = 0;
        }
        m_pArm->AllClear(0);
        m_pArm->GetStatusReport(0);
        // Until here m_dwRunCode holds the generation that CheckGeneration stored; from now on it
        // is the run code of the status report.
        m_dwRunCode = m_pArm->m_dwRunCode;
        LogInfo("Runcode : %d", static_cast<int>(m_dwRunCode));
        CheckSerialNumber();
        m_pArm->SetSpeakerVolume(settings.Copy(&CKeltSettings::m_Arm).dwPlaybackVolume);
        SpeakerSound(6, 0);
        m_bCommunicationOK = true;
        connected = true;
        ReadLastCalibrationDate();
        SetLastErrorText({});
        result = 0;
    } catch (const cRaisedError& e) {
        std::string last;
        if (GetLastErrorText(last) != e.what()) {
            LogCaughtError(site, e.what());
            SetLastErrorText(e.what());
        }
    } catch (...) {
        LogUnknownException(site);
    }
    FinishPrepare(connected);
    return result;
}

void CTavero::ReadSuiteFolder()
{
    cRegistryKey key;
    if (const uint32_t error = key.Open(platform::HKEY_LOCAL_MACHINE, kSuiteKey, platform::KEY_READ);
        error != 0)
        RaiseError("Failed to open the key at LOCAL_MACHINE: ('%s') -> %ld", kSuiteKey,
                   static_cast<long>(error));
    std::string directory;
    if (!key.ReadCString("Directory", directory, false))
        RaiseError("%s RegKey is empty. Re-install Kelt", kSuiteKey);
    directory = TrimBlanks(directory);
    if (directory.empty()) RaiseError("%s\\Directory is empty. Re-install Kelt", kSuiteKey);
    m_strSuiteFolder = WithBackslash(directory);
}

void CTavero::OpenArm(const CKeltSettings& settings, eMoverType configured)
{
    const int commType = configured == MOVER_TAVERO_USB    ? CVelcx::COMM_USB
                         : configured == MOVER_TAVERO_WIFI ? CVelcx::COMM_WIFI
                                                           : CVelcx::COMM_DEFAULT;
    // The firmware folder matters for USB alone and is handed to the arm before OpenEasy is
    // called. A file test that ends in an error counts as missing firmware, since ec keeps it from
    // throwing.
    if (commType == CVelcx::COMM_USB) {
        const std::string kelt = settings.Copy(&CKeltSettings::m_Directories).sKelt;
        if (kelt.empty()) RaiseError("USB firmware path is empty; Kelt may not be installed properly.");
        m_strFirmwareFolder = WithBackslash(kelt);
        std::error_code ec;
        if (!std::filesystem::exists(platform::ToNativePath(m_strFirmwareFolder + "dovalt.hex"), ec))
            RaiseError("%s", GlobalTransEngine().GetString(kTextNoFirmware));
        m_pArm->m_strFirmwareFolder = m_strFirmwareFolder;
    }
    std::lock_guard armLock(m_csArm);
    if (!m_pArm->OpenEasy(commType, 0))
        RaiseError("%s", TextWithCode(kTextOpenFailed, m_pArm->m_dwLastError));
    m_nCommType = commType;
}

void CTavero::OpenArmspecs()
{
    std::lock_guard armLock(m_csArm);
    // A replacement of the armspecs cut short leaves the previous set in place.
    if (!RecoverArmspecsSwap(platform::ToNativePath(m_strSuiteFolder)))
        RaiseError("The armspecs folders are left mixed by an interrupted restore");
    std::error_code ec;
    const bool armdataMissing =
        !std::filesystem::is_directory(platform::ToNativePath(m_strSuiteFolder + "armdata"), ec);
    if (armdataMissing || m_bAlwaysLoad || g_bRestoreArmspecs) RestoreArmspecs();
    // The flag is cleared only after RestoreArmspecs returns; if that raises, the next connection
    // tries again.
    g_bRestoreArmspecs = false;

    const std::string suite = platform::ToNativePath(m_strSuiteFolder).string();
    if (ZydeOpen(suite.c_str()) == 0) RaiseError("Zyde open failed");
    ZydeActivateArmGeometry();
    ZydeLoadArmProfile("DOVALT");
    ZydeScramble(0, 0, 1, 1);
    ZydeScramble(0, 1, 1, 1);
    sZydeControl control;
    ZydeGetControl(&control);
    control.nMode = 1;
    ZydeSetControl(&control);

    double specsType = 0, axes = 0;
    ZydeAccessArmSpec(0, 0, 0, 0, 0, &specsType);
    ZydeAccessArmSpec(0, 23, 0, 0, 0, &m_dAres);
    ZydeAccessArmSpec(0, 31, 0, 0, 0, &m_dAfas);
    ZydeAccessArmSpec(0, 39, 0, 0, 0, &m_dAsnb);
    ZydeAccessArmSpec(0, 1, 0, 0, 0, &axes);
    LogInfo("path: %s comm: %d type: %f", m_strSuiteFolder, m_nCommType, specsType);
    // Counts from 1 to 8 are taken and cut to whole numbers; others become 6, so 7.0 gives 7 while
    // 0 or 9 gives 6. Because axes starts at 0, a read that leaves it alone also ends at 6.
    m_dwAxes = axes >= 1 && axes <= 8 ? static_cast<uint32_t>(axes) : 6;
    if (m_dwAxes == 7) {
        std::lock_guard recordLock(m_csRecord);
        m_nArmModel = 6;
        m_pLive->ArmInfo.nArmModel = m_nArmModel;
    }
    // The two libraries report differently: nonzero is the failure of Kinetra_Init, zero that of
    // ZydeOpen and ZydeChangeProbes.
    if (Kinetra_Init() != 0) {
        LogError("Kinetra_Init failed on PreparePCMM function call\n");
        RaiseError("Kinetra_Init failed on Tavero arm.");
    }
    if (ZydeChangeProbes(1) == 0) {
        LogError("Loading Probe.1 file failed\n");
        RaiseError("Loading Probe.1 failed; it may be missing from the armdata folder.");
    }
    LogInfo("ares: %f afas: %f asnb: %f ", m_dAres, m_dAfas, m_dAsnb);
    LogInfo("axes: %f \n", axes);
    ApplyModelNumber(specsType);
}

// The present choice goes into ChooseTaveroArm beside the header's model number, and what comes
// back replaces it. ConfigureArm needs the resulting type code and one-wire switch, and
// ReadLastCalibrationDate the header kept here, so both must run later. The seven-axis model has
// to be set before this call, as it is part of the present choice.
void CTavero::ApplyModelNumber(double specsType)
{
    char header[1024] = {};
    ZydeGetArmspecsHeader(header, sizeof header);
    const sTaveroModelNumber model = ReadTaveroModelNumber(header, m_Model);
    const sTaveroArmChoice current{.btArmKind = m_btArmKind,
                                   .nArmModel = m_nArmModel,
                                   .nArmTypeCode = m_nArmTypeCode,
                                   .bOneWire = m_nOneWire != 0,
                                   .Model = m_Model};
    const sTaveroArmChoice choice = ChooseTaveroArm(model, specsType, current);
    m_btArmKind = choice.btArmKind;
    m_nArmTypeCode = choice.nArmTypeCode;
    m_nOneWire = choice.bOneWire ? 1 : 0;
    m_Model = choice.Model;
    m_strArmspecsHeader = header;
    std::lock_guard recordLock(m_csRecord);
    m_nArmModel = choice.nArmModel;
    m_pLive->ArmInfo.nArmModel = m_nArmModel;
}

void CTavero::ConfigureArm()
{
    std::lock_guard armLock(m_csArm);
    m_pArm->m_nArmTypeCode = m_nArmTypeCode;
    m_pArm->SetupArmType();
    // m_dAres is doubled before it is cut to a whole number, the other two are cut as they are:
    // 1000.5 becomes 2001 for m_dAres but 1000.0 for m_dAfas.
    for (uint32_t axis = 0; axis < m_dwAxes; ++axis)
        m_pArm->ConfigureCounter(static_cast<int>(axis), 0, 1, static_cast<int>(m_dAres * 2),
                                 static_cast<double>(static_cast<int>(m_dAfas)),
                                 static_cast<double>(static_cast<int>(m_dAsnb)),
                                 static_cast<double>(static_cast<int>(m_dAsnb)));
    m_pArm->SetToTavero2(m_nOneWire != 0);
    if (!m_pArm->InitializeController(0)) {
        g_bRestoreArmspecs = true;
        RaiseError("InitializeController failed. Error %x", static_cast<unsigned>(m_pArm->m_dwLastError));
    }
}

void CTavero::CheckGeneration()
{
    m_dwRunCode = m_pArm->m_btGeneration;
    const int32_t model = m_Model.nModel;
    // The generation is compared as a character. Models 5001 to 5099 need '2' or higher and models
    // above 5100 need '2' or lower; 5100 itself and models up to 5000 are not checked. Model 5012
    // with '1' fails, 5150 with '2' passes.
    if ((model > 5000 && model < 5100 && m_dwRunCode < '2') || (model > 5100 && m_dwRunCode > '2')) {
        g_bRestoreArmspecs = true;
        RaiseError("Wrong armspecs found");
    }
}

// The arm is asked again after each run of the screen, so closing the screen does not count as a
// reset; a cancelled screen raises and ends the loop. This method holds m_csArm just for each
// question and not while the screen runs, which leaves the arm free for other threads.
void CTavero::WaitForAxesReset()
{
    auto resetDone = [this] {
        std::lock_guard armLock(m_csArm);
        return m_pArm->HasResetBeenDone();
    };
    bool needed = false;
    {
        std::lock_guard armLock(m_csArm);
        needed = !m_pArm->HasResetBeenDone() && m_pArm->InitCountersReset();
    }
    if (!needed) return;
    // One bit for each axis: 0x3F is six bits, 0x7F seven.
    const uint32_t mask = m_dwAxes == 6 ? 0x3F : 0x7F;
    do {
        cResetScreen screen(*this, m_context.clock, mask);
        if (!screen.Run(m_Options.pDialogs)) RaiseError("Reset cancelled !");
    } while (!resetDone());
}

void CTavero::CheckSerialNumber()
{
    std::string serial;
    {
        std::lock_guard armLock(m_csArm);
        if (!m_pArm->GetSerialNumber(serial)) ReadCalibratSerial(serial);
    }
    // A serial of blanks alone becomes empty, since npos erases it all; against a header with a
    // model number that is a mismatch.
    serial.erase(0, serial.find_first_not_of(" \t"));
    m_strSerialNumber = serial;
    // A header without a model number gives nothing to compare with.
    if (m_Model.strText.empty() || serial.substr(0, 4) == m_Model.strText) return;
    LogInfo("Arm serial number from the Specs : %s", m_Model.strText);
    LogInfo("Arm serial number from the Arm : %s", serial);
    LogInfo("Wrong armspecs found");
    g_bRestoreArmspecs = true;
    RaiseError("Wrong armspecs found");
}

void CTavero::ReadLastCalibrationDate()
{
    std::string date;
    {
        std::lock_guard armLock(m_csArm);
        m_pArm->GetLastCalDateFromArm(1, date);
    }
    m_stLastCalDate = ParseTaveroCalibrationDate(date, m_strArmspecsHeader);
}

// Takes the sixth line of the file from its first digit on, so "SN=5012-33" gives "5012-33"; a
// line without digits is taken whole. With fewer than six lines serial stays as it was.
bool CTavero::ReadCalibratSerial(std::string& serial) const
{
    std::ifstream file(platform::ToNativePath(CalibratConfigPath()));
    if (!file) return false;
    std::string line;
    for (int i = 0; i < 6; ++i)
        if (!std::getline(file, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto digit = line.find_first_of("0123456789");
    serial = digit == std::string::npos ? line : line.substr(digit);
    return true;
}

void CTavero::ApplyLightOutputs()
{
    {
        // The record lock is released before m_csArm is taken; holding it would reverse the order
        // used in OpenArmspecs, and two threads could then block each other.
        std::lock_guard recordLock(m_csRecord);
        if (m_pLive->ArmInfo.dwDataStatus != 1) return;
    }
    std::lock_guard armLock(m_csArm);
    if (m_pArm == nullptr) return;
    if (m_bLightOn) {
        m_pArm->SetOutput(128, 4);
        m_pArm->SetOutput(129, 4);
    } else {
        m_pArm->SetOutput(0, 4);
        m_pArm->SetOutput(1, 4);
    }
}

void CTavero::FinishPrepare(bool connected)
{
    {
        // Status and text change under one lock, so a reader that takes it never sees one without
        // the other.
        std::lock_guard recordLock(m_csRecord);
        m_pLive->ArmInfo.dwDataStatus = connected ? 1 : 0;
        std::string text;
        if (connected)
            text = GlobalTransEngine().GetString(kTextConnected);
        else
            GetLastErrorText(text);
        WriteWide(m_pLive->ArmInfo.wszStatusText, 100, text);
    }
    // Called after the block because ApplyLightOutputs takes m_csRecord itself, and after
    // dwDataStatus is 1, without which it returns at once.
    if (connected) ApplyLightOutputs();
}

bool CTavero::CloseDownArm()
{
    if (m_context.dwLoggingLevel > 9) LogInfo("%s ...", "CTavero::CloseDownArm");
    CPCMM::CloseDownArm();
    m_bCommunicationOK = false;
    // m_pArm is destroyed under the lock, which is why GetAxesResetStatus and ApplyLightOutputs
    // test it for null only after taking that lock.
    std::lock_guard armLock(m_csArm);
    if (m_pArm != nullptr) {
        m_pArm->CloseConnection();
        m_pArm.reset();
    }
    ZydeClose();
    return true;
}

ResultCode CTavero::ApplySettingsChanges()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    ui::cErrorBox errorBox(m_context.pMessageBox);
    return KELT_GUARDED("CTavero::ApplySettingsChanges", result, errorBox.Policy(), [&]() -> ResultCode {
        std::lock_guard armLock(m_csArm);
        if (const ResultCode base = CPCMM::ApplySettingsChanges(); base != 0) return base;
        if (m_pArm != nullptr)
            m_pArm->SetSpeakerVolume(m_context.settings.Copy(&CKeltSettings::m_Arm).dwPlaybackVolume);
        return 0;
    });
}
