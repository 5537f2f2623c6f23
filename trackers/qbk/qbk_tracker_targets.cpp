// cVentrelTrackerMoverQBK: the tracker's targets, the selected target, its face
// and tip, and what clients read of them.
#include <cstring>

#include "foundation/log/log.h"
#include "foundation/translation/trans_engine.h"
#include "movers/kinetra_kinematics.h"
#include "platform/text.h"
#include "trackers/qbk/com_calls.h"
#include "trackers/qbk/qbk_target_reader.h"
#include "trackers/qbk/qbk_target_texts.h"
#include "trackers/qbk/qbk_tracker_mover.h"

namespace {

constexpr uint32_t kQBKTextTargetName = 30118;
constexpr uint32_t kQBKTextFaceNumber = 30119;

// Goes through the common target interface, so it serves a target of whatever kind. A failing call
// raises, so callers run it inside a guarded body.
std::u16string QBKTargetGuid(qbk::IUnknown* target)
{
    const auto common = AsInterface<qbk::ITarget>(target, qbk::IID_Target, "Target");
    std::u16string guid;
    CheckCall(common->get_Guid(&guid), "Target.Guid");
    return guid;
}

}  // namespace

// Turns an exception from ReadQBKTarget into a result code. After a failure the record's content
// is not to be relied on; UpdateTargetCollection drops it.
ResultCode cVentrelTrackerMoverQBK::UpdateTarget(qbk::IUnknown* target, sQBKTarget& record)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cVentrelTrackerMoverQBK::UpdateTarget", result, [&]() -> ResultCode {
        ReadQBKTarget(target, record);
        return 0;
    });
}

// Reads each target of the collection into the map that m_Targets hands out. One unreadable target
// raises and ends the whole update; it is not skipped.
ResultCode cVentrelTrackerMoverQBK::UpdateTargetCollection(qbk::IUnknown* collection)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cVentrelTrackerMoverQBK::UpdateTargetCollection", result, [&]() -> ResultCode {
        const auto targets =
            AsInterface<qbk::ITargetCollection>(collection, qbk::IID_TargetCollection, "TargetCollection");
        m_Targets.Rebuild([&](QBKTargetMap& map) {
            // The count is read again before each target: the collection may change meanwhile.
            for (int32_t index = 0;; ++index) {
                // If the collection shrinks from 5 to 3 targets while index 2 is being read, the
                // next round sees 3 >= 3 and stops, instead of asking for an item that is gone.
                int32_t count = 0;
                CheckCall(targets->get_Count(&count), "Targets.Count");
                if (index >= count) break;
                cComPtr<qbk::IUnknown> item;
                CheckCall(targets->get_Item(index, item.Put()), "Targets.Item");
                sQBKTarget fresh;
                if (const ResultCode code = UpdateTarget(item.Get(), fresh); code != 0)
                    RaiseErrorCode(result, code, "UpdateTarget -> 0x%lx (%s)", code, ::GetErrorText(code));
                // Keyed by identifier: if two items carry the same one, the later item replaces
                // the earlier.
                map[fresh.mIdentifier] = fresh;
            }
        });
        return 0;
    });
}

// A null target is valid and means that nothing is selected. The target list itself is not read
// again here, unlike in the face and tip updates.
ResultCode cVentrelTrackerMoverQBK::UpdateSelectedTarget(qbk::IUnknown* target)
{
    constexpr const char* kMethod = "cVentrelTrackerMoverQBK::UpdateSelectedTarget";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        std::u16string guid;
        if (target) {
            guid = QBKTargetGuid(target);
            LogInfo("%s - GUID=%s", kMethod, guid);
        } else {
            LogInfo("%s - no target", kMethod);
        }
        const bool scannerCurrent = CurrentProbeCopy().nProbeType == PROBE_TYPE_TRACKER_SCANNER;
        // The pointer keeps "no target" (null) apart from a target whose GUID happens to be empty.
        m_Targets.Select(target ? &guid : nullptr, scannerCurrent);
        return 0;
    });
}

ResultCode cVentrelTrackerMoverQBK::UpdateSelectedProbeFace(qbk::IUnknown* face)
{
    constexpr const char* kMethod = "cVentrelTrackerMoverQBK::UpdateSelectedProbeFace";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        LogTrace("%s...", kMethod);
        // The targets are refreshed for every probe type, and before the face is looked at. If
        // this raises, the face change is not applied.
        RefreshTargets();
        // Stands before the null test on purpose of order: a null face is accepted while another
        // probe type is current and is an error only for the tracker scanner.
        if (CurrentProbeCopy().nProbeType != PROBE_TYPE_TRACKER_SCANNER) return 0;
        RaiseIfFailed(face == nullptr, "probeface != NULL");
        const auto faceIf = AsInterface<qbk::IFace>(face, qbk::IID_Face, "Face");
        const auto identification = GetInterface<qbk::IIdentification>(
            [&](qbk::IUnknown** o) { return faceIf->get_Identification(o); }, qbk::IID_Identification,
            "Face.Id");
        int32_t faceId = 0;
        CheckCall(identification->get_Identifier(&faceId), "Face.Id");
        // The code is passed on, not raised again, because FaceChanged has a guard of its own.
        const ResultCode changed = FaceChanged(faceId);
        LogTrace("%s OK", kMethod);
        return changed;
    });
}

