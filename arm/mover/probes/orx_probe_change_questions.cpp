// What the probe change asks the operator once the probe is set up: whether to
// calibrate it (a question, or the calibration suggestion of the arms that use the
// Orlant procedure, which follows the keep-silent policy), the attributes of a
// custom probe, and, on those arms, whether a change of the probe adapter voids
// every probe calibration. Each answer is applied on a later cycle.
#include "arm/mover/probes/orx_probe_change.h"
#include "arm/mover/probes/probe_change_texts.h"
#include "foundation/error_raising.h"
#include "foundation/operator/ui_services.h"
#include "foundation/system_time.h"
#include "movers/control_panel.h"
#include "platform/named/named_objects.h"
#include "references/calibration_reminder_prompt.h"

using namespace probechange;

// Shows a caught error of the calibration start as a notice.
class cOrxProbeChange::cNoticeBox : public IGuardShow {
public:
    explicit cNoticeBox(cOrxProbeChange& change) : m_change(change) {}
    // The text is posted as a notice, in the same way as the probe change's other notices.
    void ShowRaised(const std::string& text) override { m_change.PostNotice(text, kBoxWarning); }
    // An unknown error brings no text of its own, so a general one is shown in its place.
    void ShowUnknown() override { ShowRaised(m_change.Text(kTextUnknownError)); }

private:
    cOrxProbeChange& m_change;
};

// Tells through suggest whether the keep-silent policy lets the calibration be suggested; the
// returned code reports just whether the check itself worked. The settings lock is held
// throughout, because the policy is read, compared and perhaps reset in one go.
ResultCode cOrxProbeChange::ManageProbeChange_OrlantSuggestCalibration(bool& suggest)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("COrx::ManageProbeChange_OrlantSuggestCalibration", result, [&]() -> ResultCode {
        // Starts as true and is turned off by keepSilent alone, so KEEP_SILENT_NO and a policy
        // value without a case both lead to a suggestion.
        suggest = true;
        CKeltSettings& settings = m_context.settings;
        std::lock_guard lock(settings.Lock());
        sArmSettings& arm = settings.m_Arm;
        const bool verbose = m_context.dwLoggingLevel > 9;
        const auto keepSilent = [&](const char* why) {
            if (verbose) LogInfo("%s", why);
            suggest = false;
        };
        // Set when the policy's condition no longer holds; suggest then stays true and the policy
        // is switched off below.
        bool ended = false;
        switch (arm.eKeepSilentPolicyValue) {
            case KEEP_SILENT_UNTIL_NEW_PROBE:
                // With a stored probe ID of 7, mounting probe 7 stays silent, while mounting probe
                // 8 ends the policy and brings the suggestion back.
                if (m_arm.CurrentProbe().qwProbeId == arm.ui64ProbeManagement_LastProbeID)
                    keepSilent("Same probe -> SuggestCalibration = FALSE");
                else
                    ended = true;
                break;
            case KEEP_SILENT_UNTIL_NEW_ARM:
                if (m_arm.ArmSecurityID() == arm.ui64ProbeManagement_LastArmSecurityID)
                    keepSilent("Same arm -> SuggestCalibration = FALSE");
                else
                    ended = true;
                break;
            case KEEP_SILENT_UNTIL_DATE: {
                int order = 0;
                // A failed comparison raises an error, since order would then say nothing about
                // the date.
                if (!CompareSystemTimes(m_context.clock.LocalTime(), arm.stKeepSilentUntil, order))
                    RaiseError("CompareSystemTime -> FALSE");
                // A negative order means that the local time is before the stored date. At the
                // very moment of the date order is 0, and the policy ends.
                if (order < 0)
                    keepSilent("Date not reached -> SuggestCalibration = FALSE");
                else
                    ended = true;
                break;
            }
            case KEEP_SILENT_INDEFINITELY:
                // This case leaves ended false, so the policy stays in force until something else
                // changes the setting.
                keepSilent("Indefinitely -> SuggestCalibration = FALSE");
                break;
            case KEEP_SILENT_NO:
                break;
        }
        if (ended) {
            if (verbose) LogInfo("End condition met -> KeepSilent disabled");
            // The reset is written to the settings, so the silence does not return when the
            // earlier probe or arm is mounted again.
            arm.eKeepSilentPolicyValue = KEEP_SILENT_NO;
            WriteArmSettings();
        }
        return 0;
    });
}

