// cMXAPI: what the link keeps of the answers and data packets, and the
// measurement queue.
#include <cmath>

#include "foundation/log/log.h"
#include "foundation/vector_math.h"
#include "trackerlink/mx_api.h"

namespace {

// Lines of a multi-point or continuous packet: every element when there are
// fewer than 10, else only the last one.
bool ShowsLine(int32_t index, int32_t count)
{
    // With a count of 9 the indices 0 to 8 all pass; with a count of 10 only index 9 does. The
    // status text of a large packet thus stays at one line, while the callers still push every
    // element to the queue.
    return count < 10 || index == count - 1;
}

}  // namespace

ResultCode cMXAPI::PushMeasurement(const sMXMeasurementRecord& record)
{
    return m_Measurements.Push(record);
}

ResultCode cMXAPI::PopMeasurement(sMXMeasurementRecord& record)
{
    return m_Measurements.Pop(record);
}

void cMXAPI::PushOrLog(const sMXMeasurementRecord& record)
{
    // A push that fails costs just this record: the code is logged and the calling handler goes on
    // with its next item.
    if (const ResultCode code = PushMeasurement(record); code != 0)
        LogError("PushMeasurement -> 0x%lx (%s)", code, ErrorText(code));
}

void cMXAPI::OnCommandAnswer(const cMXPacket& packet)
{
    // Status 0 means success, so a good answer leaves the status text as it is.
    if (packet.AnswerStatus() == 0) return;
    std::string text =
        platform::Format("OnCommandAnswer: cmd=%d, status=%d, packet_type=%d, packet_size=%d",
                         packet.CommandId(), packet.AnswerStatus(), packet.Type(), packet.SizeField());
    // The log call must come before the move, which leaves the string's content unspecified.
    LogError("%s", text);
    SetStatusText(std::move(text));
}

void cMXAPI::OnErrorAnswer(const cMXPacket& packet)
{
    std::string text =
        platform::Format("OnErrorAnswer: cmd=%d, status=%d, packet_type=%d, packet_size=%d",
                         packet.CommandId(), packet.AnswerStatus(), packet.Type(), packet.SizeField());
    LogError("%s", text);
    SetStatusText(std::move(text));
}

void cMXAPI::OnGetSystemStatusAnswer(const sMXSystemStatus& status)
{
    {
        // The inner scope limits m_csState to the copy; SetStatusText runs after the lock is
        // released.
        std::lock_guard lock(m_csState);
        m_SystemStatus = status;
    }
    SetStatusText("OnGetSystemStatusAnswer() call");
}

void cMXAPI::OnGetEnvironmentParamsAnswer(const sMXEnvironment& environment)
{
    {
        std::lock_guard lock(m_csState);
        m_Environment = environment;
    }
    SetStatusText("OnGetEnvironmentParamsAnswer OK");
}

void cMXAPI::OnGetReflectorAnswer(int32_t reflectorId)
{
    // The id is stored before the post, so whoever reacts to MX_WU_CurrentReflector finds the new
    // one.
    m_lCurrentReflectorId = reflectorId;
    SetStatusText("OnGetReflectorAnswer OK");
    Post(MX_WU_CurrentReflector);
}

// Returns false when the item must not be stored. Otherwise it sets complete on the item that
// fills the list; complete is left untouched in the other cases that matter to callers, so they
// start it at false. SendPacket sets the count back to 0 for each command. For a total of 3, the
// items give false, false, true, and a fourth is refused.
bool cMXAPI::CountListItem(int32_t announcedTotal, bool& complete)
{
    std::lock_guard lock(m_csCommand);
    if (m_lListItemsReceived == 0) {
        // The first item announces the length of the list.
        if (announcedTotal < 0 || announcedTotal > kMaxListItems) {
            LogError("%s - List item refused: total %ld", "cMXAPI::ReceiveData", announcedTotal);
            return false;
        }
        // Only the first item's total counts; the totals of later items are not compared with it.
        // ReceiveData holds the list command pending until the received count equals this value.
        m_lListTotal = announcedTotal;
        // An empty list leaves the count at 0, so count and total are equal and ReceiveData can
        // complete the command.
        if (announcedTotal == 0) {
            complete = true;  // an empty list
            return true;
        }
    } else if (m_lListItemsReceived >= m_lListTotal) {
        LogError("%s - List item refused: the %ld items announced came", "cMXAPI::ReceiveData", m_lListTotal);
        return false;
    }
    ++m_lListItemsReceived;
    complete = m_lListItemsReceived == m_lListTotal;
    return true;
}

bool cMXAPI::OnGetReflectorsAnswer(const sMXReflectorItem& item)
{
    bool complete = false;
    // CountListItem has released m_csCommand by the time m_csState is taken, so this handler does
    // not hold both locks together.
    if (!CountListItem(item.lTotal, complete)) return false;
    // A total of 0 comes with an item that stands for no entry; it ends the list but is not
    // stored.
    if (item.lTotal > 0) {
        std::lock_guard lock(m_csState);
        m_Reflectors.push_back(item);
    }
    SetStatusText("OnGetReflectorsAnswer OK");
    // Posted after the push, so a receiver that reads the list on this message finds the last item
    // in it.
    if (complete) Post(MX_WU_ReflectorListComplete);
    return true;
}

