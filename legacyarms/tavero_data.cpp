/*
 * Runs the measuring cycle of the arm: reads encoder counts, turns them into angles, places the
 * flange and the probe tip, follows probe changes and publishes the finished state. GetData calls
 * the steps in a fixed order, and they hand their results on through members: the readings in
 * m_Current, the angles in m_Angles, the frames in m_A, m_B and m_C, and the flags gathered in
 * m_dwFlags. Moving a step would make it work on values of the cycle before. Probe changes come
 * after the reading, so a new probe type governs the reading of the next cycle.
 */
#include <cstring>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/translation/trans_engine.h"
#include "legacyarms/tavero.h"
#include "legacyarms/tavero_keyword_lines.h"
#include "legacyarms/tavero_values.h"
#include "platform/format.h"
#include "platform/wire_system_time.h"

namespace {

constexpr uint32_t kTextConnectedState = 10080;
constexpr uint32_t kFlagValid = 0x1;
constexpr uint32_t kFlagTouchPoint = 0x2;
constexpr uint32_t kFlagOverLimit = 0x800;
constexpr uint32_t kFlagButtonEvent = 0x200000;
// The button event bit and the valid bit together, so setting or clearing this value touches both.
constexpr uint32_t kFlagLatchEvent = 0x200001;
constexpr int32_t kOldTypeTube = 2;
constexpr int32_t kOldTypeTouchTrigger = 2048;
constexpr uint32_t kFailPauseMs = 500;
constexpr uint32_t kOverLimitPauseMs = 100;

// A latch event's flag and tone, by direction status and movement sign.
struct sLatchTone {
    uint32_t dwFlag;
    uint32_t dwFrequency;
};
// The index is 0 or 2 by direction status, plus 1 unless the sign is positive; a sign of 0 counts
// as negative. Status true with sign 1 gives index 0, for the first latch flag 0x8 at 300; status
// false with sign -1 gives index 3, flag 0x40 at 900.
sLatchTone LatchTone(bool secondLatch, bool directionStatus, int sign)
{
    static constexpr sLatchTone first[4] = {{0x8, 300}, {0x20, 700}, {0x10, 500}, {0x40, 900}};
    static constexpr sLatchTone second[4] = {{0x80, 400}, {0x200, 800}, {0x100, 600}, {0x400, 1000}};
    const int index = (directionStatus ? 0 : 2) + (sign > 0 ? 0 : 1);
    return secondLatch ? second[index] : first[index];
}

// Copying the bytes lets a value be placed at an offset that is not aligned for its type.
template <class T>
void PutAt(uint8_t* bytes, std::size_t offset, T value)
{
    std::memcpy(bytes + offset, &value, sizeof value);
}

// The second point (the flange) and the probe tip, each a 3 x 3 orientation then XYZ.
void PlaceProbeFrames(sPositionRecord& position, const ZydeFrame& secondPoint, const ZydeFrame& tip)
{
    std::memcpy(position.dProbeOrientation, tip.data(), 9 * sizeof(double));
    std::memcpy(position.dProbePosition, tip.data() + 9, 3 * sizeof(double));
    std::memcpy(position.stCurrentPose.dMatrix, secondPoint.data(), 9 * sizeof(double));
    std::memcpy(position.stCurrentPose.dPosition, secondPoint.data() + 9, 3 * sizeof(double));
}

}  // namespace

bool CTavero::FailRead()
{
    m_pArm->AllClear(0);
    return false;
}

