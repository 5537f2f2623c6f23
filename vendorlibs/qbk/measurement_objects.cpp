// The stand-in's measurement objects: values, positions, rotations, measurement
// information and the measurement itself, each answering the identifiers the
// tracker's objects answer.

#include <atomic>
#include <new>

#include "vendorlibs/qbk/objects.h"
#include "vendorlibs/qbk/qbk_script.h"

namespace qbk::standin {
namespace {

// One class serves the components of both positions and rotations: it answers the two value
// identifiers with the same pointer, so NewValue need not know which kind of object asked.
class Value final : public RefCounted<IValue> {
public:
    explicit Value(double value) : m_value(value) {}
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(
            iid, object,
            {{IID_Value, static_cast<IValue*>(this)}, {IID_RotationValue, static_cast<IValue*>(this)}});
    }
    HResult get_Value(double* value) override
    {
        if (!value) return E_Pointer;
        *value = m_value;
        return S_Ok;
    }

private:
    double m_value;
};

// Hands out a fresh object per call with a count of one, which the caller releases. Two reads of
// the same coordinate therefore give two separate objects.
HResult NewValue(double v, IValue** out)
{
    if (!out) return E_Pointer;
    *out = new Value(v);
    return S_Ok;
}

// Answers the identifier it was built with, so the same class stands for a live position and a
// stationary one. It holds its own copy of the coordinates and does not depend on the
// measurement's lifetime.
class Position final : public RefCounted<IPosition> {
public:
    Position(const double (&xyz)[3], const Guid& iid) : m_iid(iid), m_xyz{xyz[0], xyz[1], xyz[2]} {}
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{m_iid, static_cast<IPosition*>(this)}});
    }
    HResult get_X(IValue** value) override { return NewValue(m_xyz[0], value); }
    HResult get_Y(IValue** value) override { return NewValue(m_xyz[1], value); }
    HResult get_Z(IValue** value) override { return NewValue(m_xyz[2], value); }

private:
    Guid m_iid;
    double m_xyz[3];
};

class Rotation final : public RefCounted<IRotation> {
public:
    // The array is in the order W, X, Y, Z: {1, 0, 0, 0} gives 1 from get_W and 0 from the other
    // three.
    Rotation(const double (&q)[4], const Guid& iid) : m_iid(iid), m_q{q[0], q[1], q[2], q[3]} {}
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{m_iid, static_cast<IRotation*>(this)}});
    }
    HResult get_W(IValue** value) override { return NewValue(m_q[0], value); }
    HResult get_X(IValue** value) override { return NewValue(m_q[1], value); }
    HResult get_Y(IValue** value) override { return NewValue(m_q[2], value); }
    HResult get_Z(IValue** value) override { return NewValue(m_q[3], value); }

private:
    Guid m_iid;
    double m_q[4];
};

// T is deduced from both arguments, so a field's type has to match the out parameter exactly; a
// uint32_t field put through an int32_t pointer does not compile.
template <class T>
HResult Put(T* out, T value)
{
    if (!out) return E_Pointer;
    *out = value;
    return S_Ok;
}

// Copies the whole scripted record, so it stays readable after the measurement that made it is
// released.
class MeasurementInfo final : public RefCounted<IMeasurementInfo> {
public:
    explicit MeasurementInfo(const QBKScriptedMeasurement& s) : m_s(s) {}
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        return Answer(iid, object, {{IID_MeasurementInfo, static_cast<IMeasurementInfo*>(this)}});
    }
    HResult get_Flags(uint32_t* v) override { return Put(v, m_s.flags); }
    HResult get_ProbeFaceId(int32_t* v) override { return Put(v, m_s.probeFaceId); }
    HResult get_Auxiliary(uint32_t* v) override { return Put(v, m_s.auxiliary); }
    HResult get_LedsUsed(uint32_t* v) override { return Put(v, m_s.ledsUsed); }
    HResult get_FirstMeasurement(int16_t* v) override { return Put(v, m_s.firstMeasurement); }

private:
    QBKScriptedMeasurement m_s;
};

