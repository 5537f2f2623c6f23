// COrx: construction, connection and preparation of the arm, and its close-down.
#include <cmath>
#include <string>

#include "arm/feature_pack.h"
#include "arm/motherboard/arm_link_settings.h"
#include "arm/mover/monitoring/monitoring_records.h"
#include "arm/mover/orx.h"
#include "arm/mover/orx_reset_dialog.h"
#include "arm/mover/orx_thread.h"
#include "arm/mover/probes/orx_probe_change_arm.h"
#include "arm/mover/references/orx_reference_arm.h"
#include "foundation/operator/ui_services.h"
#include "foundation/system_time.h"
#include "foundation/translation/trans_engine.h"
#include "platform/text.h"
#include "scanners/scanner_services.h"

namespace {

// Builds the mover around its motherboard link, brings the connection up and takes it down again.
// PreparePCMM opens the link, copies the board table, initialises the kinematics, starts the
// monitoring session, resets the arm and fills the live record; an error on the way ends it with a
// stored reason. CopyBoards sorts the boards by type into pointers that the encoder checks and the
// position code use. CloseDownArm relies on m_bPrepared, set at the end of a successful
// preparation, to know whether there is a monitoring session to end. The polling thread works on
// the motherboard object and therefore has to stop before that object is closed or freed.
constexpr std::size_t kBannerWidth = 76;
constexpr uint32_t kIndicatorArmConnected = 10400;
constexpr uint32_t kIndicatorArmUsage = 10900;
constexpr uint32_t kIndicatorUsbConnection = 40100;
constexpr uint32_t kIndicatorWifiConnection = 50100;
constexpr uint32_t kIndicatorDaysSinceCalibration = 30100;
constexpr uint32_t kTextConnected = 30128;

// The link's options: the mover's clock when none is given; the feature pack and
// the USB transports to try as the Arm settings say.
sOrxMotherboardOptions LinkOptions(sOrxMotherboardOptions options, const sMoverContext& context)
{
    // Only the clock's address goes into the options, so the clock has to outlive the link that
    // uses them.
    if (options.pClock == nullptr) options.pClock = &context.clock;
    if (!options.resetDialog) options.resetDialog = OrxResetDialog(context);
    ApplyArmLinkSettings(context.settings.Copy(&CKeltSettings::m_Arm), options);
    return options;
}

// The three banner lines: a row of asterisks, the word centred in asterisks, a row.
std::string Banner(const char* word)
{
    // An odd remainder goes to the right: "CONNECTED" with its blanks has 11 characters, which
    // leaves 32 asterisks before and 33 after it. The word may have at most 74 characters, since
    // the unsigned subtraction would wrap round beyond that.
    const std::string middle = std::string(" ") + word + " ";
    const std::size_t left = (kBannerWidth - middle.size()) / 2;
    const std::string full(kBannerWidth, '*');
    return full + "\r\n" + std::string(left, '*') + middle +
           std::string(kBannerWidth - left - middle.size(), '*') + "\r\n" + full + "\r\n";
}

// The arm's self-monitoring: the one given, else the service's when it offers the
// arm's operations, else none.
IArmMonitoring& MonitoringOf(const sOrxOptions& options, const sMoverContext& context, IArmMonitoring& absent)
{
    if (options.pMonitoring != nullptr) return *options.pMonitoring;
    // A null pSMART also ends in the absent monitoring, because dynamic_cast of a null pointer
    // gives null. The caller gets a reference in each case, so m_Monitoring needs no null checks.
    if (auto* monitoring = dynamic_cast<IArmMonitoring*>(context.pSMART)) return *monitoring;
    return absent;
}

const char* Availability(bool available)
{
    return available ? "Available" : "Not available";
}

}  // namespace

