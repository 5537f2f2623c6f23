#pragma once
// COrx: the mover of the current arm generation (mover types 0 USB, 1 Wi-Fi and
// 7 wired TCP). It owns the arm's motherboard link, loads the arm's specs into the
// kinematic model, reads the arm's events every cycle and solves them into the
// position record, and serves the arm's peripherals.
//
// Conventions (see CPCMM for the success convention): every public operation
// catches what is raised inside it, logs it and returns its failure code or false;
// the data read and the preparation keep the reason as the last error text and log
// a reason only when it differs from the stored one, so a fault that lasts is
// logged once. Runs on the main thread, except the operations that immediate
// requests call from the orchestrator thread, which keep to the locks of CPCMM
// (movers/pcmm.h); the motherboard's command lock serialises what reaches the
// arm. While a scanner probe is mounted, cOrxThread reads the arm's events and
// GetData only dequeues them.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "arm/motherboard/motherboard.h"
#include "arm/mover/monitoring/orx_smart.h"
#include "arm/mover/orx_types.h"
#include "arm/mover/pending_question.h"
#include "arm/mover/references/orx_references.h"
#include "arm/mover/specs/calibration_profile.h"
#include "arm/mover/specs/record_texts.h"
#include "foundation/error_raising.h"
#include "monitoring/arm_monitoring.h"
#include "movers/pcmm.h"
#include "vendorlibs/kinematics/model/records.h"

class cOrxThread;
class cOrxProbeArm;
class cOrxProbeCalibration;
class cOrxProbeChange;
struct sProbeCalibrationRequest;
struct sProbeCalibrationResult;
struct sProbeCalibrationValidation;
namespace kinematics {
class cKinetra;
}

// Flags of the whole service that the arm mover writes on the main thread and
// other threads read (the notification-area menu, the status widget).
struct sOrxServiceFlags {
    std::atomic<bool> bDisplayEncoderErrors{false};  // show encoder errors on the on-screen display
    std::atomic<bool> bMemoryReady{false};           // the arm's monitoring blocks are set up
    std::atomic<bool> bLastLedState{false};          // the error LED pattern last sent
    std::atomic<bool> bProbeChanged{false};          // the mounted probe or its status changed
};

struct sOrxOptions {
    // The link's options; its clock is the mover's when none is given, its feature
    // pack and USB transports are those of the Arm settings.
    sOrxMotherboardOptions motherboard;
    // Self-monitoring; none: the context's when it serves the arm, else the absent form.
    IArmMonitoring* pMonitoring = nullptr;
    // The service's flags; none: the mover's own.
    sOrxServiceFlags* pFlags = nullptr;
    // Whether the video-capture widget of the arm's camera is open.
    std::function<bool()> isArmCameraCaptureOpen;
};

// The size of the probe specs record of the client request that updates a probe.
inline constexpr std::size_t kOrxProbeSpecsRecordSize = 572;
inline constexpr std::size_t kOrxCameraSpecsRecordSize = 256;

class COrx : public CPCMM {
public:
    explicit COrx(const sMoverContext& context, sOrxOptions options = {});
    ~COrx() override;

    // ---- Connection (orx_prepare.cpp) ----------------------------------------------
    // Connects and prepares the arm: 0, or the failure's code with the reason as the
    // arm information's status text.
    ResultCode PreparePCMM(CKeltSettings& settings) override;
    bool CloseDownArm() override;

    // ---- Power (orx_power.cpp) -------------------------------------------------------
    // Refreshes the power status from the mother board's last status. The battery
    // question is asked without waiting; its answer is applied by a later call.
    void UpdatePowerStatus();
    // Switches an idle arm off when the settings ask for it.
    void PowerManagement();
    // Compensates the models for the arm's temperatures; true when nothing had to
    // be done or the models accepted them.
    bool ApplyTempComp();