bool cMXAPI::OnGetTipAdaptersAnswer(const sMXTipAdapterItem& item)
{
    bool complete = false;
    if (!CountListItem(item.lTotal, complete)) return false;
    if (item.lTotal > 0) {
        std::lock_guard lock(m_csState);
        m_TipAdapters.push_back(item);
    }
    SetStatusText("OnGetTipAdaptersAnswer OK");
    if (complete) Post(MX_WU_TipAdapterListComplete);
    return true;
}

void cMXAPI::ClearReflectors()
{
    // The answer handler only appends, so the list has to be cleared before GetReflectors is sent,
    // or old entries would stay next to the new ones.
    std::lock_guard lock(m_csState);
    m_Reflectors.clear();
}

void cMXAPI::ClearTipAdapters()
{
    std::lock_guard lock(m_csState);
    m_TipAdapters.clear();
}

void cMXAPI::OnGetSystemSettingsAnswer(const std::array<int32_t, 9>& settings)
{
    {
        std::lock_guard lock(m_csState);
        m_GetSystemSettings = settings;
    }
    SetStatusText("OnGetSystemSettingsAnswer OK");
}

void cMXAPI::OnGetTipAdpaterAnswer(int32_t value1, int32_t value2)
{
    {
        std::lock_guard lock(m_csState);
        // Both values change under one lock, so a reader that holds m_csState cannot see a
        // half-updated pair.
        m_CurrentTipAdapter = {value1, value2};
    }
    SetStatusText("OnGetTipAdpaterAnswer OK");
    Post(MX_WU_CurrentTipAdapter);
}

void cMXAPI::OnGetMeasurementProbeInfoAnswer(const sMXProbeInfo& info)
{
    {
        std::lock_guard lock(m_csState);
        m_ProbeInfo = info;
    }
    SetStatusText("OnGetMeasurementProbeInfoAnswer OK");
}

void cMXAPI::OnGetLongSystemParamAnswer(int32_t /*parameter*/, int32_t value)
{
    {
        std::lock_guard lock(m_csState);
        // One slot serves all parameters and the parameter id is dropped. A caller must therefore
        // read the value after its own GetLongSystemParameter completes and before it asks for the
        // next one, as InitSystem_Configure does.
        m_lLongSystemParameter = value;
    }
    SetStatusText("OnGetLongSystemParamAnswer OK");
}

void cMXAPI::OnGetMeasurementStatusInfoAnswer(int32_t /*value1*/, int32_t info)
{
    {
        std::lock_guard lock(m_csState);
        // OnProbeChanged tests the bits of this value to find out what kind of target is in use.
        m_lMeasurementStatusInfo = info;
    }
    SetStatusText("OnGetMeasurementStatusInfoAnswer OK");
}

void cMXAPI::OnGetTriggerBoardInfoAnswer(const std::array<int32_t, 4>& info)
{
    std::lock_guard lock(m_csState);
    m_TriggerBoardInfo = info;
}

void cMXAPI::OnSingleMeasurementAnswer(const cMXPacket& packet)
{
    SetStatusText(platform::Format("OnSingleMeasurementAnswer(%lf, %lf, %lf)", packet.F64(20), packet.F64(28),
                                   packet.F64(36)));
    // The first argument is the record kind, which differs for each packet type handled here; the
    // data is the first 156 bytes of the packet.
    PushOrLog(MakeMXMeasurementRecord(2, packet.Part(0, 156)));
}

void cMXAPI::OnStationaryProbeMeasurementAnswer(const cMXPacket& packet)
{
    // Four doubles of 8 bytes each fill bytes 184 to 215; the rotation angles follow at 216.
    const double q0 = packet.F64(184);
    const double q1 = packet.F64(192);
    const double q2 = packet.F64(200);
    const double q3 = packet.F64(208);
    // The columns of the rotation of the unit quaternion, q0 its scalar part.
    std::array<double, 9> axes{};
    // The matrix is stored column by column: elements 0 to 2 are the x axis, 3 to 5 the y axis and
    // 6 to 8 the z axis. The axes go into the text only, not into the record.
    cMath::QuaternionToMatrix(q0, q1, q2, q3, axes);
    std::string text =
        platform::Format("Position(%lf, %lf, %lf)", packet.F64(48), packet.F64(56), packet.F64(64)) +
        platform::Format("RotationAngles(%lf, %lf, %lf)", packet.F64(216), packet.F64(224), packet.F64(232)) +
        platform::Format("Quaternion(%lf, %lf, %lf, %lf)", q0, q1, q2, q3) +
        platform::Format("x-Axis(%lf, %lf, %lf)", axes[0], axes[1], axes[2]) +
        platform::Format("y-Axis(%lf, %lf, %lf)", axes[3], axes[4], axes[5]) +
        platform::Format("z-Axis(%lf, %lf, %lf)", axes[6], axes[7], axes[8]);
    SetStatusText(std::move(text));
    PushOrLog(MakeMXMeasurementRecord(4, packet.Part(0, 376)));
}

