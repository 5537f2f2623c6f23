/*
 * Advances a probe change across repeated calls of ManageProbeChange. A call either starts a
 * change with StartChange or refreshes the status and then takes up the one thing left open: the
 * wait for the probe board or an operator's answer. What must survive between calls sits in
 * m_Await with its ticket, m_ProbeBoard, m_NewProbe and m_Question. Probes that need no wait and
 * those that had to wait meet again in FinishChange, which needs the data block that ReadProbeData
 * stored. A step that fails raises; the guard ends in RecordFailure, whose m_bRetry makes the next
 * call start over.
 */
#include "arm/mover/probes/orx_probe_change.h"

#include <cstring>

#include "arm/arm_result_codes.h"
#include "arm/motherboard/motherboard.h"
#include "arm/mover/probes/probe_change_texts.h"
#include "foundation/error_raising.h"
#include "foundation/operator/ui_services.h"
#include "foundation/settings/arm_settings_store.h"
#include "foundation/system_time.h"
#include "foundation/translation/trans_engine.h"
#include "monitoring/engine/smart_services.h"
#include "platform/text.h"
#include "vendorlibs/kinematics/kinetra.h"

using namespace probechange;

// Logs a caught error of the change (again only when its text changed) and shows
// it once per probe; sets the retry flag unless the error was a decision.
class cOrxProbeChange::cChangeErrors : public IGuardShow {
public:
    cChangeErrors(cOrxProbeChange& change, const cGuardSite& site) : m_change(change), m_site(site) {}
    void ShowRaised(const std::string& text) override
    {
        // The log line carries the guard site, the notice only the bare text. The same error
        // raised at two sites therefore gives two log lines but one message box.
        m_change.RecordFailure(m_site.Method() + ("(" + m_site.Where() + ") - " + text), text);
    }
    void ShowUnknown() override
    {
        m_change.RecordFailure(std::string(m_site.Method()) + "(" + m_site.Where() + ") - Unknown exception",
                               m_change.Text(kTextUnknownError));
    }

private:
    cOrxProbeChange& m_change;
    const cGuardSite& m_site;
};

template <class Result, class Body>
Result cOrxProbeChange::RunGuardedStep(const cGuardSite& site, Result failed, Body&& body)
{
    // Every guarded step starts as retryable. A body that ends by a decision clears the flag
    // before it raises, and RecordFailure reads it while the error is handled.
    m_bRetryAllowed = true;
    cChangeErrors errors(*this, site);
    // The guard's own logging is off because RecordFailure logs, and LogFailure there drops a line
    // equal to the last one. With both on, an error that comes back each cycle would fill the log.
    return RunGuarded(site, failed, sGuardPolicy{.show = &errors, .bLog = false}, std::forward<Body>(body));
}

template <class Body>
bool cOrxProbeChange::RunChangeStep(Body&& body)
{
    // All steps of a cycle share this one site, so the position in the log is the same for each of
    // them; the raised text is what tells them apart.
    return RunGuardedStep(cGuardSite(kMethodManageProbeChange, __LINE__), false, std::forward<Body>(body));
}

// Tells a decision from a failure after the error was caught: both come back as Failed, but a
// stage that cleared m_bRetryAllowed before raising becomes Refused. A Failed without that stays
// Failed, and its error has already set m_bRetry.
cOrxProbeChange::eCreation cOrxProbeChange::RunCreationStage(const std::function<eCreation()>& stage)
{
    const eCreation result =
        RunGuardedStep(cGuardSite(kMethodCreateProbeInSpecs, __LINE__), eCreation::Failed, stage);
    return result == eCreation::Failed && !m_bRetryAllowed ? eCreation::Refused : result;
}

cOrxProbeChange::cOrxProbeChange(const sMoverContext& context, IOrxProbeChangeArm& arm,
                                 cOrxProbeCalibration& calibration)
    : m_context(context), m_arm(arm), m_calibration(calibration)
{
}

cOrxProbeChange::~cOrxProbeChange() = default;

void cOrxProbeChange::RaiseFinal(const std::string& text)
{
    // Must come before the raise: RaiseError does not return, and RecordFailure copies this flag
    // into m_bRetry.
    m_bRetryAllowed = false;
    // The text goes in as an argument, not as the format, so a percent sign in a translated text
    // is not read as a conversion.
    RaiseError("%s", text);
}