bool CTavero::GetData(sMachineState* state)
{
    TakeCalibrationAnswer();
    // The locks are taken in the order arm, record, data, model. UpdateRemoteMousePosition also
    // takes arm before record; a thread using the reverse order could deadlock with this one.
    std::unique_lock armLock(m_csArm);
    std::unique_lock recordLock(m_csRecord);
    std::unique_lock dataLock(m_csData);
    std::unique_lock modelLock(m_csKinetra);
    if (m_pArm == nullptr) return false;
    const cGuardSite site("CTavero::GetData", __LINE__);
    try {
        // The steps write straight into the live state. The caller's copy and the snapshot are
        // made only after the last step.
        sMachineState& live = *m_pLive;
        live.ArmInfo.dwEncoderBoardCount = m_dwAxes;
        m_dwFlags = 0;
        live.Position.dwAcquisitionWord = 1;
        m_nButton1Event = 0;
        m_nButton2Event = 0;
        live.ArmInfo.dwComponentIdCount = m_dwAxes;
        // The ids begin in slot 1: axis 0 puts the value 1 into element 1.
        for (uint32_t axis = 0; axis < m_dwAxes; ++axis) live.ArmInfo.qwComponentIds[1 + axis] = axis + 1;

        // The probe id is asked for once in a hundred cycles, and not at all while an id is
        // forced.
        if (m_nCycle % 100 == 0 && m_qwForcedProbeId == 0) {
            m_pArm->AllClear(0);
            m_pArm->UpdateProbeID();
            if (m_nOneWire != 0 && !m_bOneWirePolling && m_pArm->GetOneWireProbeID()) {
                m_strProbeIdText = FormatOneWireId(m_pArm->m_btOneWireId);
                live.ProbeInfo.qwProbeId = ParseHexProbeId(m_strProbeIdText);
            }
        }
        ++m_nCycle;
        // Neither a probe number nor a one-wire id means that no probe is there; type 0 makes the
        // read below take the general path.
        if (m_qwForcedProbeId == 0 && m_pArm->m_nProbeNumber == 0 &&
            !(m_nOneWire != 0 && live.ProbeInfo.qwProbeId != 0))
            m_nOldProbeType = 0;

        // After a failed read the arm is cleared while still locked. Then the locks are released
        // in reverse order before the pause, so that other threads are not held up for 500 ms.
        if (!ReadByProbeType()) {
            FailRead();
            modelLock.unlock();
            dataLock.unlock();
            recordLock.unlock();
            armLock.unlock();
            m_context.clock.Sleep(kFailPauseMs);
            return false;
        }
        ConvertAndPlace();
        MakeProbeReference();
        SolveWithProbeModel();
        WriteWide(live.ArmInfo.wszSerialNumber, 39, m_strSerialNumber);
        live.ArmInfo.nMoverType = m_eMoverType;
        live.ArmInfo.dwDataStatus = 1;
        ManageProbeId();
        FinishProbeInformation();
        FillArmInformation();
        SignalLatchEvents();
        // This must follow SignalLatchEvents, which sets these bits: an event beyond the limits
        // must not pass as a valid point.
        if ((m_dwFlags & kFlagOverLimit) != 0) m_dwFlags &= ~kFlagLatchEvent;
        // FinishProbeInformation stored an earlier state of the flags; the latch and limit bits
        // changed since then, so they are stored again.
        live.Position.dwPositionFlags = m_dwFlags;
        FinishStatus();
    } catch (const cRaisedError& e) {
        // Nothing of a failed cycle reaches the caller or the snapshot.
        LogCaughtError(site, e.what());
        return false;
    }
    if (state != nullptr) *state = *m_pLive;
    m_RateMeter.Update();
    CopyLiveToSnapshot();
    return true;
}

