#pragma once
// cOrxProbeChange: the current arm's probe-change handling. Every data cycle with
// all axes reset, the mover's GetData calls ManageProbeChange. It decides which
// probe is mounted (the arm's probe ID or a forced one) and, when that changed,
// resets the current probe, sets the arm's event management back to neutral,
// selects the probe in the kinematic model or adds it to the specs
// (CreateProbeInSpecs), configures the event management for the probe, creates
// the scanner of scanner probes, suggests a calibration, handles the probe
// adapter of the arms that use the Orlant procedure and starts the event thread
// of scanner probes.
//
// The operator is never asked anything while the mover holds its record or model
// lock: a question, a choice or a notice is handed to cOperatorPrompts, which
// shows it on a thread of its own, and the answer is applied on a later cycle.
// Meanwhile the cycles (and the requests of the service) go on; the probe's
// positions stay invalid until its change is complete.
//
// A change that fails part-way on the arm or the kinematic model keeps a retry
// flag: the next cycle runs the change again rather than keeping a half-filled
// probe for good. Its error is shown once and logged again only when it changes.
// A change that ends by a decision (the operator cancelled a choice, a forced
// probe that the specs do not hold) is not retried until the probe ID changes.
//
// A non-contact probe's event management waits for the probe board over the
// cycles, never on the data thread: it is asked for once the board had a second;
// when the arm refuses it for want of a probe board, the arm keeps the neutral
// setting (the positions go on) and it is asked for again after a few seconds, or
// at once when the probe board's status changes.
//
// Threads: ManageProbeChange runs on the mover's data thread with the record lock
// held; it takes the model lock itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "arm/mover/probes/operator_prompts.h"
#include "arm/mover/probes/orx_calibration.h"
#include "foundation/result_codes.h"
#include "movers/mover_context.h"
#include "movers/probes/current_probe.h"

class COrxMotherboard;
class cGuardSite;
namespace kinematics {
class cKinetra;
struct SpecsComponent;
}  // namespace kinematics

// What the probe-change handling asks of the arm mover; called with the record
// lock held.
class IOrxProbeChangeArm {
public:
    virtual ~IOrxProbeChangeArm() = default;
    virtual sCurrentProbe& CurrentProbe() = 0;
    virtual uint64_t ForcedProbeID() = 0;
    // The probe whose calibration was just stored; no calibration is suggested for it once.
    virtual uint64_t& JustQualifiedProbeID() = 0;
    virtual kinematics::cKinetra* ArmModel() = 0;
    virtual std::recursive_mutex& ModelLock() = 0;
    virtual COrxMotherboard& Motherboard() = 0;
    // Readings per event that the mover asks of the arm.
    virtual void SetWantedReadings(uint8_t readings) = 0;
    // The attached scanner: whether it is in that mode (false without one), its
    // close (failures logged) and the scanner start of scanner probes.
    virtual bool IsScannerInMode(uint32_t mode) = 0;
    virtual void CloseScanner() = 0;
    virtual ResultCode ScanningInit() = 0;
    virtual void StopOrxThread() = 0;
    // Raises when the thread cannot be started.
    virtual void StartOrxThread(bool eventThinning) = 0;
    virtual bool StatusSoundsEnabled() = 0;
    virtual ResultCode SpeakerSound(uint32_t sound) = 0;
    virtual void ClearIdleTracking() = 0;
    // Raises the service-wide probe-changed flag.
    virtual void SignalProbeChanged() = 0;
    // The motherboard's statistics text of the data read.
    virtual std::string StatisticsText() = 0;
    // The one-line text of a component of the specs.
    virtual std::string ComponentText(const kinematics::SpecsComponent& component) = 0;
    virtual int32_t ArmModelNumber() = 0;
    virtual int32_t PerformanceLevel() = 0;
    virtual int32_t ArmVersion() = 0;
    virtual uint64_t ArmSecurityID() = 0;
    // eSpecsMode, and the copy of the arm's factory (3) or user (4) specs that a
    // new probe's specs replace.
    virtual uint32_t SpecsMode() = 0;
    virtual void ReplaceSpecsCopy(uint32_t mode, const std::vector<std::byte>& blob) = 0;
};

class cOrxProbeChange {
public:
    cOrxProbeChange(const sMoverContext& context, IOrxProbeChangeArm& arm, cOrxProbeCalibration& calibration);
    ~cOrxProbeChange();
    cOrxProbeChange(const cOrxProbeChange&) = delete;
    cOrxProbeChange& operator=(const cOrxProbeChange&) = delete;

    // True normally; false after a caught error or when the arm refuses the event
    // management of a non-contact probe. `changed` is 1 when a change started.
    bool ManageProbeChange(uint8_t& changed);

    // Whether a calibration is to be suggested, by the keep-silent policy; a
    // policy whose end condition is met is set back to 0 and stored.
    ResultCode ManageProbeChange_OrlantSuggestCalibration(bool& suggest);

