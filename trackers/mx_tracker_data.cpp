// cVentrelTrackerMoverMX: the data cycle, the position of one measurement record
// and the following of the tracker's measurement profile into the current probe.
#include <cstring>

#include "foundation/operator/error_box.h"
#include "foundation/translation/trans_engine.h"
#include "movers/kinetra_kinematics.h"
#include "scanners/scanner.h"
#include "trackers/mx_record_fields.h"
#include "trackers/mx_tracker_errors.h"
#include "trackers/mx_tracker_lists.h"
#include "trackers/mx_tracker_mover.h"

namespace {

// A valid tracker measurement reaches the clients as a taken point.
constexpr uint32_t kTakenPointFlags = 0x210000;
// The text of a tracker server that cannot be reached, also when it left.
constexpr uint32_t kTextLinkDropped = 10164;
constexpr uint32_t kSoundIdentified = 7;
constexpr uint32_t kSoundNoProbe = 8;
// The probe id given when profile 5 or 6 reports tip adapter id 0.
constexpr uint64_t kMastWithoutTipId = 1;
constexpr uint64_t kScanningProbeId = 2;

// The orientation of records without a quaternion, such as kinds 2, 3 and 7.
const std::array<double, 9> kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

}  // namespace

// Runs one cycle under the record lock: follow a profile change, take at most one queued record,
// turn it into the live position, then refresh probe and mover data. An error raised in the body
// ends it and becomes the last error text, but the status is still finished and the live state
// still published, so clients also see a failed cycle.
bool cVentrelTrackerMoverMX::GetData(sMachineState* state)
{
    constexpr const char* kMethod = "cVentrelTrackerMoverMX::GetData";
    bool ok = false;
    {
        std::lock_guard recordLock(m_csRecord);
        ok = KELT_STORING_ERROR(kMethod, ok, [&]() -> bool {
            // A link the tracker server dropped ends the data, so that the main
            // loop connects the tracker again.
            if (!cMXAPI::IsConnected()) {
                const ResultCode code = GetLastErrorCode();
                RaiseError("%s (0x%lX, %s)", GlobalTransEngine().GetString(kTextLinkDropped), code,
                           ::GetErrorText(code));
            }
            // Before the ready step no measurement is taken, yet the probe and mover data below
            // are still refreshed.
            if (GetStep() == MX_STEP_READY) {
                uint8_t changed = 0;
                // Done before the record is taken, so that the record is handled with the new
                // probe. The result can be ignored: a failed change has reset the probe and kept
                // its message for the end of the cycle.
                ManageProbeChange(changed);
                DequeueMeasurement();
                auto* scanner = dynamic_cast<CScanner*>(m_pScanner.get());
                // A scanner holding more than one frame keeps the loop going even when no new
                // record came.
                if (m_bNewRecord || (scanner != nullptr && scanner->GetNbScannerFrames() > 1)) {
                    const int32_t type = m_CurrentProbe.nProbeType;
                    uint32_t& flags = m_pLive->Position.dwPositionFlags;
                    if (type == PROBE_TYPE_QZ_SCANNER || type == PROBE_TYPE_BRX_SCANNER) {
                        LoopScanner();
                    } else {
                        if (const ResultCode code = LoopMeasurement(); code != 0)
                            RaiseError("LoopMeasurement -> 0x%lx (%s)", code, ::GetErrorText(code));
                        // LoopMeasurement judges validity by record kind alone; here the probe has
                        // its say. A valid kind 5 record still loses its valid flag unless the
                        // probe is one of these three types.
                        if (type != PROBE_TYPE_CONTACT && type != PROBE_TYPE_TRACKER_1 &&
                            type != PROBE_TYPE_TRACKER_3)
                            flags &= ~kPositionValid;
                    }
                    if (!m_CurrentProbe.bScannerPresent) flags &= ~kPositionValid;
                } else if (m_context.pNewDataFlag != nullptr) {
                    // Nothing new this cycle, so the position left from an earlier one is not
                    // announced again.
                    m_context.pNewDataFlag->store(false);
                }
            }
            if (!GetProbeData()) RaiseError("Can't get probe data");
            if (!GetMoverData()) RaiseError("Can't get mover data");
            m_bCommunicationOK = true;
            m_bDataReceived = true;
            // Clearing the text also re-arms logging: an error is logged only when it differs from
            // the stored text, so the same failure after a good cycle is logged again.
            SetLastErrorText({});
            ++m_dwConnectionCount;
            m_RateMeter.Update();
            return true;
        });
        {
            // Taken while the record lock is held; code that needs both locks must keep this
            // order.
            std::lock_guard snapshotLock(m_csSnapshot);
            m_StatusProbe = m_CurrentProbe;
        }
        FinishStatus(ok);
        if (ok) {
            bool show = false;
            std::string text;
            uint32_t icon = 0;
            if (GetStatusText(show, text, icon) == 0 && show) {
                m_pLive->ArmInfo.dwDataStatus = 2;
                WriteStatusText(text);
            }
        }
        // Copied after the status text is written, so that the caller's state includes it.
        if (state != nullptr) *state = *m_pLive;
        CopyLiveToSnapshot();
    }
    // A probe-change failure is shown only now, with no lock of the mover held,
    // and the box does not wait for the operator.
    if (m_PendingBox) {
        ui::cErrorBox(m_context.pMessageBox).ShowRaised(*m_PendingBox);
        m_PendingBox.reset();
    }
    return ok;
}