// Fills m_Current in one of three ways, by the type of the mounted probe: tube, touch trigger or
// any other. False makes GetData drop the cycle. ChangeProbe sets m_bRearm, so the first read
// after a change prepares the arm for the new type before anything else.
bool CTavero::ReadByProbeType()
{
    if (m_nOldProbeType == kOldTypeTube) {
        if (m_bRearm) {
            m_pArm->AllClear(0);
            m_bRearm = false;
        }
        m_dwFlags = 0;
        // When both latches came at once, ReadTubeProbeLatches kept the second in m_Saved; it is
        // used up here as a cycle of its own.
        if (m_bSavedLatchPending) {
            // The second latch of the last cycle, without asking the arm.
            m_Current = m_Saved;
            m_dwFlags |= kFlagButtonEvent;
            m_nButton2Event = 1;
            m_nProbeSelector = 2;
            m_bSavedLatchPending = false;
            return true;
        }
        bool armed = false;
        // Up to ten tries, ending at the first that gives anything but 0; if none does, the read
        // has failed.
        for (int attempt = 0; attempt < 10 && !armed; ++attempt)
            armed = m_pArm->SoundAndEnableToggleRecord(0, 0, 560) != 0;
        if (!armed) return false;
        if ((m_pArm->m_btFlags & (kVelcxFirstLatch | kVelcxSecondLatch)) != 0)
            ReadTubeProbeLatches();
        else
            CopyLiveReadings(false);
        return m_pArm->RequestSystemReport(0, 0);
    }
    if (m_nOldProbeType == kOldTypeTouchTrigger) {
        if (m_bRearm) {
            m_pArm->AllClear(0);
            m_bRearm = false;
        }
        // Any answer but 1 still counts as a good read: m_Current then keeps the readings it had,
        // and no event flag is set.
        if (m_pArm->SoundAndEnableToggleRecord(-1, -1, 784) != 1) return true;
        if (m_pArm->m_btFlags != 0) {
            LogInfo("tp-20 return %x %x", m_pArm->m_btFlags, m_pArm->m_btStatus2);
            m_dwFlags |= kFlagButtonEvent | kFlagTouchPoint;
            // On a trigger the counts latched at that moment are taken, not the live ones, which
            // may have moved on since.
            for (std::size_t i = 0; i < m_Current.size(); ++i) {
                const sVelcxAxis& axis = m_pArm->m_Axes[i];
                m_Current[i] = {static_cast<double>(axis.Latch1.lCount), axis.dwStatus, axis.Latch1.lWord1,
                                axis.Latch1.lWord2};
            }
            return true;
        }
        if (!m_pArm->GetSystemReport(CVelcx::NEW_DATA, 0)) {
            LogError("m_pArm->GetSystemReport(CVelcx::NEW_DATA, 0) -> FALSE");
            return false;
        }
        CopyLiveReadings(true);
        return true;
    }
    if (m_bRearm) {
        // The mark is cleared only after success, so a failed start is tried again in the next
        // cycle.
        if (!m_pArm->EnableSpecialRecordMode(1, 0)) return false;
        m_bRearm = false;
    }
    if (!m_pArm->GetSystemReport(CVelcx::NEW_DATA, 0)) return false;
    CopyLiveReadings(true);
    // Among the three paths only this one sets the valid bit itself; for tube probes it comes with
    // a latch event in SignalLatchEvents.
    m_dwFlags |= kFlagValid;
    return true;
}

// Without withWords the two extra words are set to 0, so none are left over from an earlier
// reading.
void CTavero::CopyLiveReadings(bool withWords)
{
    for (std::size_t i = 0; i < m_Current.size(); ++i) {
        const sVelcxAxis& axis = m_pArm->m_Axes[i];
        m_Current[i] = {static_cast<double>(axis.lCount), axis.dwStatus, withWords ? axis.lWord1 : 0,
                        withWords ? axis.lWord2 : 0};
    }
}

