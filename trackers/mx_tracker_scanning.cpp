// cVentrelTrackerMoverMX: what the scanner loop asks of the tracker: start and
// stop of its measurement, flushing, the trigger test, the buttons and the pose
// frame of each continuous measurement.
#include "trackerlink/mx_packet.h"
#include "trackers/mx_record_fields.h"
#include "trackers/mx_tracker_mover.h"

// Returns 0 even when the tracker refuses or does not answer in time, because the results of both
// calls are dropped. A 0 from the two triggering methods therefore does not prove that measuring
// started or stopped.
ResultCode cVentrelTrackerMoverMX::SendAndWait(const char* method, int32_t command)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(method, result, [&]() -> ResultCode {
        // The outcome shows in the link's log and status text; scanning goes on.
        SendPacket(MXCommand(command).Bytes());
        WaitForAnswer(command, kDefaultWaitMs);
        return 0;
    });
}

ResultCode cVentrelTrackerMoverMX::Scanning_EnableTriggering()
{
    return SendAndWait("cVentrelTrackerMoverMX::Scanning_EnableTriggering", MX_C_StartMeasurement);
}

ResultCode cVentrelTrackerMoverMX::Scanning_DisableTriggering()
{
    return SendAndWait("cVentrelTrackerMoverMX::Scanning_DisableTriggering", MX_C_StopMeasurement);
}

ResultCode cVentrelTrackerMoverMX::Scanning_FlushMoverEvents()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cVentrelTrackerMoverMX::Scanning_FlushMoverEvents", result, [&]() -> ResultCode {
        // The flush succeeds only in a pass that counted no kind 5 record, so after a clear
        // another pass must find that none came in during the pause. With 4 queued, the first pass
        // clears and sleeps 50 ms, and the second returns if it counts 0. Ten passes that each
        // find some lead to the raise, after 500 ms of pauses.
        for (uint32_t pass = 0; pass < kFlushPasses; ++pass) {
            const auto [total, synced] = GetMeasurementCountWithKind(5);
            LogTrace("Mover measurements remaining - synced/total = %lu/%lu",
                     static_cast<unsigned long>(synced), static_cast<unsigned long>(total));
            // Counted again right before the clear, since the receive thread may have added
            // records during the logging.
            const std::size_t syncedNow = GetMeasurementCountWithKind(5).second;
            ClearMeasurements();
            if (syncedNow == 0) return 0;
            m_context.clock.Sleep(kFlushPauseMs);
        }
        RaiseError("Unable to clear arm events buffer");
    });
}

ResultCode cVentrelTrackerMoverMX::Scanning_IsTriggeredPosAvailable(uint8_t& available)
{
    // No handler of its own: a bad continuous answer reaches the scanner loop.
    available = m_bNewRecord && m_CurrentRecord.lKind == 5 ? 1 : 0;
    // m_bNewRecord is not asked here, so a kind 1 record raises on each call for as long as it is
    // the current one.
    if (m_CurrentRecord.lKind == 1)
        RaiseError("An error occurred %ld", static_cast<long>(MXRecordStatus(m_CurrentRecord)));
    return 0;
}

ResultCode cVentrelTrackerMoverMX::Scanning_MoverProvidesTriggerCounter(uint8_t& provides)
{
    provides = 1;
    return 0;
}

ResultCode cVentrelTrackerMoverMX::Scanning_SetTriggerGenerator(uint32_t)
{
    return 0;
}

ResultCode cVentrelTrackerMoverMX::Scanning_GetButtonStates(uint8_t& button0, uint8_t& button1,
                                                            uint8_t& button2, uint8_t&)
{
    // Other kinds leave the outputs as the caller had them; the fourth button is not written in
    // either case.
    if (m_CurrentRecord.lKind == 0) {
        const auto buttons = MXRecordButtons(m_CurrentRecord);
        button0 = buttons[0];
        button1 = buttons[1];
        button2 = buttons[2];
    }
    return 0;
}

ResultCode cVentrelTrackerMoverMX::Scanning_FeedMoverFrame(uint32_t, sMoverFrame& frame)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cVentrelTrackerMoverMX::Scanning_FeedMoverFrame", result, [&]() -> ResultCode {
        frame = sMoverFrame{};
        frame.MoverInputType = MOVER_INPUT_POSE;
        frame.PositionWord = 1;
        const int32_t kind = m_CurrentRecord.lKind;
        // Kind 0 is a success without a pose: the frame keeps its defaults apart from the two
        // fields set above.
        if (kind == 0) return 0;
        if (kind != 5 && kind != 11) RaiseError("Unexpected DataType %ld", static_cast<long>(kind));
        const std::optional<sMXRecordPose> pose = MXRecordPose(m_CurrentRecord);
        std::copy(pose->position.begin(), pose->position.end(), std::begin(frame.PoseTranslation));
        const std::array<double, 9> m = MXQuaternionMatrix(*pose->quaternion);
        // The scanner's frame: rows (m0 m1 m2), (m6 m7 m8), -(m3 m4 m5).
        const std::array<double, 9> rows{m[0], m[1], m[2], m[6], m[7], m[8], -m[3], -m[4], -m[5]};
        // An identity matrix gives the rows (1 0 0), (0 0 1), (0 -1 0). Swapping two rows alone
        // would mirror the frame; the minus signs keep the determinant at 1. The translation is
        // copied without such a reordering.
        std::copy(rows.begin(), rows.end(), std::begin(frame.PoseRotation));
        frame.SetTimeStamp(MXRecordTimeMs(m_CurrentRecord));
        return 0;
    });
}