// Members are initialised in the order the class declares them, whatever the order of this list.
// m_Options has to be declared before m_Monitoring, m_pFlags and m_pMotherboard, which read it,
// and the motherboard and probe objects before the members that are given references to them.
COrx::COrx(const sMoverContext& context, sOrxOptions options)
    : CPCMM(context),
      m_Options(std::move(options)),
      m_Monitoring(MonitoringOf(m_Options, context, m_AbsentMonitoring)),
      m_pFlags(m_Options.pFlags != nullptr ? m_Options.pFlags : &m_OwnFlags),
      m_pMotherboard(std::make_unique<COrxMotherboard>(LinkOptions(m_Options.motherboard, context))),
      m_SMART(*m_pMotherboard, m_Monitoring, context.settings, context.clock, context.dwLoggingLevel),
      m_swStatus(context.clock),
      m_swUsage(context.clock),
      m_swSession(context.clock),
      m_swSMARTBlock(context.clock),
      m_swSMARTEvents(context.clock),
      m_swHeadLight(context.clock),
      m_swBatteryAnswer(context.clock),
      m_pProbeArm(std::make_unique<cOrxProbeArm>(*this)),
      m_pProbeCalibration(std::make_unique<cOrxProbeCalibration>(context, *m_pProbeArm)),
      m_pProbeChange(std::make_unique<cOrxProbeChange>(context, *m_pProbeArm, *m_pProbeCalibration))
{
    // Read again in PreparePCMM, since the settings may change between construction and
    // connection.
    m_eMoverType = context.settings.Copy(&CKeltSettings::m_Arm).eType;
    MakeReferenceOperations();
}

COrx::~COrx()
{
    bool done = false;
    KELT_GUARDED("COrx::~COrx", done, [&] {
        if (m_context.dwLoggingLevel > 9) LogInfo("%s ...", "COrx::~COrx");
        // The reference signals still queued use the arm: they end first.
        m_pReferences.reset();
        // The thread holds a reference to the motherboard object, so it has to end before that
        // object is freed.
        if (m_pOrxThread != nullptr) {
            LogInfo("Stopping m_pOrxThread...");
            StopOrxThread();
        }
        LogInfo("Freeing m_pMotherboard...");
        // m_SMART was built with a reference to this object and must not be used from here on.
        m_pMotherboard.reset();
    });
}

std::unique_ptr<CPCMM> CreateCurrentArmMover(const sMoverContext& context)
{
    return std::make_unique<COrx>(context);
}

// Keeps the text and the motherboard's error code of a failure and logs it. Empty text and text
// equal to the stored one are ignored, so an error that repeats on each poll is logged once, until
// another error or ClearError replaces it.
void COrx::StoreError(const cGuardSite& site, const std::string& text)
{
    std::string stored;
    if (text.empty() || GetLastErrorText(stored) == text) return;
    SetLastErrorText(text);
    m_dwLastMotherboardError = m_pMotherboard->GetLastErrorCode();
    LogCaughtError(site, text.c_str());
}

// Sends the text of a raised error to the mover's store and log instead of showing it to the
// operator.
void cStoredErrorSink::ShowRaised(const std::string& text)
{
    m_mover.StoreError(m_site, text);
}

// With the stored text emptied, StoreError accepts and logs the same text again. The stored
// motherboard error code stays as it was.
void COrx::ClearError()
{
    SetLastErrorText({});
}

