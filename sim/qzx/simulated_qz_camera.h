#pragma once
// cSimulatedQZCamera: a QZ camera for the camera library stand-in. Tests set its
// identity, network parameters, field of view, flash tables, temperature and
// whether it answers; a trigger makes one point frame, an image call one image,
// while the camera runs in the matching operation mode.
//
// Its points lie on a surface the test chooses (a plane or a sphere), seen from
// the arm pose it is told about: the laser line is the sensor's x = 0 plane, each
// of its rays starts at (0, y, 0) and looks along -z; the pose (rotation row by
// row, then translation, as the kinematic model writes it) takes sensor
// coordinates to the mover's. The line's points are worked out once for a pose,
// surface and line, and sent again by every trigger until one of them changes.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sim/surface/simulated_surface.h"
#include "vendorlibs/qzx/qz_camera_device.h"

class cSimulatedQZCamera : public qzapi::IQZCameraDevice {
public:
    cSimulatedQZCamera();

    // Identity: serial bytes, firmware and hardware texts, product id.
    void SetSystemInfo(const std::array<uint8_t, 5>& serial, const std::string& firmware,
                       const std::string& hardware, int32_t pid);
    void SetComPars(const sQZComPars& pars);
    void SetReachable(bool reachable);
    void SetTemperature(float celsius);
    void SetFov(const std::array<float, 6>& fov);
    void SetFlashTableInfo(qzapi::eQZTable table, const std::string& info);

    // The surface: the plane n . p = offset (n of length 1), or a sphere.
    void SetPlane(const std::array<double, 3>& normal, double offset);
    void SetSphere(const std::array<double, 3>& centre, double radius);
    void SetSurface(const sSimulatedSurface& surface);
    // The arm pose for the next triggers (12 values).
    void SetArmPose(const std::array<double, 12>& pose);
    // The laser line: `count` rays from y = yMin to y = yMax.
    void SetLine(uint32_t count, double yMin, double yMax);
    // Without a trigger counter the frames carry trigger number 0.
    void SetProvidesTriggerCounter(bool provides);
    void SetTriggerPeriodUs(float period);

    // One trigger: a point frame with the next trigger number when the camera runs
    // in a point mode; false (nothing sent) otherwise.
    bool Trigger();
    // One trigger numbered by whoever sent it (the arm's trigger counter); the next
    // unnumbered trigger follows it.
    bool Trigger(uint32_t number);
    // One image of `width` x `height` grey pixels (column by column, pixel value
    // = column + row) when the camera runs in live mode; false otherwise.
    bool SendImage(uint32_t width, uint32_t height);
    // The mover coordinates of a sensor point under the current pose.
    std::array<double, 3> ToMover(const std::array<double, 3>& sensor) const;
    // The distance of a mover point from the surface.
    double DistanceFromSurface(const std::array<double, 3>& point) const;
    bool IsStarted() const;
    uint32_t Triggers() const;

    // IQZCameraDevice.
    bool IsReachable() override;
    float Temperature() override;
    sQZSystemInfo SystemInfo() override;
    sQZComPars ComPars() override;
    void Fov(float fov[6]) override;
    std::string FlashTableInfo(qzapi::eQZTable table) override;
    void Start(qzapi::IQZCameraEvents& events, int32_t operationMode) override;
    void Stop() override;

private:
    // ToMover, with the lock held.
    std::array<double, 3> MoverOf(const std::array<double, 3>& sensor) const;
    // The depth (sensor z) at which the ray of `y` meets the surface; false for none.
    bool Depth(double y, double& z) const;
    // The points of the line (x, y, z each) under the current pose, with the lock held.
    const std::vector<float>& LinePoints();

    mutable std::mutex m_mutex;
    sQZSystemInfo m_SystemInfo{};
    sQZComPars m_ComPars{};
    bool m_bReachable = true;
    float m_fTemperature = 40.0f;
    std::array<float, 6> m_Fov{-165.0f, 50.0f, -50.0f, -255.0f, 70.0f, -70.0f};
    std::string m_FlashInfo[2];
    sSimulatedSurface m_Surface = sSimulatedSurface::Plane({0, 0, 1}, -200);
    std::array<double, 12> m_Pose{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    uint32_t m_dwLinePoints = 64;
    double m_dYMin = -40;
    double m_dYMax = 40;
    bool m_bTriggerCounter = true;
    float m_fPeriodUs = 10000.0f;
    qzapi::IQZCameraEvents* m_pEvents = nullptr;
    int32_t m_lOperationMode = 0;
    uint32_t m_dwTriggers = 0;
    std::vector<float> m_LinePoints;
    bool m_bLinePointsFresh = false;
};
