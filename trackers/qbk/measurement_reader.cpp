/*
 * Turns a measurement object of the tracker library into a plain record and hands it to the queue.
 * ReadMeasurement tries four interfaces in a fixed order; the ones that answer fill in position or
 * rotation, while the information and environment objects met on the way are kept and read last. A
 * failed library call travels as an exception from Check up to PushMeasurement, which turns it
 * into a log line and a result code for its caller.
 */
#include "trackers/qbk/measurement_reader.h"

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/vector_math.h"
#include "trackers/qbk/measurement_queue.h"

namespace {

// Turns a failure code into an exception, so the readers can run straight on without testing each
// call; `what` names the step in the log.
void Check(qbk::HResult hr, const char* what)
{
    if (qbk::Failed(hr)) throw sQBKComError{hr, what};
}

double ReadValue(const cComPtr<qbk::IValue>& value, const char* what)
{
    // A getter may succeed and still deliver no object; that counts as a pointer error instead of
    // being dereferenced.
    if (!value) throw sQBKComError{qbk::E_Pointer, what};
    double v = 0;
    Check(value->get_Value(&v), what);
    return v;
}

template <class Get>
double ReadValue(Get get, const char* what)
{
    cComPtr<qbk::IValue> value;
    Check(get(value.Put()), what);
    // This picks the plain overload above, not this template again: a function that is no template
    // wins when both match equally well.
    return ReadValue(value, what);
}

// Orders 1 and 3: the time stamp, the position (answering `positionIid`), and the
// information and environment objects kept for later.
void ReadPositionPart(qbk::IPositionMeasurement* m, const qbk::Guid& positionIid,
                      sQBKMeasurementRecord& record, cComPtr<qbk::IMeasurementInfo>& info,
                      cComPtr<qbk::IValue> (&environment)[3])
{
    Check(m->get_TimeStamp(&record.dtTimestamp), "TimeStamp");
    cComPtr<qbk::IPosition> position;
    Check(m->get_Position(position.Put()), "Position");
    qbk::HResult hr = qbk::S_Ok;
    // The same C++ interface is asked for under the identifier of the wanted kind, so one reader
    // serves both moving and stationary positions. The code is checked before `values` is used.
    auto values = position.Query<qbk::IPosition>(positionIid, hr);
    Check(hr, "Position");
    record.X = ReadValue([&](qbk::IValue** v) { return values->get_X(v); }, "Position.X");
    record.Y = ReadValue([&](qbk::IValue** v) { return values->get_Y(v); }, "Position.Y");
    record.Z = ReadValue([&](qbk::IValue** v) { return values->get_Z(v); }, "Position.Z");
    Check(m->get_Info(info.Put()), "Info");
    Check(m->get_Environment1(environment[0].Put()), "Environment");
    Check(m->get_Environment2(environment[1].Put()), "Environment");
    Check(m->get_Environment3(environment[2].Put()), "Environment");
}

// Orders 2 and 4: the rotation (answering `rotationIid`) as a matrix.
void ReadRotationPart(qbk::IPoseMeasurement* m, const qbk::Guid& rotationIid, sQBKMeasurementRecord& record)
{
    cComPtr<qbk::IRotation> rotation;
    Check(m->get_Rotation(rotation.Put()), "Rotation");
    qbk::HResult hr = qbk::S_Ok;
    auto q = rotation.Query<qbk::IRotation>(rotationIid, hr);
    Check(hr, "Rotation");
    const double w = ReadValue([&](qbk::IValue** v) { return q->get_W(v); }, "Rotation.W");
    const double x = ReadValue([&](qbk::IValue** v) { return q->get_X(v); }, "Rotation.X");
    const double y = ReadValue([&](qbk::IValue** v) { return q->get_Y(v); }, "Rotation.Y");
    const double z = ReadValue([&](qbk::IValue** v) { return q->get_Z(v); }, "Rotation.Z");
    // The scalar part w goes first, then x, y and z; another order would give a different
    // rotation.
    cMath::QuaternionToMatrix(w, x, y, z, record.Rotation);
}

// A query that the object does not answer is no error; any other failure is.
template <class T>
cComPtr<T> Ask(qbk::IUnknown* object, const qbk::Guid& iid)
{
    cComPtr<T> result;
    const qbk::HResult hr = object->QueryInterface(iid, reinterpret_cast<void**>(result.Put()));
    // The empty pointer makes the caller's `if` skip that kind.
    if (hr == qbk::E_NoInterface) return {};
    Check(hr, "QueryInterface");
    return result;
}

}  // namespace