void cOrxProbeChange::RecordFailure(const std::string& logLine, const std::string& notice)
{
    // This is what makes ManageProbeChange call StartChange again although the probe ID is
    // unchanged.
    m_bRetry = m_bRetryAllowed;
    LogFailure(logLine);
    // insert reports true only for a text not yet in the set, so a retry that fails the same way
    // stays quiet. StartChange empties the set when a change is not a retry.
    if (!notice.empty() && m_ShownNotices.insert(notice).second) PostNotice(notice, kBoxWarning);
}

void cOrxProbeChange::LogFailure(const std::string& logLine)
{
    // Compares with the last line only: A, A logs once, while A, B, A logs three times.
    if (logLine != m_strLastFailure) LogError("%s", logLine);
    m_strLastFailure = logLine;
}

bool cOrxProbeChange::ManageProbeChange(uint8_t& changed)
{
    // Cleared before any step can fail, so the caller does not read a value left from an earlier
    // cycle.
    changed = 0;
    std::unique_lock modelLock(m_arm.ModelLock());
    // Lets SetEventManagement release this very lock around the scanner start. The pointer refers
    // to a local, so it is cleared again before the function returns.
    m_pModelLock = &modelLock;
    const bool result = RunChangeStep([&] {
        const uint64_t id = WantedProbeId();
        // The retry flag is needed beside the ID comparison: StartChange stores the new ID early,
        // so after a failed change the IDs already match.
        if (id != m_arm.CurrentProbe().qwProbeId || m_bRetry) return StartChange(id, changed);
        UpdateStatusOfSameProbe();
        // The board wait goes before the operator's answers, since the questions that follow the
        // event management are only posted by FinishChange at the end of that wait.
        if (m_ProbeBoard.bPending) return ManageProbeBoardWait();
        if (m_Await == eAwait::None) return true;
        const std::optional<int> answer = m_prompts.TakeAnswer(m_AwaitTicket);
        // No answer yet means the prompt is still open; the cycle ends normally and asks again
        // next time.
        if (!answer) return true;
        const eAwait what = m_Await;
        // Cleared before the answer is applied, because ApplyAnswer may post the next question
        // through Await. Clearing afterwards would wipe that new ticket.
        m_Await = eAwait::None;
        m_AwaitTicket = 0;
        return ApplyAnswer(what, *answer);
    });
    m_pModelLock = nullptr;
    return result;
}

// Combines the forced and the reported ID. Nothing forced gives the reported ID, and an ordinary
// forced ID wins over it. If kProbeWithoutMemory is forced, the arm must report 0; any other
// reported ID gives kProbeChangingId, as the mounted probe contradicts the forced one.
uint64_t cOrxProbeChange::WantedProbeId()
{
    const uint64_t forced = m_arm.ForcedProbeID();
    const uint64_t reported = m_arm.Motherboard().GetProbeID();
    uint64_t id = forced;
    if (forced == kNoProbeId)
        id = reported;
    else if (forced == kProbeWithoutMemory)
        id = reported != 0 ? kProbeChangingId : kProbeWithoutMemory;
    std::lock_guard lock(m_context.settings.Lock());
    // With this setting on, kProbeChangingId is replaced whichever way it arose, by the
    // contradiction above or because it was reported or forced directly.
    if (m_context.settings.m_Arm.bProbeManagement_AllowScanningWithAnotherProbePluggedIn &&
        id == kProbeChangingId)
        id = kProbeWithoutMemory;
    return id;
}

void cOrxProbeChange::UpdateStatusOfSameProbe()
{
    sCurrentProbe& probe = m_arm.CurrentProbe();
    uint32_t flags = UpdateProbeStatusFlags(probe, m_arm.ForcedProbeID());
    // Added before the comparison, so that entering or leaving this scanner mode counts as a
    // status change. With flags 0x01 the mode gives 0x21, which is signalled once and then matches
    // on later cycles.
    if (m_arm.IsScannerInMode(kScannerModeWithStatusBit)) flags |= 0x20;
    if (flags == probe.dwStatusFlags) return;
    LogWarn("Probe status changed: 0x%lx -> 0x%lx", probe.dwStatusFlags, flags);
    probe.dwStatusFlags = flags;
    m_arm.SignalProbeChanged();
}

void cOrxProbeChange::Forget()
{
    // Gives up the ticket of a question that belongs to the former state of the probe, so its late
    // answer is not applied to the new one. Ticket 0 means that none is held.
    if (m_AwaitTicket != 0) m_prompts.Forget(m_AwaitTicket);
    m_Await = eAwait::None;
    m_AwaitTicket = 0;
    m_pAwaitText.reset();
    m_NewProbe = {};
    m_ProbeBoard = {};
}

