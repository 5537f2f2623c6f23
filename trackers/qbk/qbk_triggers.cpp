/*
 * Turns the tracker's triggered measurements into pose records, numbers them within a series and
 * lays them out as mover frames. A pose passes through ReadTriggeredMeasurement first, which needs
 * no series state, then through cQBKTriggeredSeries::Number under the series lock, and later
 * through FillQBKMoverFrame. The series keeps the count, the time stamps and the first failure,
 * and Restart must clear them before a new run. Refusals are raised, with the specific code stored
 * in the caller's `result` beforehand where there is one.
 */
#include "trackers/qbk/qbk_triggers.h"

#include <cmath>
#include <cstring>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/vector_math.h"
#include "trackers/qbk/com_calls.h"
#include "trackers/qbk/ole_date.h"

namespace {

constexpr const char* kQBKPushMethod = "cVentrelTrackerMoverQBK::PushTriggeredMeasurement";

// The value that `get` (a getter of the triggered measurement) gives.
double ReadTriggeredValue(qbk::ITriggeredMeasurement& m,
                          qbk::HResult (qbk::ITriggeredMeasurement::*get)(double*), const char* what)
{
    double value = 0;
    CheckCall((m.*get)(&value), what);
    return value;
}

}  // namespace

void cQBKTriggeredSeries::Restart()
{
    std::lock_guard lock(m_lock);
    m_dwCount = 0;
    m_FirstFailure = 0;
    m_dtFirstTimeStamp = 0;
    m_dtLastTimeStamp = 0;
}

