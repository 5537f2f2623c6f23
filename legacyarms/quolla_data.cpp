/*
 * Turns one polling cycle of the arm into a filled live record. GetData first notices a probe
 * change, then lets the step machine pick an action, and the action copies buttons, point and
 * counters into the record. Library failures travel as exceptions to GetData, while the last
 * library code stays behind in a member. That code is judged after the catch, because an encoder
 * beyond its range is reported as a warning and not as a lost arm. The tube and video probe states
 * live across cycles and are reset when the probe changes.
 */
#include <algorithm>
#include <cstring>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/operator/ui_services.h"
#include "foundation/translation/trans_engine.h"
#include "legacyarms/quolla.h"
#include "platform/format.h"
#include "platform/text.h"

namespace {

constexpr uint32_t kQuollaTextConnected = 10080;
constexpr uint32_t kQuollaTextProbeName = 10052;
constexpr uint32_t kQuollaFlagEventPoint = 0x1;
constexpr uint32_t kQuollaFlagFirstTubePoint = 0x88;
constexpr uint32_t kQuollaFlagSecondTubePoint = 0x220;
constexpr uint32_t kQuollaFlagOverLimit = 0x800;
constexpr uint32_t kQuollaOsdClearColour = 0x0AF00A;
constexpr std::size_t kQuollaStatusChars = 100;
// Encoder slots of the position record: axis i, reading j at 8 + 12 i + 96 j.
constexpr std::size_t kQuollaSlotBase = 8;
constexpr std::size_t kQuollaSlotAxisStride = 12;
constexpr std::size_t kQuollaSlotReadingStride = 96;
constexpr uint32_t kQuollaMaxSlots = 8;

// Cuts the text to `units` UTF-16 units and then adds the terminator, so `field` must hold units +
// 1 elements: with 39, a 50-unit text keeps 39 and the zero goes to field[39].
void WriteQuollaText(char16_t* field, std::size_t units, const std::string& text)
{
    std::u16string wide = platform::Utf8ToUtf16(text);
    if (wide.size() > units) wide.resize(units);
    std::copy(wide.begin(), wide.end(), field);
    field[wide.size()] = u'\0';
}

// Copies bytes because the offsets may be unaligned for T, such as an int16_t at slot + 5. Nothing
// checks the offset; the caller keeps offset + sizeof(T) inside the record.
template <class T>
void PutQuollaValue(sPositionRecord& record, std::size_t offset, T value)
{
    std::memcpy(reinterpret_cast<uint8_t*>(&record) + offset, &value, sizeof value);
}

}  // namespace

// The result 0, which library type 8 also gets, makes GetData raise "Probe type unknown".
int32_t CQuolla::MapProbeType(int32_t libraryType)
{
    if (libraryType >= 1 && libraryType <= 7) return libraryType;
    if (libraryType == 9) return 8;
    if (libraryType == 10) return 9;
    return 0;
}