// Turns one or both latches of the arm into readings. The first latch has precedence: if both are
// set, it becomes this cycle's reading and the second is kept in m_Saved for the next cycle. The
// second latch alone is used at once. The selector 1 or 2 records which latch the readings come
// from and goes on to MakeProbeReference.
void CTavero::ReadTubeProbeLatches()
{
    std::lock_guard armLock(m_csArm);
    auto latchSet = [this](bool second) {
        ReadingSet set{};
        for (std::size_t i = 0; i < set.size(); ++i) {
            const sVelcxAxis& axis = m_pArm->m_Axes[i];
            const sVelcxLatch& latch = second ? axis.Latch2 : axis.Latch1;
            set[i] = {static_cast<double>(latch.lCount), axis.dwStatus, latch.lWord1, latch.lWord2};
        }
        return set;
    };
    const uint8_t flags = m_pArm->m_btFlags;
    m_dwFlags |= kFlagButtonEvent;
    if ((flags & kVelcxFirstLatch) != 0) {
        m_Current = latchSet(false);
        m_pArm->m_btFlags &= static_cast<uint8_t>(~kVelcxFirstLatch);
        m_nButton1Event = 1;
        m_nProbeSelector = 1;
        if ((flags & kVelcxSecondLatch) != 0) {
            m_Saved = latchSet(true);
            m_bSavedLatchPending = true;
        }
    } else {
        m_Current = latchSet(true);
        m_pArm->m_btFlags &= static_cast<uint8_t>(~kVelcxSecondLatch);
        m_nButton2Event = 1;
        m_nProbeSelector = 2;
    }
    // A saved second latch is signalled one cycle later with this same status, since the path that
    // takes it from m_Saved does not set it anew.
    m_bDirectionStatus = m_pArm->m_btStatus2 == 0;
}

void CTavero::ConvertAndPlace()
{
    const int result = ZydeConvertReadingsToAngles(m_Current.data(), m_Angles.data());
    // Any bit in the low byte of the result counts as over the limit; the higher bits are left for
    // the toggle test below.
    if ((result & 0xFF) != 0) {
        m_dwFlags |= kFlagOverLimit;
        if (m_bOverlimitSound) {
            SpeakerCustomSound(300, 200, 100, 0);
            m_context.clock.Sleep(kOverLimitPauseMs);
        }
    }
    // All toggle bits have to be set together; a part of them does not count as held.
    m_RemoteMouse.m_bToggleButtonHeld =
        (result & static_cast<int>(kZydeToggleBits)) == static_cast<int>(kZydeToggleBits);

    sPositionRecord& position = m_pLive->Position;
    for (std::size_t i = 0; i < m_Angles.size(); ++i) {
        PutAt(position.stCurrentPose.btSolverOutput1, 8 * i, m_Angles[i].dAngle);
        // Each axis takes 12 bytes. For axis 2 the slot is 28: the count goes to 28, the low
        // status byte to 32 and the two words, cut to 16 bits, to 34 and 36.
        const std::size_t slot = 4 + 12 * i;  // from the position record's offset 8
        PutAt(position.btArmSample, slot, static_cast<int32_t>(m_Current[i].dCount));
        PutAt(position.btArmSample, slot + 4, static_cast<uint8_t>(m_Current[i].dwStatus & 0xFF));
        PutAt(position.btArmSample, slot + 6, static_cast<int16_t>(m_Current[i].lWord1));
        PutAt(position.btArmSample, slot + 8, static_cast<int16_t>(m_Current[i].lWord2));
    }
}

void CTavero::MakeProbeReference()
{
    std::array<uint8_t, 16> selector{};
    PutAt(selector.data(), 0, static_cast<int16_t>(m_nProbeSelector));
    std::array<uint8_t, 464> work{};
    PutAt(work.data(), 2, int16_t{8});
    const ZydeFrame identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // All three frames start as identity with a zero position, so none carries over values from
    // the previous cycle.
    m_A = m_B = m_C = identity;
    // The extended call is used only when all three hold: seven axes, reference selector 1 and
    // probe type 1.
    if (m_dwAxes == 7 && m_btReferenceSelector == 1 && m_pLive->ProbeInfo.nProbeType == 1)
        ZydeMakeProbeReferenceEx(m_Angles.data(), selector.data(), 0, &m_A, &m_B, work.data(), &m_C);
    else
        ZydeMakeProbeReference(m_Angles.data(), selector.data(), 0, &m_A, &m_B, work.data(), &m_C);
    // The first frame is the flange, the second the tip. SolveWithProbeModel may replace both
    // afterwards.
    PlaceProbeFrames(m_pLive->Position, m_A, m_B);
    sPositionRecord& position = m_pLive->Position;
    for (std::size_t i = 0; i < 3; ++i) position.btButtons[i] = m_pArm->m_dwButtons[i] != 0 ? 1 : 0;
}