    // ---- Data (orx_data.cpp, orx_solvers.cpp, orx_raw_position.cpp, orx_checks.cpp) --
    bool GetData(sMachineState* state) override;
    bool GetMoverData() override;
    ResultCode GetAxesResetStatus(std::array<uint32_t, 8>& states) override;
    bool BoostFrequency() override;
    std::chrono::microseconds GetSamplePeriod() override;
    ResultCode GetMoverStatistics(std::string& text) override;

    // ---- Scanning (orx_scanning.cpp) ---------------------------------------------------
    // The arm's side of the scanner loop: triggering by the mounted scanner probe, the
    // arm's events and frames, the buttons; 0 or 0x25145E00 (logged).
    ResultCode Scanning_EnableTriggering() override;
    ResultCode Scanning_DisableTriggering() override;
    ResultCode Scanning_FlushMoverEvents() override;
    ResultCode Scanning_IsTriggeredPosAvailable(uint8_t& available) override;
    ResultCode Scanning_MoverProvidesTriggerCounter(uint8_t& provides) override;
    ResultCode Scanning_SetTriggerGenerator(uint32_t periodMs) override;
    // The current sample as a mover frame; 0x25145E03 for an untriggered request
    // in a cycle without a new position.
    ResultCode Scanning_FeedMoverFrame(uint32_t triggered, sMoverFrame& frame) override;
    ResultCode Scanning_GetButtonStates(uint8_t& button0, uint8_t& button1, uint8_t& button2,
                                        uint8_t& button3) override;
    // Toggles the laser sensor (through a scanner of its own when none is attached).
    ResultCode SensorOnOff(bool on) override;
    ResultCode SensorStatus(uint8_t& requested, uint8_t& on) override;
    // The encoder readings of the last position set into the sample block of the
    // position record: 0, kOrxNoEncoderBoard or kOrxEncoderReadingError.
    ResultCode StoreRawArmPos(uint32_t& readingCount, std::span<std::byte, kArmSampleBlockSize> block);
    bool CheckIfConditionsAreMet();
    bool CheckIfEncodersAreOverLimit();

    // ---- Specs (orx_specs.cpp, orx_profiles.cpp) -------------------------------------
    ResultCode Kinetra_Init() override;
    ResultCode Kinetra_InitUsingGivenSpecs(uint32_t mode);
    // Flags: bit 2 the mounted probe's theoretical specs, else bit 1 the user specs,
    // else bit 0 the factory specs. `blob` receives a copy.
    ResultCode GetSpecs(uint32_t flags, std::vector<std::byte>& blob, uint32_t& kind,
                        uint32_t option) override;
    // Flags: bit 0 factory, bit 1 user specs. The blob is checked in a model of its
    // own before anything reaches the arm; a failed reload puts the old specs back.
    ResultCode SetNewSpecs(const std::vector<std::byte>& specs, uint32_t flags, uint32_t keepProbe) override;
    // The probe specs record (572 bytes) of a client's probe update or deletion.
    ResultCode UpdateProbeSpecs(std::span<const std::byte> record);
    ResultCode SelectProfile(uint32_t profileIndex) override;
    // Each entry holds the bytes of one profile record (sCalibrationProfileA or W).
    ResultCode GetAvailableProfilesA(uint32_t& count, std::vector<std::string>& profiles) override;
    ResultCode GetAvailableProfilesW(uint32_t& count, std::vector<std::string>& profiles) override;
    ResultCode GetProfileRecordsA(std::vector<sCalibrationProfileA>& profiles);
    ResultCode GetProfileRecordsW(std::vector<sCalibrationProfileW>& profiles);
    ResultCode GetCameraSpecs(std::array<std::byte, kOrxCameraSpecsRecordSize>& record);
    ResultCode EnableLaserTracking(bool on) override;
    uint32_t GetSpecsMode() const { return m_dwSpecsMode; }