bool CQuolla::GetData(sMachineState* state)
{
    constexpr const char* kMethod = "CQuolla::GetData";
    // Held for the whole cycle, so the record is filled, copied to `state` and published as one
    // unit. Vesk takes the library lock inside it, which is the required order.
    std::lock_guard recordLock(m_csRecord);
    if (!IsLoaded()) return false;
    sMachineState& live = *m_pLive;
    const cGuardSite site(kMethod, __LINE__);
    bool result = false;
    // Cleared so that an over-limit code of the previous cycle cannot mark this one.
    m_nLastCode = 0;
    try {
        // A cycle that fails early thus reports a zero position instead of the previous one.
        // ProbeInfo and ArmInfo are not cleared here and keep their last values.
        live.Position = sPositionRecord{};
        ClearScannerDataHeader();
        std::memset(static_cast<void*>(live.ScannerLines), 0, sizeof live.ScannerLines);
        m_dwFlags = 0;
        bool changed = false;
        CheckProbe(changed);
        const int32_t type = m_CurrentProbe.nProbeType;
        // Read directly and not through Button, which would raise on the over-limit code before
        // the tube points could be reset.
        const int32_t buttons = Vesk(m_Vesk.pveskButtonState, 1, 0);
        // Events armed for the old probe, or before the over-limit, must not be taken as new
        // points, so the library's events are dropped and the step machine starts again.
        if ((type == 1 && buttons == kVeskEncoderOverLimit) || changed) {
            if (const int32_t code = Vesk(m_Vesk.pveskResetEvents); code != 0)
                LogError("pveskResetEvents -> %ld", code);
            if (type == 1) ResetTubeProbe();
            if (type == 8 || type == 9) {
                // The reset comes first: StartVideoProbe fills the state that this empties.
                ResetVideoProbe();
                StartVideoProbe();
            }
            m_nStep = 0;
        }
        if (type < 1 || type > 9) RaiseError("Probe type unknown %d", type);
        RunAction(RunStepMachine(type));
        live.Position.dwPositionFlags = m_dwFlags;
        m_bCommunicationOK = true;
        SetLastErrorText("");
        result = true;
    } catch (const cRaisedError& e) {
        std::string last;
        // A failure that repeats every cycle is logged once. Success empties the stored text, so
        // the same failure is logged again after a recovery.
        if (GetLastErrorText(last) != e.what()) {
            LogCaughtError(site, WithCode(e.what(), m_nLastCode).c_str());
            SetLastErrorText(e.what());
        }
    }
    m_RateMeter.Update();
    // Runs after the catch because it judges the code left by the failed call. It may change the
    // flag word, which is therefore stored a second time below.
    CheckIfEncodersAreOverLimit();
    live.Position.dwPositionFlags = m_dwFlags;
    // May turn `result` back to true, so it has to precede the return and both copies of the
    // record.
    FinishStatus(result);
    if (state != nullptr) *state = live;
    CopyLiveToSnapshot();
    return result;
}

// The index alone decides whether the probe changed. The member starts at -1, so the first index
// other than -1 counts as a change and initialises the probe data.
void CQuolla::CheckProbe(bool& changed)
{
    const int32_t index = Vesk(m_Vesk.pveskGetProbeIndex);
    const int32_t type = MapProbeType(Vesk(m_Vesk.pveskGetProbeType));
    if (index == m_nProbeIndex) return;
    LogInfo("%s - Probe Index changed : %d -> %d", "CQuolla::GetData", m_nProbeIndex, index);
    LogInfo("%s - Probe Type : %s (%d) -> %s (%d)", "CQuolla::GetData",
            GetProbeTypeName(m_CurrentProbe.nProbeType, 0), m_CurrentProbe.nProbeType,
            GetProbeTypeName(type, 0), type);
    // Must run while m_CurrentProbe still holds the old type, since StopVideoProbe does nothing
    // unless that type is 8 or 9.
    StopVideoProbe();
    m_nProbeIndex = index;
    // Sign-extended: index -1 becomes 0xFFFFFFFFFFFFFFFF.
    m_CurrentProbe.qwProbeId = static_cast<uint64_t>(static_cast<int64_t>(index));
    m_CurrentProbe.nProbeType = type;
    m_CurrentProbe.strProbeName =
        platform::Format("%s %ld", GlobalTransEngine().GetString(kQuollaTextProbeName), index);
    m_CurrentProbe.nListIndex = index;
    m_CurrentProbe.fDiameter = static_cast<float>(Vesk(m_Vesk.pveskGetProbeDiameter));
    changed = true;
}

// Action 0 reports live buttons only, leaving the position at zero; 2 takes the latched event
// point, 3 the live point, and 4 buttons with probe and arm information but no point.
void CQuolla::RunAction(int32_t action)
{
    if (action == 0) {
        uint8_t* buttons = m_pLive->Position.btButtons;
        // Library buttons 0 and 1 change places: record slot 0 holds button 1 and slot 1 holds
        // button 0.
        buttons[0] = static_cast<uint8_t>(Button(1, 0));
        buttons[1] = static_cast<uint8_t>(Button(0, 0));
        buttons[2] = static_cast<uint8_t>(Button(2, 0));
        return;
    }
    if (action == 2 || action == 3 || action == 4) {
        ReadArmState(action);
        return;
    }
    RaiseError("Unknown action %ld !", action);
}