bool cOrxProbeChange::StartChange(uint64_t id, uint8_t& changed)
{
    Forget();
    sCurrentProbe& probe = m_arm.CurrentProbe();
    // A pending retry counts only for the same ID. If the operator swapped the probe in the
    // meantime, this is a new change with its own sounds, notices and log lines.
    const bool retry = m_bRetry && id == probe.qwProbeId;
    // Cleared up front: a failure further down sets it again, and a change that gets through
    // leaves it clear.
    m_bRetry = false;
    if (!retry) {
        m_PlayedSounds.clear();
        m_ShownNotices.clear();
        m_strLastFailure.clear();
        LogWarn("Probe changed: %llu -> %llu", probe.qwProbeId, id);
    }
    changed = 1;
    const uint64_t forced = m_arm.ForcedProbeID();
    if (forced != 0 && !retry) LogWarn("Probe ID has been forced");
    // Taken before Reset, as ReadProbeBoardStatus compares it with the new status to detect an
    // adapter change.
    const auto oldStatus = static_cast<uint8_t>(probe.wWord);
    probe.Reset();
    // Stored before the steps that can fail. After RaiseFinal the next cycle thus sees equal IDs
    // and no retry flag, and leaves the change alone.
    probe.qwProbeId = id;
    m_arm.ClearIdleTracking();
    m_arm.SignalProbeChanged();

    ReadProbeBoardStatus(oldStatus);
    m_arm.CloseScanner();
    SetNeutralProbeManagement();

    kinematics::cKinetra& model = Model();
    if (id == kNoProbeId) {
        // With no probe mounted a failed selection is only logged; the change still counts as done
        // and is not retried.
        if (const ResultCode code = model.SelectProbeUsingID(0); code != 0)
            LogError("m_pKinetra->SelectProbeUsingID -> 0x%lx (%s)", code, ::GetErrorText(code));
        Sound(kSoundNoProbe, false);
        return true;
    }
    if (id == kProbeChangingId) {
        probe.btByte = 1;  // no probe identified
        Sound(kSoundConditionsNotMet, true);
        return true;
    }
    // A placeholder that shows while the change is under way; FillProbeFromData replaces it with
    // the name from the probe data.
    probe.strProbeName = Text(kTextProbeChanging);
    Sound(kSoundProbeIdentified, true);
    const ResultCode code = model.SelectProbeUsingID(id);
    if (code == 0) return ContinueWithSpecs(true);
    // Only "not found" may lead on to adding the probe. Any other code is a failure of the model,
    // and treating it as an unknown probe would start a needless creation.
    if (code != ORX_ERROR_NOT_FOUND)
        RaiseError("m_pKinetra->SelectProbeUsingID -> 0x%lx (%s)", code, ::GetErrorText(code));
    // A forced ID is not added to the specs. The change ends as a decision, so it is not run again
    // each cycle for an ID that stays the same.
    if (forced == id) {
        Sound(kSoundConditionsNotMet, true);
        RaiseFinal(Text(kTextForcedProbeNotInSpecs));
    }
    return CreateProbeInSpecs(id);
}

void cOrxProbeChange::ReadProbeBoardStatus(uint8_t oldStatus)
{
    COrxMotherboard& motherboard = m_arm.Motherboard();
    sCurrentProbe& probe = m_arm.CurrentProbe();
    // A failed status read is logged but does not stop the change; wWord then keeps what Reset
    // left in it.
    if (motherboard.GetStatus()) {
        const sBoardInfo* board = motherboard.GetEventBoardData(0);
        if (board == nullptr)
            LogError("pBoardData is null");
        else
            probe.wWord = board->other.byBoardStatus;
    } else {
        const uint32_t code = motherboard.GetLastErrorCode();
        LogError("m_pMotherboard->GetStatus -> 0x%lX (%s)", code, ::GetErrorText(code));
    }
    const auto status = static_cast<uint8_t>(probe.wWord);
    if (m_context.pSMART == nullptr) return;
    const bool adapterBit = (status & 0x04) != 0;
    m_context.pSMART->PushIndicator(
        m_arm.ArmModelNumber() == 4 && adapterBit ? kIndicatorProbeOnAdapter : kIndicatorProbeMounted, 1, 1,
        0xFFFF, 0xFFFF);
    // Reports a change of bit 0x04 only when both statuses are nonzero, so a missing former status
    // is not taken for a change. Example: 0x05 then 0x01 differ in 0x04 and push the indicator;
    // 0x00 then 0x04 do not.
    if (oldStatus != 0 && status != 0 && ((oldStatus ^ status) & 0x04) != 0)
        m_context.pSMART->PushIndicator(kIndicatorAdapterChanged, 1, 1, 0xFFFF, 0xFFFF);
}