    // ---- Peripherals (orx_peripherals.cpp, orx_status_text.cpp) ----------------------
    ResultCode PowerOnOffHeadLight(bool on);
    ResultCode PowerOnOffBlueLED(bool on);
    ResultCode PowerOnOffUSBCamera(bool on);
    bool SupportsHapticFeedback() override;
    ResultCode HapticFeedback(uint32_t value) override;
    // 0 when the sound started.
    ResultCode SpeakerSound(uint32_t sound, uint32_t flag) override;
    ResultCode SpeakerCustomSound(uint32_t frequency, uint32_t second, uint32_t third,
                                  uint32_t flag) override;
    ResultCode ResetTriggerCounter();
    void UpdateRemoteMousePosition() override;
    bool EnableRemoteMouse(bool on, uint32_t quiet) override;
    bool ResetArm() override;
    bool DirectCommand(uint8_t address, std::span<const uint8_t> command, std::span<uint8_t> answer,
                       uint32_t* pAnswerLength);
    ResultCode GetStatusText(bool& show, std::string& text, uint32_t& iconCode) override;
    ResultCode GetPowerStatusText(std::string& text) override;
    uint32_t GetProbeModeFlags() override;
    std::shared_ptr<IReferenceHolder> GetReferenceHolder() override;

    // ---- Probes (orx_probe_change_arm.cpp) --------------------------------------------
    // Every cycle with all axes reset: identifies the mounted probe and sets the arm
    // up for it (cOrxProbeChange). The operator's answers come on later cycles.
    bool ManageProbeChange(uint8_t& changed) override;
    using CPCMM::CalibrateProbe;
    // Starts the data collector's calibration script for the mounted probe; must be
    // called without the mover's locks (the operator may choose a method).
    bool CalibrateProbe();
    // The probe calibration requests (cOrxProbeCalibration).
    ResultCode RunProbeCalibrationCalculation(const sProbeCalibrationRequest& request,
                                              sProbeCalibrationResult& result);
    ResultCode ValidateProbeCalibration(const sProbeCalibrationValidation& validation);
    ResultCode CancelProbeCalibration(const sProbeCalibrationValidation& validation);
    ResultCode InvalidateAllProbeCalibrations();

    // ---- References (orx_reference_arm.cpp, orx_references.h) ------------------------
    // The operations of the client's reference request (the whole 2,092-byte record).
    ResultCode AddReference(std::span<const std::byte> request);
    ResultCode DeleteReference(std::span<const std::byte> request);
    ResultCode ModifyReference(std::span<const std::byte> request);
    ResultCode SetLeap(std::span<const std::byte> request);
    // Checks a solved reading against the references: the arm's frame and the
    // probe's frame (each three axes and the origin) may change in place.
    void ApplyReferenceTransform(std::array<double, 12>& armFrame, std::array<double, 12>& probeFrame);

    COrxMotherboard& Motherboard() { return *m_pMotherboard; }
    // The model of the connected arm (eArmModel), from its specs; ARM_MODEL_NONE before.
    int32_t GetArmModel() const { return m_nArmModel; }
    const sOrxServiceFlags& ServiceFlags() const { return *m_pFlags; }

protected:
    friend class cOrxProbeArm;

    // Runs `body` as the data read and the preparation do: a raised text becomes
    // the last error text (logged only when it changed) with the motherboard's code.
    template <class Result, class Body>
    Result RunStoringError(const char* method, int line, Result& result, Body&& body);
    friend class cStoredErrorSink;
    void StoreError(const cGuardSite& site, const std::string& text);
    void ClearError();

    // Preparation steps.
    void OpenLink(const sArmSettings& arm);
    void LogBanner(const char* word);
    void PrepareMonitoringSession();
    void PrepareMonitoringMemory();
    void FillMonitoringBoardTable();
    void PushConnectionIndicators();
    void SetErrorLeds(bool on);

    // Power.
    void ApplyBatteryAnswer();
    void SwitchArmOff();

    // The records of the board table that the data cycle reads: pointers into
    // the cycle's own copy of the table (m_BoardTable), taken under the command
    // lock by CopyBoards, since a request (a reset, a status read) may refresh the
    // motherboard's table at any time. Only the main thread touches both.
    struct sArmBoards {
        const sBoardInfo* mother = nullptr;
        std::array<const sBoardInfo*, kMaxEncoderBoards> encoders{};
        uint32_t encoderCount = 0;
        const sBoardInfo* event = nullptr;
        const sBoardInfo* probe = nullptr;
    };
    // Copies the motherboard's table and finds the records the cycle reads.
    void CopyBoards();
    bool AllEncodersReset() const;
    bool EncoderReset(uint32_t k) const;