void CTavero::SolveWithProbeModel()
{
    kinematics::cKinetra* model = KinetraModel();
    // Without a model, and for probe type 1, the positions from MakeProbeReference stand.
    if (model == nullptr || m_pLive->ProbeInfo.nProbeType == 1) return;
    try {
        // The half turn below negates the first six elements, two of the three orientation
        // triples, and leaves the third and the position alone. An identity orientation becomes
        // -1, -1, 1 on its diagonal, which is still a rotation and not a mirroring.
        ZydeFrame pose = m_dwAxes == 7 && m_btReferenceSelector == 1 ? m_C : m_A;
        // The model's flange turns half a turn about the probe axis from the reference's.
        for (std::size_t i = 0; i < 6; ++i) pose[i] = -pose[i];
        if (const ResultCode code = model->InitProbeModel(); code != 0)
            RaiseError("m_pKinetra->InitProbeModel -> 0x%lx (%s)", code, GetErrorText(code));
        kinematics::Frame tip;
        if (const ResultCode code = model->SolveProbeModel(kinematics::Frame::FromExchange(pose), tip);
            code != 0)
            RaiseError("m_pKinetra->SolveProbeModel -> 0x%lx (%s)", code, GetErrorText(code));
        // The members are assigned only after both model calls succeeded, so a failure leaves the
        // pair from MakeProbeReference complete.
        m_A = pose;
        m_B = tip.ToExchange();
    } catch (const cRaisedError&) {
        return;  // a probe the model cannot solve keeps the reference's positions
    }
    PlaceProbeFrames(m_pLive->Position, m_A, m_B);
}

// Decides which probe id counts in this cycle and starts a change when it differs from the current
// one. Id 0 means no probe: record and live information are reset, and the failed id is forgotten.
void CTavero::ManageProbeId()
{
    sProbeInfo& probe = m_pLive->ProbeInfo;
    uint64_t probeId = m_nOneWire != 0 ? probe.qwProbeId
                                       : static_cast<uint64_t>(static_cast<int64_t>(m_pArm->m_nProbeNumber));
    // While this button is down the current id is kept, so a press does not start a probe change.
    // A forced id comes after it and outranks both.
    if (m_pArm->m_dwButtons[1] != 0) probeId = m_CurrentProbe.qwProbeId;
    if (m_qwForcedProbeId != 0) probeId = m_qwForcedProbeId;
    if (probeId != 0 && probeId != m_CurrentProbe.qwProbeId && ProbeChangeDue(probeId)) ChangeProbe(probeId);
    if (probeId != 0) return;
    m_qwFailedProbeId = 0;  // a probe mounted again is changed to at once
    m_nOldProbeType = 0;
    m_bProbeMounted = false;
    m_CurrentProbe.Reset();
    std::memset(&probe, 0, sizeof probe);
    probe.nProbeWord2 = -1;
    probe.nScannerModel = -1;
    WriteWide(probe.wszProbeName, 40, "No Probe");
}

// An id that has not just failed is due at once. The one that failed last has to wait
// kProbeChangeRetryMs from its latest failure, which spares the cycles a futile change each time.
bool CTavero::ProbeChangeDue(uint64_t probeId)
{
    if (ProbeFileQuestionOpen()) return false;  // its answer is taken by the next change
    return probeId != m_qwFailedProbeId ||
           m_context.clock.TickCount() - m_dwFailedProbeTick >= kProbeChangeRetryMs;
}

void CTavero::NoteFailedProbeChange(uint64_t probeId)
{
    if (ProbeFileQuestionOpen()) return;
    // The waiting time starts anew with each failure, but the warning below is logged only when
    // the id is a new one.
    m_dwFailedProbeTick = m_context.clock.TickCount();
    if (probeId == m_qwFailedProbeId) return;
    m_qwFailedProbeId = probeId;
    LogWarn("No probe file for probe %s: positions go on without it; the probe change is tried again in %u s",
            m_strProbeIdText, kProbeChangeRetryMs / 1000);
}