void CQuolla::WriteProbeAndArmInformation()
{
    sProbeInfo& probe = m_pLive->ProbeInfo;
    probe.dDiameter = m_CurrentProbe.fDiameter;
    probe.qwProbeId = m_CurrentProbe.qwProbeId;
    probe.nProbeType = m_CurrentProbe.nProbeType;
    WriteQuollaText(probe.wszProbeTypeName, 39, GetProbeTypeName(m_CurrentProbe.nProbeType, 0));
    WriteQuollaText(probe.wszProbeName, 79, m_CurrentProbe.strProbeName);
    probe.nProbeWord2 = m_CurrentProbe.nListIndex;
    sArmInfo& arm = m_pLive->ArmInfo;
    arm.dwEncoderBoardCount = m_ArmInfo.dwCounters;
    WriteQuollaText(arm.wszSerialNumber, 39, std::to_string(m_ArmInfo.dwSerialNumber));
    arm.dwSerialNumber = m_ArmInfo.dwSerialNumber;
    arm.bAllAxesReset = 1;
    arm.nMoverType = m_eMoverType;
    arm.dwDataStatus = 1;
}

bool CQuolla::ReadArmState(int32_t action)
{
    // Only action 2 reads the latched values; the same choice goes to the buttons, the point and
    // the counters so that they describe one moment.
    const int32_t latched = action == 2 ? 1 : 0;
    sPositionRecord& position = m_pLive->Position;
    position.btButtons[0] = static_cast<uint8_t>(Button(1, latched));
    position.btButtons[1] = static_cast<uint8_t>(Button(0, latched));
    position.btButtons[2] = static_cast<uint8_t>(Button(2, latched));
    WriteProbeAndArmInformation();
    if (action == 4) return true;

    std::array<double, kVeskCounterValues> counters{};
    ReadPoint(latched);
    if (const int32_t code = Vesk(m_Vesk.pveskLatchCounter, counters.data(), m_Extra.data(), latched);
        code != 0)
        RaiseVesk("pveskLatchCounter", code);
    // The fraction is dropped before doubling: 23.7 gives 23, stored as 46.
    m_pLive->ArmInfo.btMotherBoardTemperature = static_cast<uint8_t>(static_cast<int>(counters[0]) * 2);
    // Assigned before StoreTubePoint adds its bits, so a first tube point ends as 0x1 | 0x88 =
    // 0x89.
    if (action == 2) m_dwFlags = kQuollaFlagEventPoint;
    std::copy_n(m_Point.begin(), 3, position.dProbePosition);
    // Point values 9 to 14 come first in the orientation and values 3 to 5 last; values 6 to 8 are
    // not copied.
    std::copy_n(m_Point.begin() + 9, 6, position.dProbeOrientation);
    std::copy_n(m_Point.begin() + 3, 3, position.dProbeOrientation + 6);
    position.dwAcquisitionWord = m_dwReadingsPerEvent;

    // Each axis's readings follow the temperature; only what the counters hold is read.
    const uint32_t readings = action == 2 ? std::max<uint32_t>(m_dwReadingsPerEvent, 1) : 1;
    // Eight axes of 12 bytes fill exactly the 96-byte reading stride, so a ninth would run into
    // the next reading's slots.
    const uint32_t axes = std::min(m_ArmInfo.dwCounters, kQuollaMaxSlots);
    for (uint32_t axis = 0; axis < axes; ++axis) {
        for (uint32_t reading = 0; reading < readings && reading < kQuollaMaxSlots; ++reading) {
            // The step between axes is the full reading count, even when only eight readings are
            // stored. With 3 readings, axis 2 and reading 1 use counter 1 + 6 + 1 = 8 and slot 8 +
            // 24 + 96 = 128.
            const std::size_t index = 1 + axis * readings + reading;
            if (index >= counters.size()) break;
            const std::size_t slot =
                kQuollaSlotBase + kQuollaSlotAxisStride * axis + kQuollaSlotReadingStride * reading;
            PutQuollaValue(position, slot, static_cast<int32_t>(counters[index]));
            PutQuollaValue(position, slot + 4, uint8_t{0});
            PutQuollaValue(position, slot + 5, int16_t{0});
            PutQuollaValue(position, slot + 7, int16_t{0});
        }
    }

    const int32_t type = m_CurrentProbe.nProbeType;
    if (type == 1 && action == 2) {
        StoreTubePoint(m_Point);
    } else if (type == 3) {
        PutQuollaValue(position, offsetof(sPositionRecord, btMoverBlock), static_cast<int32_t>(m_Extra[2]));
        PutQuollaValue(position, offsetof(sPositionRecord, btMoverBlock) + 4,
                       static_cast<int32_t>(m_Extra[3]));
        PutQuollaValue(position, offsetof(sPositionRecord, dwMoverWord2), static_cast<int32_t>(m_Extra[1]));
    } else if (type == 6) {
        const int32_t vertex = Vesk(m_Vesk.pveskGetVertexID);
        // Code 0 makes the error carry the message alone, as the library reported no failure here.
        if (vertex > 63) RaiseVesk("pveskGetVertexID", 0);
        position.dwMoverWord1 = static_cast<uint32_t>(vertex);
    } else if (action == 2) {
        LogInfo("  Position - (%lf, %lf, %lf)", m_Point[0], m_Point[1], m_Point[2]);
    }
    return true;
}