// Runs the whole connection inside one guarded block, which returns 0 only from its last line.
// Steps the arm can't work without raise an error; the others log it and go on. The code after the
// block handles failure only.
ResultCode COrx::PreparePCMM(CKeltSettings& settings)
{
    constexpr const char* kMethod = "COrx::PreparePCMM";
    if (m_context.dwLoggingLevel > 9) LogInfo("%s ...", kMethod);
    CPCMM::PreparePCMM(settings);
    m_RecordTexts.Forget();
    ResultCode result = ORX_ERROR_UNKNOWN;
    const cTransEngine& trans = GlobalTransEngine();
    const ResultCode final = RunStoringError(kMethod, __LINE__, result, [&]() -> ResultCode {
        // Copies: requests may change the settings meanwhile.
        const sArmSettings arm = settings.Copy(&CKeltSettings::m_Arm);
        m_eMoverType = arm.eType;
        const eUserClass userClass = settings.Copy(&CKeltSettings::m_General).eClass;
        // The range follows the order of the enumerators, so moving or inserting one changes who
        // sees encoder errors. ShowEncoderError reads this flag; for other classes it is left as
        // it is.
        if (userClass >= USER_CLASS_RD && userClass <= USER_CLASS_CO_CALIBRATION)
            m_pFlags->bDisplayEncoderErrors = true;
        m_pMotherboard->SetLoggingLevel(0);

        OpenLink(arm);
        LogBanner("CONNECTED");
        // Arms with a Plus feature pack get 300 ms between opening the link and Initialize.
        if (IsPlusFeaturePack(arm.eFP)) m_context.clock.Sleep(300);

        // Reads the motherboard's last error code, so it has to be called directly after the call
        // that failed, before another one can change the code.
        const auto fail = [&](uint32_t textId) {
            const uint32_t code = m_pMotherboard->GetLastErrorCode();
            RaiseError("%s (0x%lX, %s)", trans.GetString(textId), code, ::GetErrorText(code));
        };
        if (!m_pMotherboard->Initialize()) fail(30052);
        // Taken after Initialize, as the encoder count and the event board check below depend on
        // the detected boards.
        CopyBoards();
        m_dwEncoderBoardCount = m_Boards.encoderCount;
        m_pMotherboard->LogArmStatus();
        LogInfo("External trigger counter support: %s",
                Availability(m_pMotherboard->IsExternalTriggerCounterSupported()));
        LogInfo("Event board trigger counter support: %s",
                Availability(m_pMotherboard->IsEventBoardTriggerCounterSupported()));

        // A missing event board only gives a warning; the preparation goes on.
        if (m_pMotherboard->GetNumberOfBoards(BOARD_EVENT) == 0) {
            LogError("No event board detected!");
            ShowWarning(trans.GetString(30103));
        }

        const bool powerOffEvents = m_pMotherboard->IsPowerOffEventSupported();
        LogInfo("Power off event support: %s", Availability(powerOffEvents));
        // A refusal is only logged, because the arm can be used without power-off events.
        if (powerOffEvents) {
            const uint8_t on[2] = {1, 0};
            if (!m_pMotherboard->SetVariable(15, on)) {
                const uint32_t code = m_pMotherboard->GetLastErrorCode();
                LogError("m_pMotherboard->SetVariable -> 0x%lX (%s)", code, ::GetErrorText(code));
            }
        }

        m_bMelodySupported = m_pMotherboard->IsPlayMelodySupported();
        // The file path has to be set before SendMelodies. Missing melody support is logged only,
        // but a failed transfer ends the preparation.
        if (m_bMelodySupported) {
            m_pMotherboard->SetMelodyFilePath(platform::Format(
                "%s\\%s", settings.Copy(&CKeltSettings::m_Directories).sSoundFiles, "Melodies.dat"));
            if (!m_pMotherboard->SendMelodies()) fail(30053);
        } else {
            LogError("Motherboard doesn't support PlayMelody function");
        }

        m_lSelectedProfile = arm.lSelectedProfileIndex;
        // StoreError ignores the empty text passed here, so the more exact reason stored earlier
        // is kept while the code is passed on.
        if (const ResultCode code = Kinetra_Init(); code != 0)
            RaiseErrorCode(result, code, "");  // the reason is stored and logged already

        if (HasHeadLightAndCamera(m_nArmModel)) {
            // The camera is powered only over USB, and a failure leaves both camera flags unset.
            // The head light is marked as present in either case.
            if (m_eMoverType == MOVER_ORX_USB) {
                if (const ResultCode code = PowerOnOffUSBCamera(true); code != 0) {
                    LogError("Failed to power on USB Camera (0x%lX, %s)", code, ::GetErrorText(code));
                } else {
                    m_bUSBCameraPowered = true;
                    m_bHasCamera = true;
                }
            }
            m_bHasHeadLight = true;
        }

        // Selects the arm in the monitoring before the next call exchanges the arm's memory blocks
        // with it.
        PrepareMonitoringSession();
        PrepareMonitoringMemory();

        m_bSoundsReady = true;
        SpeakerSound(KELT_CONNECTED_SOUND, 0);

        if (!m_pMotherboard->Reset(false, m_nArmModel)) fail(30054);
        // The board table is a copy, so it is taken again after the reset; AllEncodersReset would
        // otherwise judge the statuses from before it.
        CopyBoards();
        {
            std::lock_guard recordLock(m_csRecord);
            m_pLive->ArmInfo.bAllAxesReset = AllEncodersReset() ? 1 : 0;
        }
        // Fetches a fresh status, from which UpdatePowerStatus then takes the power flags.
        if (!m_pMotherboard->GetStatus()) {
            const uint32_t code = m_pMotherboard->GetLastErrorCode();
            RaiseError("m_pMotherboard->GetStatus -> 0x%lX (%s)", code, ::GetErrorText(code));
        }
        UpdatePowerStatus();

        FillMonitoringBoardTable();
        if (!GetMoverData()) RaiseError("Can't get mover data");
        m_bStatusSounds = false;

        PushConnectionIndicators();
        m_SMART.SMART_GetArmIndicators();
        // Started after the slow steps, so that the periods they measure don't include the
        // connection time.
        for (cStopwatch* stopwatch :
             {&m_swUsage, &m_swSMARTEvents, &m_swSMARTBlock, &m_swSession, &m_swStatus})
            stopwatch->Start();

        LogInfo("%s OK", kMethod);
        m_bCommunicationOK = true;
        // Tells CloseDownArm that the monitoring session was started and has to be closed.
        m_bPrepared = true;
        ClearError();
        // The data status and its text change under one lock, so a reader holding m_csRecord never
        // sees one without the other.
        std::lock_guard recordLock(m_csRecord);
        m_pLive->ArmInfo.dwDataStatus = 1;
        WriteStatusText(trans.GetString(kTextConnected));
        return 0;
    });
    if (final == 0) return 0;

    std::string reason;
    // The failed block left its reason here through StoreError; it now becomes the visible status
    // text.
    GetLastErrorText(reason);
    {
        std::lock_guard recordLock(m_csRecord);
        m_pLive->ArmInfo.dwDataStatus = 0;
        WriteStatusText(reason);
    }
    // The link may still be open after a failure. It is not closed here, and the LEDs are set only
    // if the arm can be reached.
    if (m_pMotherboard->IsConnected()) SetErrorLeds(true);
    return final;
}