void cOrxProbeChange::SetNeutralProbeManagement()
{
    COrxMotherboard& motherboard = m_arm.Motherboard();
    if (!motherboard.ForceProbeManagement(0, kNeutralEventManagement, 1, 0, 0, true, true)) {
        const uint32_t code = motherboard.GetLastErrorCode();
        RaiseError("m_pMotherboard->ForceProbeManagement -> 0x%lx (%s)", code, ::GetErrorText(code));
    }
    m_arm.StopOrxThread();
    // Comes after the switch to neutral and the stop of the thread, so events queued up to that
    // point are dropped and not carried over to the new probe.
    if (!motherboard.ClearEventsQueue(false)) {
        const uint32_t code = motherboard.GetLastErrorCode();
        RaiseError("m_pMotherboard->ClearEventsQueue -> 0x%lx (%s)", code, ::GetErrorText(code));
    }
    motherboard.SetEventThinning(false);
    // Printed and then cleared, so at this logging level each change starts the statistics afresh.
    if (m_context.dwLoggingLevel > 9) {
        LogInfo("pMotherboard statistics:");
        LogInfo("%s", m_arm.StatisticsText());
        motherboard.ClearEventStatistics();
    }
}

// The flag tells which path led here. With true, StartChange has already selected the probe in the
// model; with false, the probe was just created and is selected here first.
bool cOrxProbeChange::ContinueWithSpecs(bool specsFound)
{
    if (specsFound) {
        ReadFoundSpecs();
    } else if (const ResultCode code = Model().SelectProbeUsingID(m_arm.CurrentProbe().qwProbeId);
               code != 0) {
        // The probe just added to the specs.
        RaiseError("m_pKinetra->SelectProbeUsingID -> 0x%lx (%s)", code, ::GetErrorText(code));
    }
    ReadProbeData();
    if (m_arm.CurrentProbe().nProbeType == PROBE_TYPE_NON_CONTACT) {
        // Kept with the wait because FinishChange runs on a later call, when this argument is
        // gone.
        m_ProbeBoard.bSpecsFound = specsFound;
        AwaitProbeBoard(kProbeBoardFirstWaitMs);
        return true;
    }
    SetEventManagement();
    FinishChange(specsFound);
    return true;
}

void cOrxProbeChange::FinishChange(bool specsFound)
{
    // Must precede m_Question below: it overwrites fQualificationValue with the value from the
    // data block, and the question context copies it.
    FillProbeFromData();
    ResetLastIdsOnAnotherArm();

    const sCurrentProbe& probe = m_arm.CurrentProbe();
    const uint8_t pcod = probe.ProbeData.Common().Byte45();
    // Held as a member since the questions may have to wait for the adapter answer, which
    // ApplyAnswer receives on a later cycle.
    m_Question = {specsFound, (pcod & kCustomProbeBit) != 0, probe.fQualificationValue, probe.nProbeType};
    const bool adapterArm = m_arm.ArmVersion() > 1 && m_arm.PerformanceLevel() == 1;
    // While the adapter question is open, the calibration questions and the last
    // probe's record wait for its answer.
    if (!(adapterArm && ManageProbeChange_OrlantPWLAdapter())) AskQuestionsAndStoreLastIds();
    // Runs whether or not a question is open, so a scanner probe's events do not wait for the
    // operator.
    StartEventThread();
}

void cOrxProbeChange::AskQuestionsAndStoreLastIds()
{
    // Asked while the settings still hold the former probe's IDs; StoreLastIds then overwrites
    // them. If this raises, the old record stays.
    AskQuestions(m_Question);
    StoreLastIds();
}

