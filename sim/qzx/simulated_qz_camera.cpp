/*
 * Plays a camera whose frames are computed from a surface, an arm pose and a laser line. Setters
 * store these and mark the cached line points stale; the next trigger casts the rays again through
 * LinePoints(), Depth() and MoverOf(), then hands a copy to the event receiver given to Start().
 * Without a receiver, triggers and images send nothing. One non-recursive mutex guards all state,
 * so the private helpers expect it to be held and must not call the public methods that lock it.
 */
#include "sim/qzx/simulated_qz_camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kLiveMode = 3;
constexpr float kExposureTimeUs = 480.5f;
constexpr float kDelaySinceExposureUs = 120.0f;

// Cuts the text to fit and always terminates it: with size 4, "abcdef" becomes "abc". The size
// must be at least 1, or size - 1 would wrap around.
void CopyText(char* out, std::size_t size, const std::string& text)
{
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

cSimulatedQZCamera::cSimulatedQZCamera()
{
    SetSystemInfo({1, 2, 3, 4, 5}, "QZ v1.3.3.0", "QZ-HW 2", 4);
    m_ComPars = sQZComPars{{127, 0, 0, 1}, 40, {255, 0, 0, 0}, {}, {0x02, 0, 0, 0, 0, 0x01}};
    m_FlashInfo[0] = "LUT flash 1";
    m_FlashInfo[1] = "CrLUT flash 1";
}

void cSimulatedQZCamera::SetSystemInfo(const std::array<uint8_t, 5>& serial, const std::string& firmware,
                                       const std::string& hardware, int32_t pid)
{
    std::lock_guard lock(m_mutex);
    // Clearing first leaves no remains of a longer earlier text behind the new terminator.
    m_SystemInfo = {};
    std::copy(serial.begin(), serial.end(), m_SystemInfo.SerialNumber);
    CopyText(m_SystemInfo.Firmware, sizeof m_SystemInfo.Firmware, firmware);
    CopyText(m_SystemInfo.Hardware, sizeof m_SystemInfo.Hardware, hardware);
    m_SystemInfo.PID = pid;
}

void cSimulatedQZCamera::SetComPars(const sQZComPars& pars)
{
    std::lock_guard lock(m_mutex);
    m_ComPars = pars;
}

void cSimulatedQZCamera::SetReachable(bool reachable)
{
    std::lock_guard lock(m_mutex);
    m_bReachable = reachable;
}

void cSimulatedQZCamera::SetTemperature(float celsius)
{
    std::lock_guard lock(m_mutex);
    m_fTemperature = celsius;
}

void cSimulatedQZCamera::SetFov(const std::array<float, 6>& fov)
{
    std::lock_guard lock(m_mutex);
    m_Fov = fov;
}

void cSimulatedQZCamera::SetFlashTableInfo(qzapi::eQZTable table, const std::string& info)
{
    std::lock_guard lock(m_mutex);
    // The table value is used directly as an index into two texts, so it must be 0 or 1.
    m_FlashInfo[static_cast<std::size_t>(table)] = info;
}

void cSimulatedQZCamera::SetPlane(const std::array<double, 3>& normal, double offset)
{
    SetSurface(sSimulatedSurface::Plane(normal, offset));
}

void cSimulatedQZCamera::SetSphere(const std::array<double, 3>& centre, double radius)
{
    SetSurface(sSimulatedSurface::Sphere(centre, radius));
}

void cSimulatedQZCamera::SetSurface(const sSimulatedSurface& surface)
{
    std::lock_guard lock(m_mutex);
    m_Surface = surface;
    m_bLinePointsFresh = false;
}

void cSimulatedQZCamera::SetArmPose(const std::array<double, 12>& pose)
{
    std::lock_guard lock(m_mutex);
    // An identical pose keeps the cached points, so an arm at rest costs no new ray casting.
    if (pose == m_Pose) return;
    m_Pose = pose;
    m_bLinePointsFresh = false;
}

void cSimulatedQZCamera::SetLine(uint32_t count, double yMin, double yMax)
{
    std::lock_guard lock(m_mutex);
    m_dwLinePoints = count;
    m_dYMin = yMin;
    m_dYMax = yMax;
    m_bLinePointsFresh = false;
}

void cSimulatedQZCamera::SetProvidesTriggerCounter(bool provides)
{
    std::lock_guard lock(m_mutex);
    m_bTriggerCounter = provides;
}

void cSimulatedQZCamera::SetTriggerPeriodUs(float period)
{
    std::lock_guard lock(m_mutex);
    m_fPeriodUs = period;
}

std::array<double, 3> cSimulatedQZCamera::ToMover(const std::array<double, 3>& sensor) const
{
    std::lock_guard lock(m_mutex);
    return MoverOf(sensor);
}

// Rotates by rows, then adds the translation. With no rotation and a translation of (10, 0, 5),
// the sensor point (0, 2, -200) becomes (10, 2, -195).
std::array<double, 3> cSimulatedQZCamera::MoverOf(const std::array<double, 3>& s) const
{
    const std::array<double, 12>& p = m_Pose;
    return {p[0] * s[0] + p[1] * s[1] + p[2] * s[2] + p[9], p[3] * s[0] + p[4] * s[1] + p[5] * s[2] + p[10],
            p[6] * s[0] + p[7] * s[1] + p[8] * s[2] + p[11]};
}

double cSimulatedQZCamera::DistanceFromSurface(const std::array<double, 3>& q) const
{
    std::lock_guard lock(m_mutex);
    return m_Surface.Distance(q);
}

bool cSimulatedQZCamera::Depth(double y, double& z) const
{
    // The ray o + t d in mover coordinates, t >= 0, with z = -t in the sensor.
    const std::array<double, 3> o = MoverOf({0, y, 0});
    // The sensor's -z axis in mover coordinates is the negated third column of the rotation. With
    // the default pose and the plane z = -200, the ray meets the surface at t = 200, giving a
    // depth of -200.
    const std::array<double, 3> d = {-m_Pose[2], -m_Pose[5], -m_Pose[8]};
    double t = 0;
    if (!m_Surface.Hit(o, d, t)) return false;
    z = -t;
    return true;
}

const std::vector<float>& cSimulatedQZCamera::LinePoints()
{
    if (m_bLinePointsFresh) return m_LinePoints;
    m_LinePoints.clear();
    for (uint32_t i = 0; i < m_dwLinePoints; ++i) {
        // Spreads the rays evenly with both ends included: five from -40 to 40 lie at -40, -20, 0,
        // 20 and 40. A single ray sits at yMin, which avoids dividing by zero.
        const double y =
            m_dwLinePoints > 1 ? m_dYMin + (m_dYMax - m_dYMin) * i / (m_dwLinePoints - 1) : m_dYMin;
        double z = 0;
        // A ray that misses adds no point, so a frame can hold fewer points than the line has
        // rays, or none.
        if (!Depth(y, z)) continue;
        m_LinePoints.insert(m_LinePoints.end(), {0.0f, static_cast<float>(y), static_cast<float>(z)});
    }
    m_bLinePointsFresh = true;
    return m_LinePoints;
}

bool cSimulatedQZCamera::Trigger()
{
    // Triggers() has released the mutex again before the numbered overload locks it.
    return Trigger(Triggers() + 1);
}

bool cSimulatedQZCamera::Trigger(uint32_t number)
{
    std::lock_guard lock(m_mutex);
    // A refused trigger returns before the count is touched, so it uses up no number.
    if (m_pEvents == nullptr || m_lOperationMode == kLiveMode) return false;
    m_dwTriggers = number;
    // Copied on purpose: the copy is moved to the receiver while the cache stays intact for the
    // next trigger.
    std::vector<float> points = LinePoints();
    sQZFrameInfo info{};
    info.ExposureTime = kExposureTimeUs;
    info.FrameInfo = m_dwTriggers;
    info.TriggerNumber[0] = m_bTriggerCounter ? static_cast<int32_t>(m_dwTriggers) : 0;
    info.DelaySinceLastTrigger[0] = m_fPeriodUs;
    info.DelaySinceExposure[0] = kDelaySinceExposureUs;
    // The receiver is called with the mutex held, so it must not call back into this camera from
    // the same thread.
    m_pEvents->PointFrame(std::move(points), info);
    return true;
}

bool cSimulatedQZCamera::SendImage(uint32_t width, uint32_t height)
{
    std::lock_guard lock(m_mutex);
    if (m_pEvents == nullptr || m_lOperationMode != kLiveMode) return false;
    std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height);
    for (uint32_t x = 0; x < width; ++x)
        for (uint32_t y = 0; y < height; ++y)
            pixels[static_cast<std::size_t>(x) * height + y] = static_cast<uint8_t>(x + y);
    m_pEvents->Image(width, height, std::move(pixels));
    return true;
}