// Copies the board table and rebuilds m_Boards, whose pointers lead into m_BoardTable. Both have
// to be renewed together, and a pointer taken from m_Boards must not be kept across a call.
void COrx::CopyBoards()
{
    m_pMotherboard->CopyBoardTable(m_BoardTable);
    m_Boards = {};
    for (const sBoardInfo& entry : m_BoardTable) {
        const sBoardInfo* board = &entry;
        switch (board->dwBoardType) {
            case BOARD_MOTHER:
                // The first board of a type wins; later mother, event or probe boards are ignored.
                if (m_Boards.mother == nullptr) m_Boards.mother = board;
                break;
            case BOARD_ENCODER:
                // Encoders keep their table order, which makes the index the axis number. Boards
                // beyond the array's size are left out.
                if (m_Boards.encoderCount < m_Boards.encoders.size())
                    m_Boards.encoders[m_Boards.encoderCount++] = board;
                break;
            case BOARD_EVENT:
                if (m_Boards.event == nullptr) m_Boards.event = board;
                break;
            case BOARD_PROBE:
                if (m_Boards.probe == nullptr) m_Boards.probe = board;
                break;
            default:
                break;
        }
    }
}

// Tests bit 0x80 of the copied board status, so the answer is as old as the last CopyBoards. An
// index beyond the encoder count gives false.
bool COrx::EncoderReset(uint32_t k) const
{
    return k < m_Boards.encoderCount && (m_Boards.encoders[k]->encoder.byBoardStatus & 0x80) != 0;
}

// One encoder without the bit is enough for false; with no encoder boards the result is true.
bool COrx::AllEncodersReset() const
{
    for (uint32_t k = 0; k < m_Boards.encoderCount; ++k)
        if (!EncoderReset(k)) return false;
    return true;
}

