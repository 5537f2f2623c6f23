// cVentrelTrackerMoverQBK: the probe change, once a cycle on the main thread. A
// new selection of the tracker becomes the current probe (reflector, probe, the
// tracker-mounted scanner or none); the tip and face sinks follow the new target.
// Also what depends only on the current probe's type: the probe list, the axes
// and the sounds. The change runs before the cycle takes the record lock and
// takes it only while it reads or writes the current probe or the scanner: the
// tracker's calls (sinks, targets, faces, the trigger profile) may take their time
// without stopping the threads that read the record.
#include "foundation/files/sound_file.h"
#include "foundation/operator/ui_services.h"
#include "foundation/translation/trans_engine.h"
#include "platform/desktop/message_box.h"
#include "platform/text.h"
#include "scanners/scanner.h"
#include "scanners/settings/scanning_settings.h"
#include "trackers/qbk/com_calls.h"
#include "trackers/qbk/event_sinks.h"
#include "trackers/qbk/qbk_tracker_mover.h"
#include "vendorlibs/qbk/qbk_probe_objects.h"

namespace {

constexpr const char* kQBKProbeChangeMethod = "cVentrelTrackerMoverQBK::ManageProbeChange";
constexpr const char* kQBKProbeChangeCaption = "KeltService";
// In front: the program's message box takes 0x10000 as top-most.
constexpr uint32_t kQBKProbeChangeBoxFlags =
    platform::MB_OK | platform::MB_ICONEXCLAMATION | platform::MB_SETFOREGROUND;
constexpr uint64_t kQBKReflectorProbeId = 100;
constexpr uint32_t kQBKTextUnknownException = 10003;
constexpr uint32_t kQBKTextNoTip = 10254;
constexpr uint32_t kQBKSoundProbeIdentified = 7;
constexpr uint32_t kQBKSoundNoProbe = 8;
constexpr uint32_t kQBKSoundProbeChangeFailed = 11;

// The number that a probe number text starts with, as _wtol reads it: leading
// blanks, a sign and the decimal digits that follow; 0 without digits.
uint64_t QBKProbeNumber(const std::u16string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    const bool negative = i < text.size() && text[i] == u'-';
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ++i;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) value = value * 10 + (text[i] - u'0');
    return static_cast<uint64_t>(negative ? -value : value);
}

}  // namespace

bool cVentrelTrackerMoverQBK::ManageProbeChange(uint8_t& probeChanged)
{
    const cGuardSite site(kQBKProbeChangeMethod, __LINE__);
    try {
        if (m_Targets.IsPending()) {
            // No target change while the scanner captures or ends a capture.
            bool capturing = false;
            std::unique_lock recordLock(m_csRecord);
            if (m_CurrentProbe.nProbeType == PROBE_TYPE_TRACKER_SCANNER) {
                if (CScanner* scanner = ScannerDriver(); scanner != nullptr) {
                    std::lock_guard scannerLock(scanner->ScannerLock());
                    const uint32_t mode = scanner->GetScannerMode();
                    capturing = mode == SCANNER_MODE_CAPTURE || mode == SCANNER_MODE_END_OF_CAPTURE;
                }
            }
            recordLock.unlock();
            if (capturing) return true;
            if (m_Targets.ApplyDuePending(capturing)) LogInfo("Time elapsed -> Applying target change...");
        }
        probeChanged = 0;
        const std::u16string oldKey = m_Targets.AppliedKey();
        const std::u16string newKey = m_Targets.SelectedKey();
        if (m_Targets.ChangeRequested()) {
            m_Targets.SetApplied(newKey);
            LogWarn("Target changed '%s' -> '%s'", platform::Utf16ToUtf8(oldKey),
                    platform::Utf16ToUtf8(newKey));
            probeChanged = 1;
        }
        if (probeChanged != 0) {
            ChangeProbe(newKey);
            if (m_Options.widget) m_Options.widget->PostUpdate(kWidgetUpdateProbeChange);
        }
        return true;
    } catch (const cRaisedError& e) {
        LogCaughtError(site, e.what());
        PostProbeChangeNotice(e.what());
    } catch (const sQBKComError& e) {
        std::u16string description;
        const std::string text =
            m_Library.TakeErrorInfo(description) ? platform::Utf16ToUtf8(description) : "No description";
        LogCaughtError(site, platform::Format("%s (0x%lx)", text, static_cast<uint32_t>(e.hr)).c_str());
        PostProbeChangeNotice(text);
    } catch (...) {
        LogUnknownException(site);
        PostProbeChangeNotice(GlobalTransEngine().GetString(kQBKTextUnknownException));
    }
    // The applied key keeps the failed target: it is not tried again until the
    // selection changes.
    SpeakerSound(kQBKSoundProbeChangeFailed, 0);
    return false;
}