    // Prompts queued or on screen, and the wait for their answers.
    std::size_t OpenPrompts() { return m_prompts.Open(); }
    bool WaitUntilAnswered(std::chrono::milliseconds timeout) { return m_prompts.WaitUntilAnswered(timeout); }
    // A change failed part-way and runs again next cycle.
    bool RetryPending() const { return m_bRetry; }
    // A non-contact probe waits for the probe board to take its event management.
    bool ProbeBoardPending() const { return m_ProbeBoard.bPending; }

private:
    // What the change waits for.
    enum class eAwait {
        None,
        TemplateChoice,       // the operator picks the probe's template file
        ProbeName,            // the name of a new external scanner probe
        StoreInArm,           // whether to write the new probe into the arm's specs
        AdapterChange,        // whether to invalidate every calibration after an adapter change
        CalibrationQuestion,  // whether to calibrate the probe now
        OrlantPrompt,         // the calibration suggestion with its keep-silent choice
        CalibrationScript,    // the start of the calibration script
    };
    // How a stage of adding a probe to the specs ended.
    enum class eCreation { Created, Waiting, Failed, Refused };
    // The text a prompt gives back with its answer.
    struct sPromptText {
        std::string text;
    };
    // A probe being added to the specs.
    struct sNewProbe {
        uint64_t qwId = 0;
        int32_t nType = 0;
        std::vector<std::byte> blob;  // the specs with the probe, for the arm
    };
    // The wait of a non-contact probe for the probe board.
    struct sProbeBoardWait {
        bool bPending = false;
        bool bSpecsFound = false;  // for the rest of the change
        uint32_t dwSince = 0;      // tick count at the start of the wait
        uint32_t dwWaitMs = 0;
        uint8_t byStatus = 0;  // the probe board's status byte at the start of the wait
    };
    // The probe's own event-management request (probe data bytes 107 to 111).
    struct sEventManagement {
        uint8_t byProbe = 0;
        uint8_t byMode = 0;
        uint8_t byReadings = 1;
        uint16_t wDelay = 0;
    };
    // What decides the questions after the event management is set.
    struct sQuestionContext {
        bool bSpecsFound = false;
        bool bCustom = false;
        float fQualification = 0;
        int32_t nType = 0;
    };

    class cChangeErrors;
    class cNoticeBox;
    // Runs `body` as the public operation does: a raised text is logged (again only
    // when it changed) and shown once per change; returns false then.
    template <class Result, class Body>
    Result RunGuardedStep(const cGuardSite& site, Result failed, Body&& body);
    template <class Body>
    bool RunChangeStep(Body&& body);
    // Raised by a decision rather than a failure: the change is not retried.
    [[noreturn]] void RaiseFinal(const std::string& text);
    // A failure of the change: the retry flag, its log line and its notice.
    void RecordFailure(const std::string& logLine, const std::string& notice);
    // Logs a failure again only when its line changed.
    void LogFailure(const std::string& logLine);

    uint64_t WantedProbeId();
    void UpdateStatusOfSameProbe();
    void Forget();

    // The steps of a change (orx_probe_change.cpp).
    bool StartChange(uint64_t id, uint8_t& changed);
    void ReadProbeBoardStatus(uint8_t oldStatus);
    void SetNeutralProbeManagement();
    bool ContinueWithSpecs(bool specsFound);
    void ReadFoundSpecs();
    void ReadProbeData();
    sEventManagement ProbeEventManagement();
    void SetEventManagement();
    void FinishChange(bool specsFound);
    void AwaitProbeBoard(uint32_t waitMs);
    uint8_t ProbeBoardStatus();
    bool ManageProbeBoardWait();
    void FillProbeFromData();
    void ResetLastIdsOnAnotherArm();
    void StoreLastIds();
    void StartEventThread();
    void AskQuestionsAndStoreLastIds();
    bool ApplyAnswer(eAwait what, int answer);
    void Sound(uint32_t sound, bool onlyWithStatusSounds);
    kinematics::cKinetra& Model();

    // Adding a probe to the specs (orx_probe_change_specs.cpp). Each stage runs
    // guarded as CreateProbeInSpecs; the change goes on once it is Created.
    bool CreateProbeInSpecs(uint64_t id);
    bool ContinueCreation(eCreation creation);
    eCreation RunCreationStage(const std::function<eCreation()>& stage);
    eCreation ChooseSource(uint64_t id);
    eCreation CreateFromSource(const std::vector<uint8_t>& memory, const std::string& templatePath);
    eCreation FinishProbeInSpecs(const std::string& name);
    eCreation StoreNewProbeInArm(bool yes);

    // Questions after the change (orx_probe_change_questions.cpp).
    // True while the adapter question is open.
    bool ManageProbeChange_OrlantPWLAdapter();
    void AskQuestions(const sQuestionContext& question);
    void AskCalibration();
    void ManageProbeChange_OrlantSpecificManagement();
    void AskAboutCustomProbe(bool specsFound);
    void StartCalibration();
    bool DataCollectorScriptRunning();

    // Prompts.
    void Await(eAwait what, cOperatorPrompts::Prompt prompt);
    void PostNotice(const std::string& text, uint32_t flags);
    cOperatorPrompts::Prompt Question(const std::string& text, uint32_t flags);
    std::string Text(uint32_t id) const;
    bool WriteArmSettings();

    const sMoverContext& m_context;
    IOrxProbeChangeArm& m_arm;
    cOrxProbeCalibration& m_calibration;

    eAwait m_Await = eAwait::None;
    cOperatorPrompts::Ticket m_AwaitTicket = 0;
    std::shared_ptr<sPromptText> m_pAwaitText;
    sNewProbe m_NewProbe;
    sQuestionContext m_Question;
    sProbeBoardWait m_ProbeBoard;
    sCalibrationScript m_Script;

    bool m_bRetry = false;
    bool m_bRetryAllowed = true;
    std::set<uint32_t> m_PlayedSounds;     // for the current probe ID
    std::set<std::string> m_ShownNotices;  // failures shown for the current probe ID
    std::string m_strLastFailure;          // logged last
    // The model lock as ManageProbeChange holds it, so that the scanner starts
    // without it (the scanner's locks come before the model lock).
    std::unique_lock<std::recursive_mutex>* m_pModelLock = nullptr;

    // Destroyed first: waits for the prompt on screen, which may use the members above.
    cOperatorPrompts m_prompts;
};