void CTavero::WithoutProbe()
{
    sProbeInfo& probe = m_pLive->ProbeInfo;
    m_nOldProbeType = 0;
    probe.dDiameter = 0;
    probe.dSecondValue = 0;
    probe.wszProbeName[0] = u'\0';
    probe.wszProbeTypeName[0] = u'\0';
    // With the current id at 0, the id read in the next cycle differs again, so ManageProbeId
    // keeps asking whether the change is due.
    m_CurrentProbe.qwProbeId = 0;
    m_bProbeMounted = false;
}

// Identifies the probe, finds and loads its file, then copies its values into m_CurrentProbe and
// the live information. When the file is missing or the library refuses the probe, the cycle goes
// on without a probe. A failed library start or unusable keyword values raise an error, which ends
// the whole cycle in GetData.
void CTavero::ChangeProbe(uint64_t probeId)
{
    sProbeInfo& probe = m_pLive->ProbeInfo;
    LogInfo("Probe Change. Old ID %llu New ID %llu",
            static_cast<unsigned long long>(m_CurrentProbe.qwProbeId),
            static_cast<unsigned long long>(probeId));
    if (m_pArm->GetOneWireProbeID()) {
        m_nOneWire = 1;
        m_strProbeIdText = FormatOneWireId(m_pArm->m_btOneWireId);
    } else {
        m_strProbeIdText = std::to_string(m_pArm->m_nProbeNumber);
    }
    // With a one-wire probe the id just read replaces the one passed in, unless an id is forced.
    if (m_qwForcedProbeId == 0 && m_nOneWire != 0) probeId = ParseHexProbeId(m_strProbeIdText);
    if (Kinetra_Init() != 0) RaiseError("Kinetra_Init failed on Tavero arm.");
    probe.qwProbeId = probeId;  // the id the listed probes are matched with
    if (!HandleProbeChange()) {
        // No probe file (yet): the cycles go on without a probe until the operator's
        // answer comes or the change is due again.
        WithoutProbe();
        NoteFailedProbeChange(probeId);
        return;
    }
    m_qwFailedProbeId = 0;
    const int lowId = static_cast<int>(probeId & 0xFFFF);
    const int loaded = m_nOneWire != 0 ? ZydeChangeProbesEx(lowId, m_strProbeIdText.substr(0, 16).c_str())
                                       : ZydeChangeProbes(lowId);
    if (loaded != 1) {
        WithoutProbe();
        LogInfo("Probe change failed");
        return;
    }
    // A value is picked by keyword or, with a null keyword, by index; it stays 0 if the library
    // writes nothing.
    auto probeValue = [](int index, const char* keyword) {
        double value = 0;
        ZydeAccessProbeSpec(0, index, keyword, nullptr, 0, &value);
        return value;
    };
    char name[81] = {};
    ZydeAccessProbeSpec(0, 0, "NAME", name, sizeof name, nullptr);
    LogInfo("Probe Name=%s", name);
    int64_t location = 0, type = 0;
    if (!KeywordValueToInteger(probeValue(0, "PLOC"), location) ||
        !KeywordValueToInteger(probeValue(0, "PTYP"), type))
        RaiseError("Probe file is corrupt: %s", GetProbeFilePath(probeId));
    // A location of 0 leaves the reference selector as it was; otherwise its low byte is taken.
    if (location != 0) m_btReferenceSelector = static_cast<uint8_t>(location & 0xFF);
    m_nOldProbeType = static_cast<int32_t>(type);
    LogInfo("Probe Type=%d", m_nOldProbeType);

    if (kinematics::cKinetra* model = KinetraModel()) model->SelectProbeUsingID(probeId);
    m_CurrentProbe.qwProbeId = probeId;
    m_CurrentProbe.strProbeName = name;
    m_CurrentProbe.fDiameter = static_cast<float>(probeValue(4, nullptr));
    m_CurrentProbe.fSecondValue = static_cast<float>(probeValue(5, nullptr));
    m_CurrentProbe.fValues[0] = static_cast<float>(probeValue(0, "PTMX"));
    m_CurrentProbe.fValues[1] = static_cast<float>(probeValue(0, "PTMY"));
    m_bProbeMounted = true;

    probe.dDiameter = probeValue(4, nullptr);
    probe.dSecondValue = probeValue(5, nullptr);
    probe.dModelValue7 = probeValue(30, nullptr);
    probe.dModelValue8 = probeValue(31, nullptr);
    probe.dwModelByte1 = m_btReferenceSelector;
    if (const std::optional<sOldProbeType> row = FindOldProbeType(m_nOldProbeType)) {
        probe.nProbeType = row->nProbeType;
        m_CurrentProbe.nProbeType = row->nProbeType;
        WriteWide(probe.wszProbeTypeName, 40, row->szName);
    }
    probe.qwProbeId = probeId;
    // The bits of the float go into the word unchanged, without conversion: 1.0 arrives as
    // 0x3F800000.
    std::memcpy(&probe.dwProbeWord, &m_CurrentProbe.fQualificationValue, sizeof(float));
    probe.dwProbeFlags = UpdateProbeStatusFlags(m_CurrentProbe, m_qwForcedProbeId);
    probe.nProbeWord2 = m_CurrentProbe.nListIndex;
    WriteWide(probe.wszProbeName, 40, m_CurrentProbe.strProbeName);
    probe.dwModelValues[2] = probe.nProbeType == 1 ? 1 : 0;
    m_pArm->AllClear(0);
    // The next read then prepares the arm anew, because each probe type is read in its own mode.
    m_bRearm = true;
}