void cVentrelTrackerMoverQBK::ChangeProbe(const std::u16string& key)
{
    {
        std::lock_guard recordLock(m_csRecord);
        m_CurrentProbe.Reset();
        m_Idle.Clear();
        if (const ResultCode code = Scanning_FreeWidget(); code != 0)
            RaiseError("Scanning_FreeWidget -> 0x%lx (%s)", code, ::GetErrorText(code));
    }
    // Takes the record lock itself, once the scanner's widget has ended.
    if (const ResultCode code = Scanning_Free(); code != 0)
        RaiseError("Scanning_Free -> 0x%lx (%s)", code, ::GetErrorText(code));
    m_Sinks[QBK_SINK_TIP_COLLECTION].Unadvise();
    m_Sinks[QBK_SINK_PROBE_FACE_COLLECTION].Unadvise();
    if (m_context.dwLoggingLevel >= 10)
        if (const auto* sink = dynamic_cast<const cQBKEventSink_CustomTriggerProfile*>(
                m_Sinks[QBK_SINK_CUSTOM_TRIGGER_PROFILE].Sink()))
            sink->LogStatistics();
    m_Sinks[QBK_SINK_CUSTOM_TRIGGER_PROFILE].Unadvise();
    // Stable probing ends with the probe it was on for; a tracker without the
    // switch changes its probe all the same.
    EnableStableProbing(false);

    sQBKTarget target;
    if (!key.empty()) target = m_Targets.Record(key);
    int32_t type = PROBE_TYPE_NONE;
    {
        std::lock_guard recordLock(m_csRecord);
        m_CurrentProbe.nProbeType = PROBE_TYPE_NONE;
        if (!key.empty()) {
            m_CurrentProbe.nProbeType = target.mProbeType;
            m_CurrentProbe.nListIndex = 0;
        }
        FillProbe(target);
        type = m_CurrentProbe.nProbeType;
        TellQueueTheProbe();
    }
    if (type == PROBE_TYPE_TRACKER_SCANNER) StartScanner();
    if (!key.empty()) AdviseTargetSinks(key);
    std::lock_guard recordLock(m_csRecord);
    if (m_CurrentProbe.bScannerPresent) SpeakerSound(kQBKSoundProbeIdentified, 0);
    m_CurrentProbe.dwStatusFlags = UpdateProbeStatusFlags(m_CurrentProbe, m_qwForcedProbeId);
    LogWarn("Probe status = 0x%lx", m_CurrentProbe.dwStatusFlags);
}

void cVentrelTrackerMoverQBK::TellQueueTheProbe()
{
    const cMoverScanner* settings = ScanningSettings().GetMoverScanner();
    m_Queue.SetPushProbe({.nProbeType = m_CurrentProbe.nProbeType,
                          .bScannerAttached = ScannerDriver() != nullptr,
                          .bMoverScannerSettings = settings != nullptr,
                          .lLoggingLevel = settings != nullptr ? settings->lLoggingLevel : 0});
}

void cVentrelTrackerMoverQBK::FillProbe(const sQBKTarget& target)
{
    sCurrentProbe& probe = m_CurrentProbe;
    const std::string name = platform::Utf16ToUtf8(target.mName);
    switch (probe.nProbeType) {
        case PROBE_TYPE_TRACKER_0:
            probe.qwProbeId = kQBKReflectorProbeId;
            probe.strProbeName = name;
            probe.fDiameter = static_cast<float>(2 * target.mReflectorValue2);
            probe.bScannerPresent = true;
            break;
        case PROBE_TYPE_TRACKER_1:
        case PROBE_TYPE_TRACKER_3:
            probe.qwProbeId = QBKProbeNumber(target.mProbeNumberText);
            probe.strProbeName = name + " - ";
            if (target.mTipIdentifier.empty()) {
                probe.strProbeName += GlobalTransEngine().GetString(kQBKTextNoTip);
            } else {
                probe.strProbeName += platform::Utf16ToUtf8(target.mTipName);
                probe.fDiameter = static_cast<float>(target.mTipDiameter);
                probe.fSecondValue = static_cast<float>(target.mTipValue2);
            }
            probe.bScannerPresent = true;
            break;
        case PROBE_TYPE_TRACKER_SCANNER:
            // ChangeProbe then starts the scanner, with the record lock released.
            probe.qwProbeId = QBKProbeNumber(target.mProbeNumberText);
            probe.strProbeName = name;
            break;
        default:
            SpeakerSound(kQBKSoundNoProbe, 0);
            break;
    }
}