void cOrxProbeChange::ReadFoundSpecs()
{
    kinematics::cKinetra& model = Model();
    sCurrentProbe& probe = m_arm.CurrentProbe();
    LogInfo("Probe specs found");
    kinematics::SpecsComponent component;
    if (const ResultCode code = model.GetComponentProperties(kinematics::KIND_PROBE, -1, -1, component);
        code != 0)
        RaiseError("m_pKinetra->GetComponentProperties -> 0x%lx (%s)", code, ::GetErrorText(code));
    if (const ResultCode code = model.InitProbeModel(); code != 0)
        RaiseError("m_pKinetra->InitProbeModel -> 0x%lx (%s)", code, ::GetErrorText(code));
    kinematics::sProbeCommonData common;
    if (const ResultCode code = model.GetProbeCommonData(common); code != 0)
        RaiseError("m_pKinetra->GetProbeCommonData (0x%lx, %s)", code, ::GetErrorText(code));
    RaiseIfFailed(!common.bValid, "ProbeCommonData.bValid != FALSE");
    probe.strSecondName = platform::ReadAnsiField(std::as_bytes(std::span(common.Description)));
    // Provisional: FillProbeFromData later sets the same field from the data block. Until then it
    // decides below whether there is a calibration age to report.
    probe.fQualificationValue = component.fCalculationResult;
    LogInfo("%s", m_arm.ComponentText(component));
    probe.dwStatusFlags = UpdateProbeStatusFlags(probe, m_arm.ForcedProbeID());
    LogInfo("Probe status = 0x%lx", probe.dwStatusFlags);
    model.GetProbeIndex(probe.nListIndex);
    if (probe.fQualificationValue == 0 || m_context.pSMART == nullptr) return;
    // The calculation date is preferred, with the update date as fallback. If neither is set, no
    // age is reported.
    const platform::SystemTime& date = IsSystemTimeSet(component.dtCalculationDateTime)
                                           ? component.dtCalculationDateTime
                                           : component.dtUpdateDateTime;
    if (!IsSystemTimeSet(date)) return;
    // 86400 seconds make a day, so a difference of 129600 seconds is reported as 1.5.
    const double days = SystemTimeDiffSeconds(date, m_context.clock.LocalTime()) / 86400.0;
    m_context.pSMART->PushIndicator(kIndicatorDaysSinceCalibration, static_cast<float>(days), 0,
                                    static_cast<uint16_t>(probe.nListIndex), 0xFFFF);
}

void cOrxProbeChange::ReadProbeData()
{
    kinematics::cKinetra& model = Model();
    sCurrentProbe& probe = m_arm.CurrentProbe();
    // Needed here as well, because a probe just added to the specs comes this way without passing
    // through ReadFoundSpecs.
    if (const ResultCode code = model.InitProbeModel(); code != 0)
        RaiseError("m_pKinetra->InitProbeModel -> 0x%lx (%s)", code, ::GetErrorText(code));
    kinematics::sProbeData data;
    if (const ResultCode code = model.GetProbeData(-1, data); code != 0)
        RaiseError("m_pKinetra->GetProbeData -> 0x%lx (%s)", code, ::GetErrorText(code));
    model.GetProbeIndex(probe.nListIndex);
    RaiseIfFailed(!data.ProbeCommonData.bValid, "ProbeData.ProbeCommonData.bValid != FALSE");
    const sBoardInfo* mother = m_arm.Motherboard().GetMotherBoardData();
    // Motherboards with a hardware version below 10 take the probe's own number of readings; from
    // 10 on, or when the board data is absent, it is 1. ProbeEventManagement applies the same
    // rule, so change both together.
    const uint8_t readings =
        mother != nullptr && mother->byHardwareVersion < 10 ? data.ProbeCommonData.NumberOfDataPerEvent : 1;
    m_arm.SetWantedReadings(readings);
    LogInfo("Wanted number of readings=%u", readings);
    // The block is copied as raw bytes and later read by fixed offsets, so a change in the
    // structure's size has to stop the build here.
    static_assert(sizeof data == kProbeDataBlockSize);
    std::memcpy(probe.ProbeData.bytes.data(), &data, kProbeDataBlockSize);
    probe.nProbeType = SensorTypeToProbeType(data.ProbeCommonData.Type);
    probe.strSecondName = probe.ProbeData.Common().Description();
    // An unknown sensor type only gives a notice; the change goes on with PROBE_TYPE_NONE.
    if (probe.nProbeType == PROBE_TYPE_NONE) PostNotice(Text(kTextUnknownProbeType), kBoxWarning);
}