void CTavero::FinishProbeInformation()
{
    sProbeInfo& probe = m_pLive->ProbeInfo;
    // Without a probe a position is no measured point, even though the general read path has just
    // marked it valid.
    if (m_nOldProbeType == 0) m_dwFlags &= ~kFlagValid;
    probe.dDiameter = m_CurrentProbe.fDiameter;
    probe.dMoverValues[0] = m_CurrentProbe.fValues[0];
    probe.dMoverValues[1] = m_CurrentProbe.fValues[1];
    // A generic name by type is filled in only when the probe has none; other types get an empty
    // text.
    if (probe.wszProbeName[0] == u'\0') {
        const char* name = probe.nProbeType == 1    ? "Non Contact Tube Probe"
                           : probe.nProbeType == 2  ? "Ball Probe"
                           : probe.nProbeType == 10 ? "Touch Trigger Probe"
                                                    : "";
        WriteWide(probe.wszProbeName, 40, name);
    }
    m_pLive->Position.dwPositionFlags = m_dwFlags;
    ManageRemoteMouse();
}

void CTavero::FillArmInformation()
{
    sArmInfo& arm = m_pLive->ArmInfo;
    arm.btMotherBoardTemperature = TaveroBoardTemperature(m_pArm->m_nTemperatures, m_nArmModel);
    arm.btMotherBoardVersion[0] = m_btArmKind;
    m_pLive->PrivArmInfo.stArmCalculationDate = ToWireSystemTime(m_stLastCalDate);
    arm.btMotherBoardVersion[1] = m_pArm->m_btStatus;
    arm.btPowerCode = TaveroBatteryPercent(m_pArm->m_nBattery, m_nArmModel);
    m_StatusMessage.nValues[0] = arm.btPowerCode;
    // The volume comes from the last two characters of the model text: "5028" gives "28" and so
    // 2800. Characters that are no number give 0.
    const std::string& text = m_Model.strText;
    const std::string lastTwo = text.size() >= 2 ? text.substr(text.size() - 2) : text;
    arm.dwVolume = static_cast<uint32_t>(std::strtoul(lastTwo.c_str(), nullptr, 10) * 100);
}