// Opens the transport the settings name and raises the text that belongs to it on failure. The LED
// calls run only after a successful open, so the error code read at the end is still that of the
// open call.
void COrx::OpenLink(const sArmSettings& arm)
{
    bool opened = true;
    uint32_t textId = 0;
    switch (arm.eType) {
        case MOVER_ORX_USB:
            // An empty firmware setting is passed as null rather than as an empty name.
            opened = m_pMotherboard->OpenUSB(arm.sFirmware.empty() ? nullptr : &arm.sFirmware, 0, 0);
            textId = 10163;
            break;
        case MOVER_ORX_WIFI:
            // The interface and the profile are handed over only when the WLAN API is to be used;
            // otherwise the address alone is given.
            opened = m_pMotherboard->OpenWiFiTCP(arm.sIPAddress,
                                                 arm.bWiFi_UseWLANAPI ? &arm.sWiFi_InterfaceGuid : nullptr,
                                                 arm.bWiFi_UseWLANAPI ? &arm.sWiFi_ProfileName : nullptr);
            textId = 10165;
            if (opened && IsPlusFeaturePack(arm.eFP)) PowerOnOffBlueLED(true);
            break;
        case MOVER_ORX_TCP:
            opened = m_pMotherboard->OpenWiredTCP(arm.sIPAddress);
            textId = 10164;
            if (opened) PowerOnOffBlueLED(false);
            break;
        default:
            break;
    }
    if (!opened) {
        const uint32_t code = m_pMotherboard->GetLastErrorCode();
        RaiseError("%s (0x%lX, %s)", GlobalTransEngine().GetString(textId), code, ::GetErrorText(code));
    }
}

void COrx::LogBanner(const char* word)
{
    LogInfo("%s", Banner(word));
}

// Lights or clears the first two LEDs and clears the other four. A failure is only logged, so
// PreparePCMM can still return the error that led here.
void COrx::SetErrorLeds(bool on)
{
    if (m_pMotherboard->SetLEDs(on ? 1 : 0, on ? 1 : 0, 0, 0, 0, 0)) return;
    const uint32_t code = m_pMotherboard->GetLastErrorCode();
    LogError("%s(%d) - m_pMotherboard->LEDsManagement -> 0x%lx (%s)", "COrx::SetErrorLeds", __LINE__, code,
             ::GetErrorText(code));
}

// Describes the arm and its boards to the monitoring and starts a session. Failures are logged and
// never stop the preparation, so the arm also works without monitoring.
void COrx::PrepareMonitoringSession()
{
    // Only this model gets a name, built from its serial number: 1234 gives "TV1234".
    const std::string armName =
        m_nArmModel == ARM_MODEL_TRI_VANE ? platform::Format("TV%lu", m_dwSerialNumber) : std::string();
    std::vector<sBoardInfo> boards;
    // Copies the boards until GetBoardData returns null for the first index past the end.
    for (uint32_t i = 0; const sBoardInfo* board = m_pMotherboard->GetBoardData(i); ++i)
        boards.push_back(*board);
    const sSMARTArmRecord arm = MakeSMARTArmRecord(
        {.qwSecurityId = m_qwArmSecurityId,
         .qwUniqueId = m_qwArmUniqueId,
         .componentIds = std::span<const uint64_t>(m_qwComponentIds.data(), m_dwComponentIdCount),
         .dwArmModel = static_cast<uint32_t>(m_nArmModel),
         .dwVolume = m_dwVolume,
         .dwArmBrand = m_dwArmBrand,
         .dwPerformanceLevel = m_dwPerformanceLevel,
         .dwArmVersion = m_dwArmVersion,
         .armName = armName});
    const sSMARTArmComponents components = MakeSMARTArmComponents(boards, m_nArmModel);
    const auto check = [](ResultCode code, const char* call) {
        if (code != 0) LogError("SMARTThread.%s -> 0x%lX (%s)", call, code, ::GetErrorText(code));
    };
    // The arm and the environment are selected before the session starts. Each call is made even
    // if the one before it failed.
    check(m_Monitoring.SelectArm(arm, components), "SelectArm");
    check(m_Monitoring.SelectEnvironment(), "SelectEnvironment");
    check(m_Monitoring.StartSession(), "StartSession");
}