// Compares the adapter state of the mounted probe with the stored one and returns true when a
// question was posted. The caller then has an answer to wait for.
bool cOrxProbeChange::ManageProbeChange_OrlantPWLAdapter()
{
    const uint8_t pcod = m_arm.CurrentProbe().ProbeData.Common().Byte45();
    // The two states are 1 and 2 so that a stored 0 can mean that no state has been recorded yet.
    const uint32_t status = (pcod & kAdapterMountedBit) != 0 ? 2 : 1;  // 1 without, 2 with the adapter
    bool ask = false;
    {
        CKeltSettings& settings = m_context.settings;
        std::lock_guard lock(settings.Lock());
        sArmSettings& arm = settings.m_Arm;
        // On the first run there is nothing to compare with, so the state is recorded without a
        // question.
        if (arm.dwProbeManagement_LastPWLAdapterStatus == 0) {
            arm.dwProbeManagement_LastPWLAdapterStatus = status;
            WriteArmSettings();
        } else if (arm.dwProbeManagement_LastPWLAdapterStatus != status) {
            // The new state is stored before the operator is asked, so one change gives one
            // question whatever the answer. Going from 1 to 2 asks once; the next check finds 2
            // and 2 and returns false.
            arm.dwProbeManagement_LastPWLAdapterStatus = status;
            // A changed adapter counts as a new probe here, so this policy ends even though the
            // probe ID is the same.
            if (arm.eKeepSilentPolicyValue == KEEP_SILENT_UNTIL_NEW_PROBE)
                arm.eKeepSilentPolicyValue = KEEP_SILENT_NO;
            WriteArmSettings();
            // Taken out of the settings under the lock; the question itself is built and posted
            // after the lock is released.
            ask = arm.bAskAdapterChangeQuestion;
        }
    }
    if (!ask) return false;
    const std::string question =
        platform::Format("%s\r\n\r\n%s", Text(status == 2 ? kTextWithAdapter : kTextWithoutAdapter),
                         Text(kTextAdapterQuestion));
    const std::string confirm = Text(kTextInvalidateConfirm);
    ui::IMessageBox* box = m_context.pMessageBox;
    // The texts and the box pointer are captured by value, so the prompt does not depend on this
    // call's locals. Both questions need a Yes; a missing box counts as No, which leaves the
    // calibrations valid.
    Await(eAwait::AdapterChange, [box, question, confirm] {
        if (box == nullptr || box->Show(question, kCaption, kBoxQuestion) != kAnswerYes) return kAnswerNo;
        return box->Show(confirm, kCaption, kBoxQuestion) == kAnswerYes ? kAnswerYes : kAnswerNo;
    });
    return true;
}

// Picks at most one question for the mounted probe. The order of the tests matters: missing specs
// come first, then a probe that has just been qualified, then the stored qualification, and the
// suggestion last.
void cOrxProbeChange::AskQuestions(const sQuestionContext& question)
{
    const uint64_t id = m_arm.CurrentProbe().qwProbeId;
    uint64_t& justQualified = m_arm.JustQualifiedProbeID();
    if (question.bCustom) {
        LogInfo("Custom probe...");
        if (!question.bSpecsFound) {
            AskAboutCustomProbe(false);
        } else if (question.fQualification < 0) {
            // A negative qualification marks a probe that is not qualified yet, such as the -1
            // that CreateFromSource stores.
            AskCalibration();
        } else if (justQualified == id) {
            LogInfo("No qualification needed");
            // The mark counts once: it is cleared here, so the next time this probe is mounted the
            // question is asked again.
            justQualified = 0;
        } else {
            AskAboutCustomProbe(true);
        }
        return;
    }
    if (question.nType == PROBE_TYPE_EXTERNAL_SCANNER) return;
    if (!question.bSpecsFound) {
        AskCalibration();
    } else if (justQualified == id || DataCollectorScriptRunning()) {
        // A running data collector script also ends up here, and the mark is then cleared even if
        // it belongs to another probe.
        justQualified = 0;
    } else if (question.fQualification < 0) {
        AskCalibration();
    } else if (m_arm.ArmVersion() > 1 && m_arm.PerformanceLevel() == 1) {
        // Reached by a probe whose specs exist and are qualified, so this is a suggestion to
        // calibrate again and not a need.
        ManageProbeChange_OrlantSpecificManagement();
    }
}