// Reads the request out of the stored data block, so ReadProbeData must have run for this probe.
// The block stays in the current probe, which lets ManageProbeBoardWait build the request anew for
// each attempt.
cOrxProbeChange::sEventManagement cOrxProbeChange::ProbeEventManagement()
{
    const auto block = m_arm.CurrentProbe().ProbeData.View();
    const sBoardInfo* mother = m_arm.Motherboard().GetMotherBoardData();
    return {probe_bytes::Read<uint8_t>(block, kProbeManagementByte),
            static_cast<uint8_t>(probe_bytes::Read<uint8_t>(block, kEventManagementByte) & 0x1F),
            mother != nullptr && mother->byHardwareVersion < 10
                ? probe_bytes::Read<uint8_t>(block, kReadingsByte)
                : uint8_t{1},
            probe_bytes::Read<uint16_t>(block, kDelayByte)};
}

// The event management of every probe type but the non-contact one (which waits
// for the probe board, ManageProbeBoardWait).
void cOrxProbeChange::SetEventManagement()
{
    COrxMotherboard& motherboard = m_arm.Motherboard();
    sCurrentProbe& probe = m_arm.CurrentProbe();
    if (probe.nProbeType == PROBE_TYPE_QZ_SCANNER || probe.nProbeType == PROBE_TYPE_BRX_SCANNER) {
        // The scanner takes its own locks before the model lock: it starts without it.
        if (m_pModelLock != nullptr) m_pModelLock->unlock();
        const ResultCode code = m_arm.ScanningInit();
        // Taken back before the code is checked, so that a raise, like the rest of the cycle, runs
        // with the model lock held. Other threads may have used the model in between.
        if (m_pModelLock != nullptr) m_pModelLock->lock();
        if (code != 0) RaiseError("Scanning_Init -> 0x%lx (%s)", code, ::GetErrorText(code));
        probe.bScannerPresent = false;
        return;
    }
    const sEventManagement request = ProbeEventManagement();
    // The low four bits of the mode must equal 1 and the board must support the counter: mode 0x11
    // gives 3, mode 0x12 gives 0.
    const uint8_t triggers =
        motherboard.IsExternalTriggerCounterSupported() && (request.byMode & 0x0F) == 1 ? 3 : 0;
    if (!motherboard.ForceProbeManagement(request.byProbe, request.byMode, request.byReadings, request.wDelay,
                                          triggers, true, true)) {
        const uint32_t code = motherboard.GetLastErrorCode();
        RaiseError("m_pMotherboard->ForceProbeManagement -> 0x%lx (%s)", code, ::GetErrorText(code));
    }
    probe.bScannerPresent = true;
}

// Starts or restarts the wait. It leaves bSpecsFound alone, so the value saved by
// ContinueWithSpecs survives any number of refusals.
void cOrxProbeChange::AwaitProbeBoard(uint32_t waitMs)
{
    m_ProbeBoard.bPending = true;
    m_ProbeBoard.dwSince = m_context.clock.TickCount();
    m_ProbeBoard.dwWaitMs = waitMs;
    m_ProbeBoard.byStatus = ProbeBoardStatus();
}

uint8_t cOrxProbeChange::ProbeBoardStatus()
{
    COrxMotherboard& motherboard = m_arm.Motherboard();
    // Held while the status is read through the pointer into the motherboard's data.
    std::lock_guard lock(motherboard.CommandLock());
    const sBoardInfo* board = motherboard.GetEventBoardData(0);
    // Absent board data reads as 0, so its appearing or vanishing also counts as a status change
    // if the other value is nonzero.
    return board != nullptr ? board->other.byBoardStatus : 0;
}

// Asks for the waiting non-contact probe's event management once its wait is over
// or the probe board's status changed. A refusal for want of a probe board leaves
// the arm in the neutral setting and starts a new wait; false then.
bool cOrxProbeChange::ManageProbeBoardWait()
{
    const bool statusChanged = ProbeBoardStatus() != m_ProbeBoard.byStatus;
    // Elapsed time is a difference, not a comparison with an end time, so with 32-bit ticks it
    // survives the counter's wrap: from 0xFFFFFFF0 to 0x10 is 0x20, or 32 ms.
    if (!statusChanged && m_context.clock.TickCount() - m_ProbeBoard.dwSince < m_ProbeBoard.dwWaitMs)
        return true;
    COrxMotherboard& motherboard = m_arm.Motherboard();
    const sEventManagement request = ProbeEventManagement();
    if (!motherboard.ForceProbeManagement(request.byProbe, request.byMode, request.byReadings, request.wDelay,
                                          0, true, true)) {
        const uint32_t code = motherboard.GetLastErrorCode();
        const std::string text = platform::Format("m_pMotherboard->ForceProbeManagement -> 0x%lx (%s)", code,
                                                  ::GetErrorText(code));
        // Only the missing probe board is worth another wait. Any other code raises, and the whole
        // change is run again.
        if (code != armcode::kNoProbeBoard) RaiseError("%s", text);
        LogFailure(text);
        AwaitProbeBoard(kProbeBoardRetryMs);
        // Returns false without raising, so m_bRetry stays clear: only the request is repeated
        // after the wait, not the change from its start.
        return false;
    }
    // Ends the wait before FinishChange. Should that raise, the retry flag restarts the change,
    // and this request is not sent a second time on its own.
    m_ProbeBoard.bPending = false;
    m_arm.CurrentProbe().bScannerPresent = true;
    FinishChange(m_ProbeBoard.bSpecsFound);
    return true;
}