bool cSimulatedQZCamera::IsStarted() const
{
    std::lock_guard lock(m_mutex);
    return m_pEvents != nullptr;
}

uint32_t cSimulatedQZCamera::Triggers() const
{
    std::lock_guard lock(m_mutex);
    return m_dwTriggers;
}

bool cSimulatedQZCamera::IsReachable()
{
    std::lock_guard lock(m_mutex);
    return m_bReachable;
}

float cSimulatedQZCamera::Temperature()
{
    std::lock_guard lock(m_mutex);
    return m_fTemperature;
}

sQZSystemInfo cSimulatedQZCamera::SystemInfo()
{
    std::lock_guard lock(m_mutex);
    return m_SystemInfo;
}

sQZComPars cSimulatedQZCamera::ComPars()
{
    std::lock_guard lock(m_mutex);
    return m_ComPars;
}

void cSimulatedQZCamera::Fov(float fov[6])
{
    std::lock_guard lock(m_mutex);
    std::copy(m_Fov.begin(), m_Fov.end(), fov);
}

std::string cSimulatedQZCamera::FlashTableInfo(qzapi::eQZTable table)
{
    std::lock_guard lock(m_mutex);
    return m_FlashInfo[static_cast<std::size_t>(table)];
}

// Only the receiver's address is kept, so it must stay alive until Stop(). The count restarts at
// zero, which makes the first unnumbered trigger number 1.
void cSimulatedQZCamera::Start(qzapi::IQZCameraEvents& events, int32_t operationMode)
{
    std::lock_guard lock(m_mutex);
    m_pEvents = &events;
    m_lOperationMode = operationMode;
    m_dwTriggers = 0;
}

void cSimulatedQZCamera::Stop()
{
    // Taking the mutex waits for a frame or image being delivered, so the receiver gets no further
    // calls once this returns, unless the camera is started again.
    std::lock_guard lock(m_mutex);
    m_pEvents = nullptr;
}