void cVentrelTrackerMoverQBK::AdviseTargetSinks(const std::u16string& key)
{
    cComPtr<qbk::ITracker> tracker = Tracker();
    if (!tracker) throw sQBKComError{qbk::E_Pointer, "Tracker"};
    const auto targets = GetInterface<qbk::ITargetCollection>(
        [&](qbk::IUnknown** o) { return tracker->get_TargetCollection(o); }, qbk::IID_TargetCollection,
        "TargetCollection");
    for (int32_t index = 0;; ++index) {
        int32_t count = 0;
        CheckCall(targets->get_Count(&count), "Targets.Count");
        if (index >= count) return;
        cComPtr<qbk::IUnknown> item;
        CheckCall(targets->get_Item(index, item.Put()), "Targets.Item");
        const auto target = AsInterface<qbk::ITarget>(item.Get(), qbk::IID_Target, "Target");
        std::u16string guid;
        CheckCall(target->get_Guid(&guid), "Target.Guid");
        if (guid != key) continue;

        // A reflector answers none of these and has neither tips nor faces.
        cComPtr<qbk::IUnknown> tips;
        cComPtr<qbk::IUnknown> faces;
        for (const qbk::Guid& iid :
             {qbk::IID_ProbeSecondKind, qbk::IID_ProbeFirstKind, qbk::IID_ScannerTarget}) {
            cComPtr<qbk::IProbeTarget> probe;
            const qbk::HResult hr = item->QueryInterface(iid, reinterpret_cast<void**>(probe.Put()));
            if (hr == qbk::E_NoInterface) continue;
            CheckCall(hr, "ProbeTarget");
            CheckCall(probe->get_TipCollection(tips.Put()), "TipCollection");
            CheckCall(probe->get_FaceCollection(faces.Put()), "FaceCollection");
            break;
        }
        if (tips && !m_Sinks[QBK_SINK_TIP_COLLECTION].Advise(tips.Get(), qbk::DIID_TipCollectionEvents))
            RaiseError("COMQBK_TipCollection.Advise failed");
        if (faces) {
            if (!m_Sinks[QBK_SINK_PROBE_FACE_COLLECTION].Advise(faces.Get(),
                                                                qbk::DIID_ProbeFaceCollectionEvents))
                RaiseError("COMQBK_ProbeFaceCollection.Advise failed");
            const auto collection =
                AsInterface<qbk::ISelectedElement>(faces.Get(), qbk::IID_FaceCollection, "FaceCollection");
            cComPtr<qbk::IUnknown> face;
            CheckCall(collection->get_Selected(face.Put()), "Faces.Selected");
            UpdateSelectedProbeFace(face.Get());
        }
        return;
    }
}

void cVentrelTrackerMoverQBK::PostProbeChangeNotice(const std::string& text)
{
    std::lock_guard lock(m_csNotices);
    m_ProbeChangeNotices.push_back(text);
}

void cVentrelTrackerMoverQBK::ShowProbeChangeNotices()
{
    std::vector<std::string> notices;
    {
        std::lock_guard lock(m_csNotices);
        notices.swap(m_ProbeChangeNotices);
    }
    // Notify returns at once: the main loop goes on while the operator reads.
    if (m_context.pMessageBox == nullptr) return;
    for (const std::string& text : notices)
        m_context.pMessageBox->Notify(text, kQBKProbeChangeCaption, kQBKProbeChangeBoxFlags);
}

ResultCode cVentrelTrackerMoverQBK::GetAvailableProbesA(uint32_t& count, std::vector<sProbeInfoA>& probes)
{
    LogInfo("%s...", "cVentrelTrackerMoverQBK::GetAvailableProbesA");
    if (CurrentProbeCopy().nProbeType != PROBE_TYPE_TRACKER_SCANNER) return ORX_ERROR_NOT_SUPPORTED_BY_PROBE;
    return CPCMM::GetAvailableProbesA(count, probes);
}

ResultCode cVentrelTrackerMoverQBK::GetAvailableProbesW(uint32_t& count, std::vector<sProbeInfo>& probes)
{
    LogInfo("%s...", "cVentrelTrackerMoverQBK::GetAvailableProbesW");
    if (CurrentProbeCopy().nProbeType != PROBE_TYPE_TRACKER_SCANNER) return ORX_ERROR_NOT_SUPPORTED_BY_PROBE;
    return CPCMM::GetAvailableProbesW(count, probes);
}

ResultCode cVentrelTrackerMoverQBK::GetAxesResetStatus(std::array<uint32_t, 8>& states)
{
    // A tracker has no axes to reset.
    states.fill(0);
    return 0;
}

ResultCode cVentrelTrackerMoverQBK::SpeakerSound(uint32_t, uint32_t)
{
    // Every sound of the tracker is the one default sound file.
    const bool played = PlaySoundFile(m_context.settings.Copy(&CKeltSettings::m_Sounds).sDefault,
                                      m_context.settings.Copy(&CKeltSettings::m_Directories).sSoundFiles);
    return played ? ResultCode{0} : ResultCode{ORX_ERROR_FILE_ACCESS};
}