    // Data cycle.
    // Whether an attached scanner holds more than `count` scanner frames.
    bool ScannerHoldsMoreFrames(uint32_t count);
    void CountNewlyResetAxes(uint32_t oldCount, bool oldAllReset);
    void SolveByProbeType(bool newPosition);
    void SolveContactProbe();
    void SolveExternalTriggerProbe(bool newPosition);
    void SolveEventBoardProbe();
    void SolveProbeBoardProbe(bool newPosition);
    // The steps every solver shares; returns whether the reading was good.
    bool StoreReadingAndButtons();
    // Sets the sample's position flags (without bit 0 after a bad reading), tells
    // the main thread of the new sample and solves it.
    void SolveWithFlags(bool goodReading, uint32_t flags, bool withLaserTracking);
    // Solves the sample block into the record (SolveV3 with the laser-tracking pose,
    // or SolveV2 without it).
    void SolveSample(bool withLaserTracking);
    void RunMonitoringTimers();
    // The usage and communication indicators since the last report.
    void PushUsageIndicators();
    void FinishStatus(bool ok);
    void WriteStatusText(const std::string& text);
    void ShowEncoderError();
    void ShowOnDisplay(const std::string& text, uint32_t colour);
    // The service message box with a warning, as for a caught error.
    void ShowWarning(const std::string& text);
    std::string SMARTModulesText();

    // Specs.
    void FreeSpecs();
    void KeepArmIdentity(const kinematics::sArmInformationBlock& block);
    void CheckArmSecurity(ResultCode& result);
    void SelectProfileAssembly();
    void ReadArmComponentDates();
    void SendEncoderResolutions();
    void SelectReferenceProbe();
    void ForgetProfileSelection();
    template <class Record, class Make>
    ResultCode CollectProfiles(const char* method, std::vector<Record>& profiles, Make&& make);
    kinematics::cKinetra& Model();

    // The event thread, which the probe-change handling starts while a scanner
    // probe is mounted.
    void StartOrxThread(bool eventThinning);
    void StopOrxThread();

    // Peripherals.
    uint8_t PlaybackVolume() const;

    sOrxOptions m_Options;
    cAbsentArmMonitoring m_AbsentMonitoring;
    IArmMonitoring& m_Monitoring;
    sOrxServiceFlags m_OwnFlags;
    sOrxServiceFlags* m_pFlags;

    std::unique_ptr<COrxMotherboard> m_pMotherboard;
    std::unique_ptr<cOrxThread> m_pOrxThread;
    cOrxSMART m_SMART;  // the arm's self-monitoring operations
    // The mover as its reference operations see it, and those operations (which
    // go before the motherboard).
    class cReferenceArm;
    void MakeReferenceOperations();
    std::unique_ptr<cReferenceArm> m_pReferenceArm;
    std::unique_ptr<cOrxReferences> m_pReferences;

    // Specs copies as read from memory blocks 1 and 2 (empty: none).
    std::vector<std::byte> m_FactorySpecs;
    std::vector<std::byte> m_UserSpecs;
    std::atomic<uint32_t> m_dwSpecsMode{SPECS_MODE_NONE};

    // The arm's identity from its specs and its mother board.
    uint32_t m_dwSerialNumber = 0;
    std::string m_strSerialNumber = "0";  // its text in the arm information
    int32_t m_nArmModel = ARM_MODEL_NONE;
    uint32_t m_dwVolume = 0;
    uint32_t m_dwPerformanceLevel = 0;
    uint32_t m_dwArmBrand = 0;
    uint32_t m_dwArmVersion = 0;
    uint64_t m_qwArmUniqueId = 0;
    uint32_t m_dwComponentIdCount = 0;
    std::array<uint64_t, 12> m_qwComponentIds{};
    uint32_t m_dwEncoderBoardCount = 0;
    platform::SystemTime m_stArmCalculationDate{};
    platform::SystemTime m_stArmUpdateDate{};
    std::string m_strArmCalculationComputer;