// The tip argument is not used; the news is taken from the refreshed target list. ForgetApplied
// comes after the refresh, so a failed refresh leaves the applied state as it was.
ResultCode cVentrelTrackerMoverQBK::UpdateSelectedTip(qbk::IUnknown*)
{
    constexpr const char* kMethod = "cVentrelTrackerMoverQBK::UpdateSelectedTip";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        LogTrace("%s...", kMethod);
        RefreshTargets();
        m_Targets.ForgetApplied();
        LogTrace("%s OK", kMethod);
        return 0;
    });
}

// Reports failures by throwing, not by a code, so it has to be called from inside a guarded body,
// as the face and tip updates do.
void cVentrelTrackerMoverQBK::RefreshTargets()
{
    cComPtr<qbk::ITracker> tracker = Tracker();
    if (!tracker) throw sQBKComError{qbk::E_Pointer, "m_pTracker"};
    cComPtr<qbk::IUnknown> collection;
    CheckCall(tracker->get_TargetCollection(collection.Put()), "TargetCollection");
    if (const ResultCode code = UpdateTargetCollection(collection.Get()); code != 0)
        RaiseError("UpdateTargetCollection -> 0x%lx (%s)", code, ::GetErrorText(code));
}

// Makes the given face the model's current probe and copies its data into m_CurrentProbe. It is
// used when the tracker reports a new face and again by SetNewSpecs after a reload.
ResultCode cVentrelTrackerMoverQBK::FaceChanged(int32_t faceId)
{
    constexpr const char* kMethod = "cVentrelTrackerMoverQBK::FaceChanged";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        LogTrace("%s...", kMethod);
        // The current probe belongs to the record lock, which comes before the model lock.
        std::lock_guard recordLock(m_csRecord);
        std::lock_guard modelLock(m_csKinetra);
        sCurrentProbe& probe = m_CurrentProbe;
        // Stored before the checks, so the face number is known even if the rest fails or another
        // probe type is current. SetNewSpecs reads it later to select the face again.
        probe.nLastWord = faceId;
        if (probe.nProbeType != PROBE_TYPE_TRACKER_SCANNER) return 0;
        // The flag is false after a failed load, when the pointer alone would still look usable.
        if (m_pKinetra == nullptr || !m_bKinetraLoaded)
            RaiseErrorCode(result, ORX_ERROR_NOT_INITIALIZED, "System model is not initialized");
        LogInfo("Face changed %ld", faceId);
        kinematics::cKinetra& model = static_cast<cKinetraKinematics&>(*m_pKinetra).Model();
        const auto check = [&](ResultCode code, const char* call) {
            if (code != 0)
                RaiseErrorCode(result, code, "m_pKinetra->%s -> 0x%lx (%s)", call, code,
                               ::GetErrorText(code));
        };
        // The widening keeps the sign: 5 stays 5, while -1 becomes 0xFFFFFFFFFFFFFFFF and not
        // 0x00000000FFFFFFFF.
        check(model.SelectProbeUsingID(static_cast<uint64_t>(static_cast<int64_t>(faceId))),
              "SelectProbeUsingID");
        // Order matters: select the probe, build its model, then read from it. Reading earlier
        // would not describe the new face.
        check(model.InitProbeModel(), "InitProbeModel");
        sProbeComponentPropertiesBytes properties;
        check(m_pKinetra->GetProbeComponentProperties(-1, properties), "GetComponentProperties");
        kinematics::sProbeData data;
        check(model.GetProbeData(-1, data), "GetProbeData");
        // Tested before the copy: up to here only nLastWord has changed in the record, so invalid
        // data does not overwrite the previous probe's block.
        RaiseIfFailed(data.ProbeCommonData.bValid == 0, "ProbeData.ProbeCommonData.bValid != FALSE");
        // The block is copied byte for byte, so a library structure of another size has to stop
        // the build.
        static_assert(sizeof(data) == kProbeDataBlockSize);
        std::memcpy(probe.ProbeData.bytes.data(), &data, sizeof(data));
        // Name() reads the block just copied, so this line has to follow the memcpy.
        probe.strProbeName = probe.ProbeData.Name();
        probe.fQualificationValue = properties.QualificationValue();
        check(model.GetProbeIndex(probe.nListIndex), "GetProbeIndex");
        LogTrace("%s OK", kMethod);
        return 0;
    });
}

bool cVentrelTrackerMoverQBK::GetProbeData()
{
    // The base class goes first; if it fails, the tracker text is left alone and the failure is
    // passed on.
    if (!CPCMM::GetProbeData()) return false;
    std::lock_guard recordLock(m_csRecord);
    m_Targets.CopySelectedForm(m_pLive->PrivProbeInfo.szTrackerText);
    return true;
}

ResultCode cVentrelTrackerMoverQBK::GetTargetStatus(std::string& text)
{
    // Held by value, so the text is built from one consistent record even if the targets are
    // rebuilt meanwhile.
    const sQBKTarget target = m_Targets.SelectedRecord();
    const cTransEngine& trans = GlobalTransEngine();
    text =
        QBKTargetStatusText(target, trans.GetString(kQBKTextTargetName), trans.GetString(kQBKTextFaceNumber));
    return 0;
}