// One measurement; which of its faces it answers depends on its kind.
class Measurement final : public IPositionMeasurement,
                          public IStationaryPoseMeasurement,
                          public ITriggeredMeasurement {
public:
    explicit Measurement(const QBKScriptedMeasurement& s) : m_s(s) {}

    // Three bases each bring their own IUnknown, so the pointer handed out has to be the cast to
    // the face asked for. A QBK_MEASUREMENT_POSE object answers the live position and the pose but
    // neither stationary face; a QBK_MEASUREMENT_TRIGGERED one answers just IUnknown and the
    // triggered face.
    HResult QueryInterface(const Guid& iid, void** object) override
    {
        if (!object) return E_Pointer;
        *object = nullptr;
        const bool stationary =
            m_s.kind == QBK_MEASUREMENT_STATIONARY_POSITION || m_s.kind == QBK_MEASUREMENT_STATIONARY_POSE;
        const bool live = m_s.kind == QBK_MEASUREMENT_POSITION || m_s.kind == QBK_MEASUREMENT_POSE;
        // IUnknown goes through IPositionMeasurement whatever the kind, so that query gives the
        // same address each time and can serve to compare identity.
        if (iid == IID_IUnknown || (iid == IID_MeasurementPosition && live) ||
            (iid == IID_StationaryPosition && stationary))
            *object = static_cast<IPositionMeasurement*>(this);
        else if (iid == IID_MeasurementPose && m_s.kind == QBK_MEASUREMENT_POSE)
            *object = static_cast<IPoseMeasurement*>(this);
        else if (iid == IID_StationaryPose && m_s.kind == QBK_MEASUREMENT_STATIONARY_POSE)
            *object = static_cast<IStationaryPoseMeasurement*>(this);
        else if (iid == IID_TriggeredMeasurement && m_s.kind == QBK_MEASUREMENT_TRIGGERED)
            *object = static_cast<ITriggeredMeasurement*>(this);
        else
            return E_NoInterface;
        AddRef();
        return S_Ok;
    }
    // This pair overrides the counting methods of all three bases, so a reference taken through
    // one face may be released through another.
    uint32_t AddRef() override { return ++m_count; }
    uint32_t Release() override
    {
        // The new count is kept in a local because the object, m_count included, may be gone
        // before the return.
        const uint32_t left = --m_count;
        if (left == 0) delete this;
        return left;
    }

    HResult get_TimeStamp(double* date) override { return Put(date, m_s.date); }
    HResult get_Environment1(IValue** value) override { return NewValue(m_s.environment[0], value); }
    HResult get_Environment3(IValue** value) override { return NewValue(m_s.environment[2], value); }
    HResult get_Environment2(IValue** value) override { return NewValue(m_s.environment[1], value); }
    HResult get_Position(IPosition** position) override
    {
        if (!position) return E_Pointer;
        // The scripted failure leaves *position as the caller had it.
        if (m_s.failPosition) return E_Fail;
        const bool stationary =
            m_s.kind == QBK_MEASUREMENT_STATIONARY_POSITION || m_s.kind == QBK_MEASUREMENT_STATIONARY_POSE;
        *position = new Position(m_s.xyz, stationary ? IID_StationaryPositionValue : IID_Position);
        return S_Ok;
    }
    // This single override answers get_Info for the position, stationary pose and triggered faces
    // alike.
    HResult get_Info(IMeasurementInfo** info) override
    {
        if (!info) return E_Pointer;
        *info = new MeasurementInfo(m_s);
        return S_Ok;
    }
    // A triggered pose: the script's xyz are alpha, beta and the distance.
    HResult get_Angle1(double* alpha) override { return Put(alpha, m_s.xyz[0]); }
    HResult get_Angle2(double* beta) override { return Put(beta, m_s.xyz[1]); }
    HResult get_Distance(double* distance) override { return Put(distance, m_s.xyz[2]); }
    HResult get_QuaternionW(double* w) override { return Put(w, m_s.quaternion[0]); }
    HResult get_QuaternionX(double* x) override { return Put(x, m_s.quaternion[1]); }
    HResult get_QuaternionY(double* y) override { return Put(y, m_s.quaternion[2]); }
    HResult get_QuaternionZ(double* z) override { return Put(z, m_s.quaternion[3]); }
    HResult get_Rotation(IRotation** rotation) override
    {
        if (!rotation) return E_Pointer;
        *rotation =
            new Rotation(m_s.quaternion,
                         m_s.kind == QBK_MEASUREMENT_STATIONARY_POSE ? IID_StationaryRotation : IID_Rotation);
        return S_Ok;
    }

private:
    // Private, so code outside the class cannot delete a measurement or put one on the stack; it
    // ends through Release.
    ~Measurement() = default;

    QBKScriptedMeasurement m_s;
    std::atomic<uint32_t> m_count{1};
};

}  // namespace
}  // namespace qbk::standin

// The script is copied into the object, so the caller's record is not referred to afterwards.
// *measurement is written on success alone and carries one reference. The cast picks one of the
// three IUnknown bases, the same one that QueryInterface gives for IID_IUnknown.
extern "C" qbk::HResult QBKScript_CreateMeasurement(const QBKScriptedMeasurement* script,
                                                    qbk::IUnknown** measurement)
{
    if (!script || !measurement) return qbk::E_Pointer;
    auto* object = new (std::nothrow) qbk::standin::Measurement(*script);
    if (!object) return qbk::E_Fail;
    *measurement = static_cast<qbk::IPositionMeasurement*>(object);
    return qbk::S_Ok;
}