void ReadMeasurement(qbk::IUnknown* measurement, bool dro, sQBKMeasurementRecord& record)
{
    // The reset has to come before the flag is set, since it would wipe it. Both happen before the
    // null test, so a failed read still leaves a new record with its flag.
    record.Reset();
    record.bDRO = dro ? 1 : 0;
    if (!measurement) throw sQBKComError{qbk::E_Pointer, "Measurement"};
    cComPtr<qbk::IMeasurementInfo> info;
    cComPtr<qbk::IValue> environment[3];

    // The order of the four blocks decides the kind. An object that answers both position and pose
    // first gets Type 2 with X, Y and Z, then Type 3 with the rotation, and ends as a pose that
    // has its position too.
    if (auto m = Ask<qbk::IPositionMeasurement>(measurement, qbk::IID_MeasurementPosition)) {
        record.Type = 2;
        ReadPositionPart(m.Get(), qbk::IID_Position, record, info, environment);
    }
    if (auto m = Ask<qbk::IPoseMeasurement>(measurement, qbk::IID_MeasurementPose)) {
        record.Type = 3;
        ReadRotationPart(m.Get(), qbk::IID_Rotation, record);
    }
    if (auto m = Ask<qbk::IPositionMeasurement>(measurement, qbk::IID_StationaryPosition)) {
        record.Type = 0;
        ReadPositionPart(m.Get(), qbk::IID_StationaryPositionValue, record, info, environment);
    }
    if (auto m = Ask<qbk::IStationaryPoseMeasurement>(measurement, qbk::IID_StationaryPose)) {
        record.Type = 1;
        ReadRotationPart(m.Get(), qbk::IID_StationaryRotation, record);
        // The stationary pose brings its own information object, which is the one read below.
        Check(m->get_Info(info.Put()), "Info");
    }

    // An object that answers just the moving pose interface has no information object here, and
    // these fields keep their reset values.
    if (info) {
        int16_t first = 0;
        Check(info->get_LedsUsed(&record.dwNbLEDsUsed), "Info.LedsUsed");
        Check(info->get_Auxiliary(&record.dwAuxiliary), "Info.Auxiliary");
        Check(info->get_Flags(&record.dwFlags), "Info.Flags");
        Check(info->get_ProbeFaceId(&record.ProbeFaceID), "Info.ProbeFaceId");
        Check(info->get_FirstMeasurement(&first), "Info.FirstMeasurement");
        // Any nonzero flag is brought to 1, so -1 and 1 read alike.
        record.bFirstMeasurement = first != 0 ? 1 : 0;
    }
    // A value object that was not delivered leaves its environment entry as reset.
    if (environment[0]) record.Environment.SetValue1(ReadValue(environment[0], "Environment"));
    if (environment[1]) record.Environment.SetValue2(ReadValue(environment[1], "Environment"));
    if (environment[2]) record.Environment.SetValue3(ReadValue(environment[2], "Environment"));
}

ResultCode PushMeasurement(cQBKMeasurementQueue& queue, qbk::IUnknown* measurement, bool dro)
{
    constexpr const char* kMethod = "cVentrelTrackerMoverQBK::PushMeasurement";
    sQBKMeasurementRecord record;
    try {
        ReadMeasurement(measurement, dro, record);
        // The queue's own code, such as the one for a full queue, passes through unchanged; the
        // exceptions caught below end in the unknown error.
        return queue.QueueMeasurement(record);
    } catch (const sQBKComError& error) {
        LogError("%s(%d) - %s -> 0x%lx", kMethod, __LINE__, error.what, static_cast<uint32_t>(error.hr));
    } catch (const cRaisedError& error) {
        LogError("%s(%d) - %s", kMethod, __LINE__, error.what());
    }
    return ORX_ERROR_UNKNOWN;
}