// Relies on the caller's lock and takes none itself, so that a whole batch can be numbered and
// queued as one step.
void cQBKTriggeredSeries::Number(sQBKMeasurementRecord& record, ResultCode& result)
{
    const double stamp = record.dtTimestamp;
    if (m_dwCount == 0) {
        m_dtFirstTimeStamp = stamp;
        m_dtLastTimeStamp = stamp;
        platform::SystemTime t;
        VariantTimeToSystemTimeMs(stamp, t);
        LogTrace("%s - First QBK measurement: %02d.%02d.%04d %02d:%02d:%02d.%03d", kQBKPushMethod, t.wDay,
                 t.wMonth, t.wYear, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
        if (record.bFirstMeasurement == 0)
            RaiseErrorCode(result, kQBKSynchronisationIssue,
                           "First measurement flag is not set as it should");
        LogTrace("%s - bFirstMeasurement=true, m_dtFirstTimeStamp=%lf", kQBKPushMethod, m_dtFirstTimeStamp);
    }
    ++m_dwCount;
    record.dwTriggerIndex = m_dwCount;
    if (m_dwCount > 1) {
        // Written as a negation so that a stamp that is not a number is refused as well as an
        // equal or earlier one. With stamps 5.0, 5.0 and 5.1, trigger 2 is refused and trigger 3
        // passes, because it is compared with the last accepted stamp.
        if (!(stamp > m_dtLastTimeStamp))
            RaiseErrorCode(result, kQBKSynchronisationIssue,
                           "Trigger %lu (%s) is not later than trigger %lu (%s)", m_dwCount,
                           QBKCalendarText(stamp), m_dwCount - 1, QBKCalendarText(m_dtLastTimeStamp));
        m_dtLastTimeStamp = stamp;
    }
}

void cQBKTriggeredSeries::NoteFailure(ResultCode code)
{
    std::lock_guard lock(m_lock);
    // Later codes do not replace the first one; only Restart clears it.
    if (code != 0 && m_FirstFailure == 0) m_FirstFailure = code;
}

ResultCode cQBKTriggeredSeries::FirstFailure()
{
    std::lock_guard lock(m_lock);
    return m_FirstFailure;
}

void ReadTriggeredMeasurement(qbk::IUnknown* measurement, sQBKMeasurementRecord& record, ResultCode& result)
{
    // Cleared before anything can raise, so no values of an earlier pose remain in a record that
    // is read only in part.
    record.Reset();
    record.Type = sQBKMeasurementRecord::kTriggered;
    record.bDRO = 0;
    cComPtr<qbk::ITriggeredMeasurement> m;
    // A null pointer and an object without the interface end in the same error.
    if (measurement == nullptr || qbk::Failed(measurement->QueryInterface(qbk::IID_TriggeredMeasurement,
                                                                          reinterpret_cast<void**>(m.Put()))))
        RaiseError("Unsupported measurement type");
    record.dtTimestamp =
        ReadTriggeredValue(*m.Get(), &qbk::ITriggeredMeasurement::get_TimeStamp, "TimeStamp");
    const double alpha = ReadTriggeredValue(*m.Get(), &qbk::ITriggeredMeasurement::get_Angle1, "Angle1");
    const double beta = ReadTriggeredValue(*m.Get(), &qbk::ITriggeredMeasurement::get_Angle2, "Angle2");
    const double distance =
        1000.0 * ReadTriggeredValue(*m.Get(), &qbk::ITriggeredMeasurement::get_Distance, "Distance");
    // The second angle is measured from the Z axis, the first from Y towards X. With angles 0 and
    // a quarter turn and a distance of 2, D is 2000 and the position is X = 0, Y = 2000, Z = 0,
    // apart from rounding.
    record.X = distance * std::sin(alpha) * std::sin(beta);
    record.Y = distance * std::cos(alpha) * std::sin(beta);
    record.Z = distance * std::cos(beta);
    const double w =
        ReadTriggeredValue(*m.Get(), &qbk::ITriggeredMeasurement::get_QuaternionW, "Quaternion.W");
    const double x =
        ReadTriggeredValue(*m.Get(), &qbk::ITriggeredMeasurement::get_QuaternionX, "Quaternion.X");
    const double y =
        ReadTriggeredValue(*m.Get(), &qbk::ITriggeredMeasurement::get_QuaternionY, "Quaternion.Y");
    const double z =
        ReadTriggeredValue(*m.Get(), &qbk::ITriggeredMeasurement::get_QuaternionZ, "Quaternion.Z");
    cMath::QuaternionToMatrix(w, x, y, z, record.Rotation);
    cComPtr<qbk::IMeasurementInfo> info;
    CheckCall(m->get_Info(info.Put()), "Info");
    // The call can succeed and still hand back no object, so the pointer is tested on its own.
    if (!info) RaiseErrorCode(result, kQBKNoMeasurementInfo, "No Info in ITriggeredMeasurementCOMPtr");
    int16_t first = 0;
    CheckCall(info->get_LedsUsed(&record.dwNbLEDsUsed), "Info.LedsUsed");
    CheckCall(info->get_Auxiliary(&record.dwAuxiliary), "Info.Auxiliary");
    CheckCall(info->get_Flags(&record.dwFlags), "Info.Flags");
    CheckCall(info->get_ProbeFaceId(&record.ProbeFaceID), "Info.ProbeFaceId");
    CheckCall(info->get_FirstMeasurement(&first), "Info.FirstMeasurement");
    // Any nonzero value, such as the -1 that COM uses for true, becomes 1.
    record.bFirstMeasurement = first != 0 ? 1 : 0;
}

std::string QBKCalendarText(double date)
{
    platform::SystemTime t;
    if (!VariantTimeToSystemTimeMs(date, t)) return platform::Format("%lf", date);
    return platform::Format("%02d.%02d.%04d %02d:%02d:%02d.%03d", t.wDay, t.wMonth, t.wYear, t.wHour,
                            t.wMinute, t.wSecond, t.wMilliseconds);
}

// A result of 0 can mean midnight as well as a date that does not convert.
uint32_t QBKMillisecondsOfDay(double date)
{
    platform::SystemTime t;
    if (!VariantTimeToSystemTimeMs(date, t)) return 0;
    // For 01:02:03.004 this gives ((1 * 60 + 2) * 60 + 3) * 1000 + 4 = 3723004.
    return ((t.wHour * 60u + t.wMinute) * 60u + t.wSecond) * 1000u + t.wMilliseconds;
}

void FillQBKMoverFrame(const sQBKMeasurementRecord& record, sMoverFrame& frame)
{
    frame.MoverInputType = MOVER_INPUT_POSE;
    frame.PositionWord = 1;
    frame.PoseTranslation[0] = record.X;
    frame.PoseTranslation[1] = record.Y;
    frame.PoseTranslation[2] = record.Z;
    std::copy(record.Rotation.begin(), record.Rotation.end(), std::begin(frame.PoseRotation));
    // Only the time of day goes into the frame, so stamps in a run across midnight start again
    // from 0. The order check in Number uses the full date instead.
    frame.SetTimeStamp(QBKMillisecondsOfDay(record.dtTimestamp));
    frame.SetTriggerIndex(record.dwTriggerIndex);
    frame.ProbeFaceId = record.ProbeFaceID;
    frame.FaceData[0] = record.dwFlags;
    frame.FaceData[1] = record.dwNbLEDsUsed;
    // The word's bytes are copied as they stand in memory, so a reader must copy them back the
    // same way.
    std::memcpy(frame.btReserved1012, &record.dwAuxiliary, sizeof record.dwAuxiliary);
}