// Keeps two points; a third raises until ResetTubeProbe empties the store. Values 0 to 5 become
// beam 1 and values 15 to 20 beam 2.
void CQuolla::StoreTubePoint(const std::array<double, kVeskPointValues>& point)
{
    if (m_VProbe.dwCount >= m_VProbe.dPoints.size())
        RaiseError("m_VProbe.NbMeasuredPoints = %ld !", m_VProbe.dwCount + 1);
    std::array<double, 12>& stored = m_VProbe.dPoints[m_VProbe.dwCount];
    std::copy_n(point.begin(), 6, stored.begin());
    std::copy_n(point.begin() + 15, 6, stored.begin() + 6);
    ++m_VProbe.dwCount;
    LogInfo("N° point = %ld", m_VProbe.dwCount);
    LogInfo("  B1 - (%lf, %lf, %lf) (%lf, %lf, %lf)", stored[0], stored[1], stored[2], stored[3], stored[4],
            stored[5]);
    LogInfo("  B2 - (%lf, %lf, %lf) (%lf, %lf, %lf)", stored[6], stored[7], stored[8], stored[9], stored[10],
            stored[11]);
    // The count is already raised here: 1 means the first point, 2 the second.
    m_dwFlags |= m_VProbe.dwCount == 1 ? kQuollaFlagFirstTubePoint : kQuollaFlagSecondTubePoint;
}

bool CQuolla::CheckIfEncodersAreOverLimit()
{
    const bool over = m_nLastCode == kVeskEncoderOverLimit;
    // An over-limit cycle must not pass as an event point: 0x1 becomes 0x800.
    if (over) m_dwFlags = (m_dwFlags & ~kQuollaFlagEventPoint) | kQuollaFlagOverLimit;
    // The overlay is touched only when the state flips, not in every cycle.
    if (over != m_bOverLimit) {
        if (m_context.bOSD_Enabled && m_context.pOSD != nullptr) {
            if (over)
                m_context.pOSD->SetText(GlobalTransEngine().GetString(kQuollaTextOverLimit),
                                        m_context.dwOSD_WarningColor);
            else
                m_context.pOSD->SetText("", kQuollaOsdClearColour);
        }
        m_bOverLimit = over;
    }
    return true;
}