// Returns 0 for an empty queue too; m_bNewRecord tells whether a record was taken.
ResultCode cVentrelTrackerMoverMX::DequeueMeasurement()
{
    m_bNewRecord = PopMeasurement(m_CurrentRecord) == 0;
    return 0;
}

// Rebuilds the live state from the current record, starting from a reset state and the identity
// orientation. A kind 5 record gives position, rotation matrix and the valid and taken-point
// flags; kind 11 gives position and rotation but no valid flag; kind 1 has no pose.
ResultCode cVentrelTrackerMoverMX::LoopMeasurement()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cVentrelTrackerMoverMX::LoopMeasurement", result, [&]() -> ResultCode {
        m_pLive->Reset();
        sPositionRecord& position = m_pLive->Position;
        std::copy(kIdentity.begin(), kIdentity.end(), std::begin(position.dProbeOrientation));
        SignalNewData();
        if (const std::optional<sMXRecordPose> pose = MXRecordPose(m_CurrentRecord)) {
            std::copy(pose->position.begin(), pose->position.end(), std::begin(position.dProbePosition));
            if (pose->quaternion) {
                const std::array<double, 9> m = MXQuaternionMatrix(*pose->quaternion);
                std::copy(m.begin(), m.end(), std::begin(position.dProbeOrientation));
            }
            if (pose->bValid) position.dwPositionFlags |= kPositionValid;
        } else if (m_context.pNewDataFlag != nullptr) {
            // Takes back the signal given above, since a record without a pose brings no position.
            m_context.pNewDataFlag->store(false);
        }
        position.dwAcquisitionWord = 1;
        // Must come after the valid flag is set from the pose, as it depends on it.
        if ((position.dwPositionFlags & kPositionValid) != 0) position.dwPositionFlags |= kTakenPointFlags;
        return 0;
    });
}

// Compares the link's change counter with the last one handled, so that a change is noticed even
// when the profile number ends up the same. True also when nothing changed; only probeChanged
// tells the two apart.
bool cVentrelTrackerMoverMX::ManageProbeChange(uint8_t& probeChanged)
{
    constexpr const char* kMethod = "cVentrelTrackerMoverMX::ManageProbeChange";
    probeChanged = 0;
    const int32_t counter = GetProfileChangeCounter();
    if (counter == m_lProfileChangeCount) return true;
    const int32_t profile = GetCurrentProfile();
    LogWarn("Profile changed %ld!", static_cast<long>(profile));
    // Stored before the work that can fail, so a failed change is tried once and not repeated
    // every cycle.
    m_lProfileChangeCount = counter;
    // State of the former probe goes first: SelectProfileProbe fills in only the fields its
    // profile knows and relies on the others being reset.
    m_CurrentProbe.Reset();
    m_MovementSpeed.Clear();
    m_Idle.Clear();
    probeChanged = 1;
    CloseScanner();

    // A failure is shown once the data cycle released the record lock.
    class cDeferredBox : public IGuardShow {
    public:
        // Bound to the mover's m_PendingBox, so the text outlives this local box and GetData can
        // show it after unlocking.
        explicit cDeferredBox(std::optional<std::string>& pending) : m_pending(pending) {}
        void ShowRaised(const std::string& text) override { m_pending = text; }
        void ShowUnknown() override { m_pending = GlobalTransEngine().GetString(10003); }

    private:
        std::optional<std::string>& m_pending;
    } box(m_PendingBox);
    bool ok = false;
    KELT_GUARDED(kMethod, ok, sGuardPolicy{.show = &box}, [&] {
        SelectProfileProbe(profile);
        if (m_CurrentProbe.bScannerPresent) SpeakerSound(kSoundIdentified, 0);
        // Needs the type and id that SelectProfileProbe has just filled in.
        m_CurrentProbe.dwStatusFlags = UpdateProbeStatusFlags(m_CurrentProbe, m_qwForcedProbeId);
        LogWarn("Probe status = 0x%lx", static_cast<unsigned long>(m_CurrentProbe.dwStatusFlags));
        ok = true;
    });
    // A failed change leaves no probe: positions stay invalid until the next change.
    if (!ok) m_CurrentProbe.Reset();
    return ok;
}