// Imports the monitoring blocks kept in the arm's memory, or sets up empty ones when the memory
// has none yet. Models that don't carry this memory are left alone.
void COrx::PrepareMonitoringMemory()
{
    m_pFlags->bMemoryReady = false;
    // Stays false if the query fails, unless the call itself set it.
    bool ready = false;
    if (const uint32_t code = m_pMotherboard->IsMemorySMARTReady(&ready); code != 0)
        LogError("IsMemorySMARTReady -> (0x%lX, %s)", code, ::GetErrorText(code));
    if (!CarriesMonitoringMemory(m_nArmModel)) return;

    const auto logFailure = [&](const char* call) {
        const uint32_t code = m_pMotherboard->GetLastErrorCode();
        LogError("m_pMotherboard->%s -> (0x%lX, %s)", call, code, ::GetErrorText(code));
    };
    if (ready) {
        LogInfo("Reading SMART blocks from arm...");
        std::vector<uint8_t> block4;
        std::vector<uint8_t> block5;
        if (!m_pMotherboard->ReadMemoryBlock(MEMORY_BLOCK_SMART_1, block4)) {
            logFailure("ReadMemoryBlock");
            // A block that can't be read is passed on as empty, so the other one is still
            // imported.
            block4.clear();
        }
        if (!m_pMotherboard->ReadMemoryBlock(MEMORY_BLOCK_SMART_2, block5)) {
            logFailure("ReadMemoryBlock");
            block5.clear();
        }
        if (const ResultCode code = m_Monitoring.ImportArmMemoryBlocks(block4, block5); code != 0)
            LogError("SMARTThread.ImportArmMemoryBlocks -> (0x%lX, %s)", code, ::GetErrorText(code));
        return;
    }
    // The blocks need their entries in the memory index before they are written, so a failure here
    // ends the set-up.
    if (const uint32_t code = m_pMotherboard->AddSMARTToMemoryIndex(); code != 0) {
        LogError("AddSMARTToMemoryIndex -> (0x%lX, %s)", code, ::GetErrorText(code));
        return;
    }
    std::vector<uint8_t> empty;
    if (const ResultCode code = m_Monitoring.CreateEmptyMemoryBlock(empty); code != 0 || empty.empty())
        return;
    // The blocks count as set up only once both writes went through.
    bool written = true;
    // The same empty block goes to both places. The second write is tried even if the first
    // failed, and each failure is logged.
    for (uint8_t id : {MEMORY_BLOCK_SMART_1, MEMORY_BLOCK_SMART_2}) {
        if (!m_pMotherboard->WriteMemoryBlock(empty, id)) {
            logFailure("WriteMemoryBlock");
            written = false;
        }
    }
    m_pFlags->bMemoryReady = written;
}

// The boards are configured only if ResetBoards reports success.
void COrx::FillMonitoringBoardTable()
{
    if (m_SMART.ResetBoards()) m_SMART.SMART_ConfigureBoards();
}

// Reports the start of the connection: the arm, its transport for USB and Wi-Fi, and the age of
// its calibration.
void COrx::PushConnectionIndicators()
{
    m_Monitoring.PushIndicator(kIndicatorArmConnected, 1.0, 1, kNoParameter, kNoParameter);
    m_Monitoring.PushIndicator(kIndicatorArmUsage, 0.0, 0, kNoParameter, kNoParameter);
    if (m_eMoverType == MOVER_ORX_USB)
        m_Monitoring.PushIndicator(kIndicatorUsbConnection, 1.0, 1, kNoParameter, kNoParameter);
    if (m_eMoverType == MOVER_ORX_WIFI)
        m_Monitoring.PushIndicator(kIndicatorWifiConnection, 1.0, 1, kNoParameter, kNoParameter);
    // The calculation date comes first, with the update date in its place when it isn't set. If
    // neither is set, no age is reported.
    const platform::SystemTime& date =
        IsSystemTimeSet(m_stArmCalculationDate) ? m_stArmCalculationDate : m_stArmUpdateDate;
    if (IsSystemTimeSet(date)) {
        // Parts of a day are kept: 129600 seconds give 1.5. A difference that can't be computed is
        // NaN and is not pushed.
        const double days = SystemTimeDiffSeconds(date, m_context.clock.LocalTime()) / 86400.0;
        if (!std::isnan(days))
            m_Monitoring.PushIndicator(kIndicatorDaysSinceCalibration, days, 0, kNoParameter, kNoParameter);
    }
}