    // The selected profile.
    int32_t m_lSelectedProfile = -1;
    std::string m_strProfileName;
    platform::SystemTime m_stProfileCalculationDate{};
    std::string m_strProfileCalculationComputer;
    kinematics::sAssemblyData m_AssemblyData{};
    bool m_bAssemblyDataValid = false;

    uint8_t m_byWantedReadings = 1;
    bool m_bMelodySupported = false;
    std::atomic<bool> m_bSoundsReady{false};
    bool m_bStatusSounds = false;
    std::atomic<bool> m_bHeadLightOn{false};
    bool m_bHeadLightTimed = false;  // the head-light stopwatch runs
    bool m_bUSBCameraPowered = false;
    std::atomic<bool> m_bPrepared{false};

    cStopwatch m_swStatus;
    cStopwatch m_swUsage;
    cStopwatch m_swSession;  // since the connection (indicator 10900)
    cStopwatch m_swSMARTBlock;
    cStopwatch m_swSMARTEvents;
    cStopwatch m_swHeadLight;

    // The battery question and the time of its last answer.
    cPendingQuestion m_BatteryQuestion;
    cStopwatch m_swBatteryAnswer;
    bool m_bBatteryQuestionAgain = false;  // ask again 500 ms after a "yes"
    bool m_bArmSwitchedOff = false;

    std::vector<sBoardInfo> m_BoardTable;
    sArmBoards m_Boards;
    cRecordTexts m_RecordTexts;

    // Data cycle state.
    bool m_bNewPosition = false;
    bool m_bOverLimit = false;
    uint32_t m_dwHomePositionState = 0;
    uint32_t m_dwLastTriggerIndex = 0;
    uint32_t m_dwLastMotherboardError = 0;
    std::array<uint8_t, 4> m_PreviousButtons{};
    // The last values of the ZT encoders' error registers 9 and 8, per board.
    std::array<std::array<uint32_t, 2>, kMaxEncoderBoards> m_LastErrorRegisters{};
    std::string m_strLastConditionsError;
    // The probe that new specs leave qualified; the probe-change handling reads it.
    uint64_t m_qwJustQualifiedProbeId = 0;
    // New specs make the next read forget the mounted probe (and, keeping it
    // qualified, remember its id as just qualified).
    enum eForgetProbe : int { kKeepProbe, kForgetProbe, kForgetProbeKeepingQualified };
    std::atomic<int> m_nForgetProbe{kKeepProbe};

    // Probe change and calibration, destroyed first (the change waits for a prompt
    // on screen to be answered).
    std::unique_ptr<cOrxProbeArm> m_pProbeArm;
    std::unique_ptr<cOrxProbeCalibration> m_pProbeCalibration;
    std::unique_ptr<cOrxProbeChange> m_pProbeChange;
};

// The arm mover for the main thread's mover types 0, 1 and 7.
std::unique_ptr<CPCMM> CreateCurrentArmMover(const sMoverContext& context);

// Hands a caught error to the mover, which keeps it as its last error and logs it
// when it is new.
class cStoredErrorSink : public IGuardShow {
public:
    cStoredErrorSink(COrx& mover, const cGuardSite& site) : m_mover(mover), m_site(site) {}
    void ShowRaised(const std::string& text) override;
    void ShowUnknown() override { LogUnknownException(m_site); }

private:
    COrx& m_mover;
    const cGuardSite& m_site;
};

template <class Result, class Body>
Result COrx::RunStoringError(const char* method, int line, Result& result, Body&& body)
{
    const cGuardSite site(method, line);
    cStoredErrorSink sink(*this, site);
    return RunGuarded(site, result, sGuardPolicy{.show = &sink, .bLog = false}, std::forward<Body>(body));
}