// Data status 1 means connected, 2 a warning text and 0 a failure with the last error text.
void CQuolla::FinishStatus(bool& result)
{
    sArmInfo& arm = m_pLive->ArmInfo;
    if (result) {
        arm.dwDataStatus = 1;
        WriteQuollaText(arm.wszStatusText, kQuollaStatusChars,
                        GlobalTransEngine().GetString(kQuollaTextConnected));
        bool show = false;
        std::string text;
        uint32_t code = 0;
        if (StatusText(*m_pLive, show, text, code) == 0 && show) {
            arm.dwDataStatus = 2;
            WriteQuollaText(arm.wszStatusText, kQuollaStatusChars, text);
        }
        return;
    }
    // After any failure the step machine starts over instead of continuing a half-taken event.
    m_nStep = 0;
    if (m_nLastCode == kVeskEncoderOverLimit) {
        arm.dwDataStatus = 2;
        WriteQuollaText(arm.wszStatusText, kQuollaStatusChars,
                        GlobalTransEngine().GetString(kQuollaTextOverLimit));
        result = true;
        return;
    }
    arm.dwDataStatus = 0;
    std::string last;
    WriteQuollaText(arm.wszStatusText, kQuollaStatusChars, GetLastErrorText(last));
}

void CQuolla::StartVideoProbe()
{
    // Stays false until the start call succeeds, so if a call raises, StopVideoProbe sends no stop
    // for an acquisition that never began.
    m_VideoProbe.bActive = false;
    auto function = [this](int32_t id, void* data, const char* what) {
        if (const int32_t code = Vesk(m_Vesk.pveskVideoProbeFunctions, id, data); code != 0)
            RaiseVesk(what, code);
    };
    function(kVeskVideoClearBuffer, nullptr, "pveskVideoProbeFunctions(VPF_CLEAR_BUFFER)");
    function(kVeskVideoDataWithoutButton1, nullptr, "pveskVideoProbeFunctions(VPF_GET_DATA_WITHOUT_BP1_ON)");
    // The number is the call's return value, so it cannot go through `function`, which raises on
    // anything but 0.
    m_VideoProbe.nSerialNumber = Vesk(m_Vesk.pveskVideoProbeFunctions, kVeskVideoSerialNumber, nullptr);
    std::array<double, 2> camera{};
    function(kVeskVideoCameraInfo, camera.data(), "pveskVideoProbeFunctions(VPF_GET_CAMERA_INFO)");
    m_VideoProbe.nXVideoSize = static_cast<int32_t>(camera[0]);
    m_VideoProbe.nVideoProbe = static_cast<int32_t>(camera[1]);
    LogInfo("Video probe information :");
    LogInfo("\tSerialNumber=%ld, XVideoSize=%ld, m_VideoProbe=%ld", m_VideoProbe.nSerialNumber,
            m_VideoProbe.nXVideoSize, m_VideoProbe.nVideoProbe);
    // A negative size counts as 0, as the cast would make it huge. A size of 640 gives 7 x 640 + 3
    // = 4483 doubles, 35864 bytes.
    const std::size_t values = 7 * static_cast<std::size_t>(std::max(m_VideoProbe.nXVideoSize, 0)) + 3;
    LogInfo("Allocating a %d bytes buffer", values * sizeof(double));
    RaiseOnNoMemory("m_VideoProbe.pBuffer -> NULL", [&] { m_VideoProbe.Buffer.assign(values, 0.0); });
    function(kVeskVideoStart, nullptr, "pveskVideoProbeFunctions(VPF_START_ACQUISITION)");
    m_VideoProbe.bActive = true;
}

void CQuolla::StopVideoProbe()
{
    const int32_t type = m_CurrentProbe.nProbeType;
    if (type != 8 && type != 9) return;
    m_VideoProbe.Buffer.clear();
    m_VideoProbe.Buffer.shrink_to_fit();
    // The stop's return code is ignored, so a failing stop does not hold up the change of probe.
    if (m_VideoProbe.bActive && IsLoaded()) Vesk(m_Vesk.pveskVideoProbeFunctions, kVeskVideoStop, nullptr);
    m_VideoProbe.bActive = false;
}

// Forgets bActive without telling the library, so a running acquisition has to be stopped first,
// as CheckProbe does.
void CQuolla::ResetVideoProbe()
{
    m_VideoProbe = sVideoProbe{};
}

void CQuolla::ResetTubeProbe()
{
    m_VProbe = sTubeProbe{};
}