// Fills the reset current probe for a profile: 1 and 2 use the current reflector, 3 to 6 the
// current tip adapter, 7 the scanner, and others leave no probe. An id missing from the lists is
// no error; the probe counts as present without name or diameter. Failures in profile 7 are raised
// to ManageProbeChange, which resets the probe.
void cVentrelTrackerMoverMX::SelectProfileProbe(int32_t profile)
{
    sCurrentProbe& probe = m_CurrentProbe;
    // Call with m_csKinetra held. Raises when there is no model; the cast relies on m_pKinetra
    // being a cKinetraKinematics.
    const auto model = [&]() -> kinematics::cKinetra& {
        KELT_RAISE_UNLESS(m_pKinetra != nullptr);
        return static_cast<cKinetraKinematics&>(*m_pKinetra).Model();
    };
    const auto modelCall = [](ResultCode code, const char* call) {
        if (code != 0) RaiseError("m_pKinetra->%s -> 0x%lx (%s)", call, code, ::GetErrorText(code));
    };
    switch (profile) {
        case 1:
        case 2: {
            const int32_t id = GetCurrentReflectorId();
            // Widened with its sign, so id -1 becomes the largest 64-bit value.
            probe.qwProbeId = static_cast<uint64_t>(static_cast<int64_t>(id));
            probe.nProbeType = PROBE_TYPE_CONTACT;
            if (const auto reflector = FindReflector(GetReflectors(), id)) {
                probe.strProbeName = reflector->sName;
                probe.fDiameter = static_cast<float>(ReflectorDiameter(reflector->lType));
            }
            probe.bScannerPresent = true;
            break;
        }
        case 3:
        case 4: {
            const int32_t id = GetCurrentTipAdapter()[0];
            probe.qwProbeId = static_cast<uint64_t>(static_cast<int64_t>(id));
            probe.nProbeType = PROBE_TYPE_CONTACT;
            if (const auto tip = FindTipAdapter(GetTipAdapters(), id)) {
                probe.strProbeName = tip->sName;
                probe.fDiameter = static_cast<float>(tip->dMeasure1);
                probe.fQualificationValue = static_cast<float>(tip->dMeasure2);
            }
            probe.bScannerPresent = true;
            break;
        }
        case 5:
        case 6: {
            const int32_t id = GetCurrentTipAdapter()[0];
            probe.nProbeType = PROBE_TYPE_CONTACT;
            if (id == 0) {
                probe.qwProbeId = kMastWithoutTipId;
                probe.strProbeName = "K-Mast with no tip";
            } else {
                probe.qwProbeId = static_cast<uint64_t>(static_cast<int64_t>(id));
                // Only the name is taken from the tip; unlike profiles 3 and 4, diameter and
                // qualification value stay as reset.
                if (const auto tip = FindTipAdapter(GetTipAdapters(), id)) probe.strProbeName = tip->sName;
            }
            probe.bScannerPresent = true;
            break;
        }
        case 7: {
            // This type sends GetData to LoopScanner instead of LoopMeasurement.
            probe.nProbeType = PROBE_TYPE_BRX_SCANNER;
            probe.qwProbeId = kScanningProbeId;
            {
                // The inner block releases the model lock before ScanningInit runs.
                std::lock_guard modelLock(m_csKinetra);
                modelCall(model().SelectProbeUsingID(kScanningProbeId), "SelectProbeUsingID");
                modelCall(model().InitProbeModel(), "InitProbeModel");
            }
            if (const ResultCode code = ScanningInit(); code != 0)
                RaiseError("Scanning_Init -> 0x%lx (%s)", code, ::GetErrorText(code));
            probe.strProbeName = "BRX 33";
            probe.bScannerPresent = true;
            break;
        }
        default: {
            probe.nProbeType = PROBE_TYPE_NONE;
            std::lock_guard modelLock(m_csKinetra);
            // Having no model is accepted here and a failed call is only logged, because the
            // outcome is no probe either way. bScannerPresent is not set, unlike in the other
            // cases.
            if (m_pKinetra != nullptr) {
                if (const ResultCode code = model().SelectProbeUsingID(0); code != 0)
                    LogError("m_pKinetra->SelectProbeUsingID -> 0x%lx (%s)", code, ::GetErrorText(code));
            }
            SpeakerSound(kSoundNoProbe, 0);
            break;
        }
    }
}