// Ends the connection whether or not the preparation succeeded, and returns true in each case.
// Monitoring and the closing banner are handled only after a successful preparation; the thread,
// the scanner and the link are closed regardless.
bool COrx::CloseDownArm()
{
    constexpr const char* kMethod = "COrx::CloseDownArm";
    if (m_context.dwLoggingLevel > 9) LogInfo("%s ...", kMethod);
    // Saved first, because the flag is cleared before the last step that depends on it.
    const bool prepared = m_bPrepared;
    CPCMM::CloseDownArm();
    m_RecordTexts.Forget();
    // Both states are read once, so all steps below decide on the same picture of the link.
    const bool linkUp = m_pMotherboard->IsConnected();
    const bool poweredOff = m_pMotherboard->IsPowerOffReceived();
    if (prepared) {
        // The final indicators are pushed and flushed while the session is still open; after
        // UnselectArm they would have no arm to belong to.
        PushUsageIndicators();
        if (linkUp) m_SMART.SMART_GetArmIndicators();
        m_Monitoring.FlushIndicatorSamplesToDB();
        // Writing to the arm needs an open link and an arm that has not announced its power-off.
        if (linkUp && !poweredOff) m_SMART.SMART_UpdateBlock(true);
        m_Monitoring.StopSession();
        m_Monitoring.UnselectArm();
    }
    m_bPrepared = false;
    m_bCommunicationOK = false;
    // Has to come before Close, as the thread still polls through the motherboard.
    StopOrxThread();
    if (m_pScanner != nullptr) {
        if (const ResultCode code = m_pScanner->Close(); code != 0)
            LogError("Scanning_Free -> 0x%lx (%s)", code, ::GetErrorText(code));
        m_pScanner.reset();
    }
    if (linkUp && !poweredOff) {
        if (!m_pMotherboard->SetLEDs(0, 0, 0, 0, 0, 0)) {
            const uint32_t code = m_pMotherboard->GetLastErrorCode();
            LogError("%s(%d) - m_pMotherboard->LEDsManagement -> 0x%lx (%s)", kMethod, __LINE__, code,
                     ::GetErrorText(code));
        }
    }
    if (m_context.dwLoggingLevel > 9) LogInfo("%s - m_pMotherboard->Close...", kMethod);
    m_pMotherboard->Close();
    if (prepared) LogBanner("DISCONNECTED");
    return true;
}

// Starts the thread that polls the arm and returns once it is running; a thread that can't be
// created or isn't running within 2000 ms raises an error.
void COrx::StartOrxThread(bool eventThinning)
{
    LogInfo("cOrxThread starting...");
    // Set before the thread exists, so thinning applies from its first poll. Passing false leaves
    // the present setting unchanged.
    if (eventThinning) m_pMotherboard->SetEventThinning(true);
    // The thread polls in real time, as the arm fills its buffer in real time.
    m_pOrxThread = std::make_unique<cOrxThread>(*m_pMotherboard, platform::SystemClock());
    if (const uint32_t error = m_pOrxThread->Create(); error != 0)
        RaiseError("m_pOrxThread->Create -> 0x%lx (%s)", error, ::GetErrorText(error));
    if (!m_pOrxThread->WaitUntilRunning(2000)) RaiseError("m_pOrxThread is not running");
    LogInfo("cOrxThread running");
}

// Does nothing without a thread, so the destructor can follow CloseDownArm. Otherwise it gives the
// thread up to 15000 ms to end.
void COrx::StopOrxThread()
{
    if (m_pOrxThread == nullptr) return;
    m_pOrxThread->Stop(15000, true);
    m_pOrxThread.reset();  // waits for a thread that overran the time-out
}