void cMXAPI::OnMultiMeasurementAnswer(const cMXPacket& packet)
{
    constexpr std::size_t kPointsAt = 48;
    constexpr std::size_t kPointSize = 36;
    // A count of 0 or less skips the loop, which queues nothing and sets an empty status text.
    const int32_t count = packet.I32(12);
    // One temperature applies to the whole packet. It sits before the points, so the queued
    // 36-byte records do not contain it.
    const double temperature = packet.F64(24);
    std::string text;
    for (int32_t i = 0; i < count; ++i) {
        // Point 2 starts at 48 + 2 * 36 = 120, and its x is at 132. The three doubles at offsets
        // 12, 20 and 28 end exactly at the point size of 36.
        const std::size_t at = kPointsAt + static_cast<std::size_t>(i) * kPointSize;
        PushOrLog(MakeMXMeasurementRecord(3, packet.Part(at, kPointSize)));
        if (ShowsLine(i, count)) {
            text += platform::Format("x=%lf, y=%lf, z=%lf, temperature=%lf\n", packet.F64(at + 12),
                                     packet.F64(at + 20), packet.F64(at + 28), temperature);
        }
    }
    SetStatusText(std::move(text));
}

void cMXAPI::OnContinuousProbeMeasurementAnswer(const cMXPacket& packet)
{
    constexpr std::size_t kItemsAt = 68;
    constexpr std::size_t kItemSize = 212;
    // With a non-zero status the items are not read. A single record of kind 1 goes into the queue
    // instead, so a consumer learns of the failure in sequence with the measurements.
    if (const int32_t status = packet.DataStatus(); status != 0) {
        sMXMeasurementRecord record = MakeMXMeasurementRecord(1, {});
        // The status is the only content of this record and lies at byte 12 of its data; memcpy
        // writes it there without any demand on alignment.
        std::memcpy(record.data.data() + 12, &status, sizeof status);
        PushOrLog(record);
        std::string text = platform::Format("result.packetInfo.status = %ld", status);
        LogTrace("%s", text);
        SetStatusText(std::move(text));
        return;
    }
    const int32_t count = packet.I32(12);
    const int32_t probeId = packet.I32(24);
    std::string text;
    for (int32_t i = 0; i < count; ++i) {
        // Item 1 starts at 68 + 212 = 280, so its x is read at 300 and its rx at 412. The probe id
        // belongs to the packet and is not part of the item records.
        const std::size_t at = kItemsAt + static_cast<std::size_t>(i) * kItemSize;
        PushOrLog(MakeMXMeasurementRecord(5, packet.Part(at, kItemSize)));
        if (ShowsLine(i, count)) {
            text += platform::Format("ProbeID=%d, x=%lf, y=%lf, z=%lf, rx=%lf, ry=%lf, rz=%lf\n", probeId,
                                     packet.F64(at + 20), packet.F64(at + 28), packet.F64(at + 36),
                                     packet.F64(at + 132), packet.F64(at + 140), packet.F64(at + 148));
        }
    }
    SetStatusText(std::move(text));
}

void cMXAPI::OnReflectorPosAnswer(const cMXPacket& packet)
{
    SetStatusText(platform::Format("OnReflectorPosAnswer(%lf, %lf, %lf)", packet.F64(12), packet.F64(20),
                                   packet.F64(28)));
    PushOrLog(MakeMXMeasurementRecord(7, packet.Part(0, 36)));
}

void cMXAPI::OnReflectorPosLongAnswer(const cMXPacket& packet)
{
    // The position starts at byte 28 here, 16 bytes later than in the short packet, which is why
    // the two handlers cannot share their offsets.
    SetStatusText(platform::Format("OnReflectorPosAnswer(%lf, %lf, %lf)", packet.F64(28), packet.F64(36),
                                   packet.F64(44)));
    PushOrLog(MakeMXMeasurementRecord(11, packet.Part(0, 108)));
}

void cMXAPI::OnSystemStatusChange(const cMXPacket& packet)
{
    const int32_t code = packet.DataStatus();
    SetStatusText(platform::Format("OnSystemStatusChange, status %d", code));
    // The calls below may send commands and wait for answers while this packet is still being
    // dispatched. Their result codes are dropped, so a failure here does not move the step machine
    // of Run.
    switch (code) {
        case MX_SC_ProbeChanged:
        case MX_SC_ProbeChanged25:
        case MX_SC_ProbeChanged36:
            OnProbeChanged();
            break;
        case MX_SC_ButtonMeasure:
            // Index 0 is the one for which OnProbeButtonDown starts a measurement.
            OnProbeButtonDown(0);
            break;
        case MX_SC_Button100:
        case MX_SC_Button120:
            OnProbeButtonDown(1);
            break;
        case MX_SC_Button130:
            OnProbeButtonDown(2);
            break;
        case MX_SC_Button140:
            OnProbeButtonDown(3);
            break;
        case MX_SC_ServerExit:
            // The receive thread ends after its current pass.
            m_bExitRequested = true;
            break;
        default:
            break;
    }
}