// Turns the button events of this cycle into flags and tones. The direction tracker is fed in each
// cycle, event or not, with the flange orientation and position from m_A.
void CTavero::SignalLatchEvents()
{
    const std::array<double, 9> orientation = [this] {
        std::array<double, 9> values{};
        std::copy(m_A.begin(), m_A.begin() + 9, values.begin());
        return values;
    }();
    const int sign = m_Direction.Update(orientation, {m_A[9], m_A[10], m_A[11]});
    const bool soundOnEvent = m_context.settings.Copy(&CKeltSettings::m_Arm).bSoundOnEvent_Enabled;
    auto signal = [&](int16_t& event, bool second) {
        if (event == 0) return;
        const sLatchTone tone = LatchTone(second, m_bDirectionStatus, sign);
        m_dwFlags |= tone.dwFlag;
        // The tones of flags 0x8 and 0x80, those for status true with a positive sign, sound even
        // when the setting is off; the others need the setting.
        if (tone.dwFlag == 0x8 || tone.dwFlag == 0x80 || soundOnEvent)
            SpeakerCustomSound(tone.dwFrequency, 20, 100, 0);
        // The event is used up here, so one press is signalled once.
        event = 0;
        m_dwFlags |= kFlagLatchEvent;
    };
    signal(m_nButton1Event, false);
    signal(m_nButton2Event, true);
}

void CTavero::FinishStatus()
{
    sArmInfo& arm = m_pLive->ArmInfo;
    // The connected state is written first as the default. It is replaced by status 2 and another
    // text only if StatusText gives 0 and asks for its text to be shown.
    arm.dwDataStatus = 1;
    WriteWide(arm.wszStatusText, 100, GlobalTransEngine().GetString(kTextConnectedState));
    bool show = false;
    std::string text;
    uint32_t code = 0;
    if (StatusText(*m_pLive, show, text, code) == 0 && show) {
        arm.dwDataStatus = 2;
        WriteWide(arm.wszStatusText, 100, text);
    }
}

// Moves the mouse pointer by the counts of the fifth and sixth axis, adjusted by arm model.
// Nothing happens without communication or without an arm.
void CTavero::UpdateRemoteMousePosition()
{
    std::lock_guard armLock(m_csArm);
    if (!m_bCommunicationOK || m_pArm == nullptr) return;
    double e = m_Current[4].dCount;
    double f = m_Current[5].dCount;
    if (m_Model.strText.starts_with("50")) e += 11000;
    if (m_Model.strText.starts_with("51")) f *= 2;
    const bool sevenAxes = m_dwAxes == 7;
    // With a positive count on the third axis both values are recalculated. Seven axes: 1000 and
    // -3000 become 1000 and -4500. Otherwise 1000 and 3000 become 8330 and -4500.
    if (m_Current[2].dCount > 0) {
        if (sevenAxes) {
            e = 5000 - (e + 3000);
            f = -7500 - f;
        } else {
            e = 9000 - 0.67 * e;
            f = f - 7500;
        }
    }
    const double x0 = sevenAxes ? 0 : 2500;
    const double y0 = m_nOneWire != 0 && !sevenAxes ? 2500 : 5000;
    std::lock_guard recordLock(m_csRecord);
    // A span of 2500 counts covers the range 0 to 65535. With seven axes x runs from 0 to 2500, so
    // 1250 gives 32767, and y from -5000 to -2500. Values outside the span are not limited here.
    m_RemoteMouse.m_nX = static_cast<int32_t>((e - x0) * 65535 / 2500);
    m_RemoteMouse.m_nY = static_cast<int32_t>((f + y0) * 65535 / 2500);
    for (std::size_t i = 0; i < 3; ++i) m_RemoteMouse.m_bButtons[i] = m_pArm->m_dwButtons[i] != 0;
    ProcessRemoteMouse();
}