void cOrxProbeChange::FillProbeFromData()
{
    sCurrentProbe& probe = m_arm.CurrentProbe();
    const sProbeDataBlockBytes& data = probe.ProbeData;
    probe.fDiameter = data.Diameter();
    probe.fSecondValue = data.SecondValue();
    probe.strProbeName = data.Name();
    // The size is that of the destination, so the block's 32-part must hold at least as many
    // bytes.
    std::memcpy(probe.btBlock.data(), data.Block32().data(), probe.btBlock.size());
    probe.fQualificationValue = probe_bytes::Read<float>(data.View(), kQualificationByte);
    probe.fValues[0] = data.Value196();
    probe.fValues[1] = data.Value200();
}

void cOrxProbeChange::ResetLastIdsOnAnotherArm()
{
    CKeltSettings& settings = m_context.settings;
    std::lock_guard lock(settings.Lock());
    // The stored arm ID is not updated in this function. StoreLastIds writes it together with the
    // probe ID, so the two always describe the same change.
    if (m_arm.ArmSecurityID() == settings.m_Arm.ui64ProbeManagement_LastArmSecurityID) return;
    if (m_context.dwLoggingLevel > 9) LogInfo("ASID changed -> qwLastProbeID and LastPWLAdapterStatus reset");
    settings.m_Arm.dwProbeManagement_LastPWLAdapterStatus = 0;
    settings.m_Arm.ui64ProbeManagement_LastProbeID = 0;
    WriteArmSettings();
}

void cOrxProbeChange::StoreLastIds()
{
    CKeltSettings& settings = m_context.settings;
    std::lock_guard lock(settings.Lock());
    const uint64_t id = m_arm.CurrentProbe().qwProbeId;
    const uint64_t asid = m_arm.ArmSecurityID();
    // Both IDs must match to skip the write; the same probe on another arm is still recorded.
    if (id == settings.m_Arm.ui64ProbeManagement_LastProbeID &&
        asid == settings.m_Arm.ui64ProbeManagement_LastArmSecurityID)
        return;
    settings.m_Arm.ui64ProbeManagement_LastProbeID = id;
    settings.m_Arm.ui64ProbeManagement_LastArmSecurityID = asid;
    WriteArmSettings();
}

void cOrxProbeChange::StartEventThread()
{
    const int32_t type = m_arm.CurrentProbe().nProbeType;
    if (type != PROBE_TYPE_EXTERNAL_SCANNER && type != PROBE_TYPE_QZ_SCANNER &&
        type != PROBE_TYPE_BRX_SCANNER)
        return;
    // All three scanner types get the thread, but only the external scanner asks for event
    // thinning.
    m_arm.StartOrxThread(type == PROBE_TYPE_EXTERNAL_SCANNER);
}