void cOrxProbeChange::AskCalibration()
{
    Await(eAwait::CalibrationQuestion, Question(Text(kTextCalibrationQuestion), kBoxQuestion));
}

void cOrxProbeChange::ManageProbeChange_OrlantSpecificManagement()
{
    bool suggest = true;
    // A failed policy check is raised at once, before any prompt is posted.
    if (const ResultCode code = ManageProbeChange_OrlantSuggestCalibration(suggest); code != 0)
        RaiseFinal(platform::Format("ManageProbeChange_OrlantSuggestCalibration -> 0x%lx (%s)", code,
                                    ::GetErrorText(code)));
    if (!suggest) return;
    ui::IProbeCalibrationPrompts* prompts = m_context.pCalibrationPrompts;
    ui::IMessageBox* box = m_context.pMessageBox;
    CKeltSettings* settings = &m_context.settings;
    platform::Clock* clock = &m_context.clock;
    // The dialog is built inside the prompt, from pointers to the settings and the clock, so the
    // context must outlive the prompt.
    Await(eAwait::OrlantPrompt, [prompts, box, settings, clock] {
        // Without prompts to show, the answer is the dialog's own continue ID, so the waiting code
        // still gets a value it knows.
        if (prompts == nullptr) return cOrlantCalibrateDlg::kIdContinue;
        cOrlantCalibrateDlg prompt(*settings, *clock, box);
        return prompts->DoModal(prompt);
    });
}

void cOrxProbeChange::AskAboutCustomProbe(bool specsFound)
{
    ui::IMessageBox* box = m_context.pMessageBox;
    ui::IDesktopWindows* windows = m_context.pDesktopWindows;
    const std::filesystem::path folder = m_context.controlPanelFolder;
    const std::string text = Text(specsFound ? kTextCustomProbeQuestion : kTextCustomProbeWithoutSpecs);
    // Posted straight to m_prompts, without an eAwait value, unlike the calibration questions.
    // With specs, the control panel opens after a Yes; without specs, the text is just information
    // and the panel opens in any case, even when there is no box.
    m_prompts.Post([box, windows, folder, text, specsFound] {
        if (specsFound) {
            if (box == nullptr || box->Show(text, kCaption, kBoxQuestion) != kAnswerYes) return kAnswerNo;
            LogInfo("User wants to edit custom probe attributes");
        } else if (box != nullptr) {
            box->Show(text, kCaption, kBoxInformation);
        }
        OpenControlPanel(kControlPanelProbeSection, windows, box, folder);
        return kAnswerOk;
    });
}

// Works in two steps: the script is prepared here, under a guard that shows its errors as notices,
// and is started later from the awaited prompt.
void cOrxProbeChange::StartCalibration()
{
    cNoticeBox notices(*this);
    bool prepared = false;
    prepared = KELT_GUARDED("COrx::CalibrateProbe", prepared, sGuardPolicy{.show = &notices}, [&] {
        m_Script = m_calibration.PrepareCalibrationScript();
        return true;
    });
    // prepared is still false when the preparation raised an error. The notice has then given the
    // cause, and this text ends the probe change's attempt.
    if (!prepared) RaiseFinal(Text(kTextCalibrationNotStarted));
    cOrxProbeCalibration* calibration = &m_calibration;
    // The prompt gets its own copy of the script, so a later change of m_Script cannot reach it.
    const sCalibrationScript script = m_Script;
    Await(eAwait::CalibrationScript,
          [calibration, script] { return calibration->StartScript(script) ? 1 : 0; });
}

bool cOrxProbeChange::DataCollectorScriptRunning()
{
    const auto running = platform::NamedEvent::Open("Global\\KeltDataCollectorScriptRunningEvent");
    // An event that nobody has created cannot be opened and counts as not running; an existing
    // event must also be set.
    return running != nullptr && running->IsSet();
}