bool cOrxProbeChange::ApplyAnswer(eAwait what, int answer)
{
    switch (what) {
        case eAwait::TemplateChoice: {
            // Copied out before the next stage runs, since that stage may post another prompt with
            // a text of its own.
            const std::string path = m_pAwaitText ? m_pAwaitText->text : std::string();
            // Three outcomes: aborted refuses the creation, another nonzero answer is an error
            // code, and 0 means a template was picked.
            if (answer == static_cast<int>(ORX_ERROR_ABORTED)) return ContinueCreation(eCreation::Refused);
            if (answer != 0)
                return ContinueCreation(RunCreationStage([&]() -> eCreation {
                    // Raised inside a creation stage, so that it is logged under that method and
                    // reaches ContinueCreation as Failed.
                    RaiseError("GetProbeTemplateFilePath failed (0x%lx, %s)", static_cast<uint32_t>(answer),
                               ::GetErrorText(static_cast<uint32_t>(answer)));
                }));
            return ContinueCreation(RunCreationStage([&] { return CreateFromSource({}, path); }));
        }
        case eAwait::ProbeName: {
            const std::string name = m_pAwaitText ? m_pAwaitText->text : std::string();
            return ContinueCreation(RunCreationStage([&]() -> eCreation {
                if (answer != 1) {
                    // Cancelling is a decision: with the flag cleared, RunCreationStage turns the
                    // raised error into Refused.
                    m_bRetryAllowed = false;
                    RaiseError("%s", Text(kTextNameCancelled));
                }
                return FinishProbeInSpecs(name);
            }));
        }
        case eAwait::StoreInArm:
            // "No" does not end the creation; it is passed on to the stage, which finishes in
            // either case.
            return ContinueCreation(
                RunCreationStage([&] { return StoreNewProbeInArm(answer == kAnswerYes); }));
        case eAwait::AdapterChange:
            if (answer != kAnswerYes) {
                // The questions held back by FinishChange are asked now, using the context saved
                // in m_Question.
                AskQuestionsAndStoreLastIds();
                return true;
            }
            if (const ResultCode code = m_calibration.InvalidateAllProbeCalibrations(); code != 0)
                RaiseError("InvalidateAllProbeCalibrations -> 0x%lx (%s)", code, ::GetErrorText(code));
            // The probe is identified again next cycle, with the new specs.
            m_arm.CurrentProbe().Reset();
            return true;
        case eAwait::CalibrationQuestion:
            if (answer != kAnswerYes) {
                LogWarn("User doesn't want to calibrate the probe");
                return true;
            }
            LogInfo("User wants to calibrate the probe");
            StartCalibration();
            return true;
        case eAwait::OrlantPrompt:
            if (answer == kAnswerCalibrate) StartCalibration();
            return true;
        case eAwait::CalibrationScript:
            // An answer of 0 means the script did not start. The operator is told, but the probe
            // change is not repeated for it.
            if (answer == 0) RaiseFinal(Text(kTextCalibrationNotStarted));
            return true;
        case eAwait::None:
            break;
    }
    return true;
}

void cOrxProbeChange::Sound(uint32_t sound, bool onlyWithStatusSounds)
{
    // Checked before the insert below, so a sound that was held back is not recorded as played.
    if (onlyWithStatusSounds && !m_arm.StatusSoundsEnabled()) return;
    // A change that runs again plays no sound twice.
    if (m_PlayedSounds.insert(sound).second) m_arm.SpeakerSound(sound);
}

// Gives callers a reference they need not check. A null model raises like any failure, so the
// change is tried again next cycle.
kinematics::cKinetra& cOrxProbeChange::Model()
{
    kinematics::cKinetra* model = m_arm.ArmModel();
    if (model == nullptr) RaiseError("m_pKinetra is null");
    return *model;
}

// ---- Prompts -------------------------------------------------------------------------

void cOrxProbeChange::Await(eAwait what, cOperatorPrompts::Prompt prompt)
{
    // There is room for one open question only; a second call would overwrite the ticket of the
    // first. Answers are collected by ManageProbeChange.
    m_Await = what;
    m_AwaitTicket = m_prompts.Post(std::move(prompt));
}

void cOrxProbeChange::PostNotice(const std::string& text, uint32_t flags)
{
    // The ticket is dropped on purpose: a notice has no answer to wait for.
    m_prompts.Post(Question(text, flags));
}

cOperatorPrompts::Prompt cOrxProbeChange::Question(const std::string& text, uint32_t flags)
{
    ui::IMessageBox* box = m_context.pMessageBox;
    // Captures copies and not this object, because the prompt runs later and on another thread.
    // Without a message box the answer is kAnswerNo, so nothing that needs a yes happens unasked.
    return [box, text, flags] { return box != nullptr ? box->Show(text, kCaption, flags) : kAnswerNo; };
}

std::string cOrxProbeChange::Text(uint32_t id) const
{
    return GlobalTransEngine().GetString(id);
}

// ResetLastIdsOnAnotherArm and StoreLastIds call this with the settings lock held, so the values
// written are the ones they just set.
bool cOrxProbeChange::WriteArmSettings()
{
    return WriteArmSettingsLogged(m_context.settings, ARM_SETTINGS_PROBE_MANAGEMENT);
}
