#pragma once
// cSimulatedBrXSensor: a BRX sensor for the scanner kit, in process. Tests choose
// its description (type, versions, capabilities, mode tables, keystone), how many
// times it answers "not ready", the answer of any kit call, the latches its
// trigger source gives and the surface it measures; they read back the settings
// and the latch matrices the kit received.
//
// The surface (a plane or a sphere) lies in mover coordinates. A stripe is
// measured from the sensor pose of its first latch: the laser line is the
// sensor's x axis from -half width to +half width (y = 0), and each point is
// where the sensor's z line through it meets the surface, in front of the sensor
// first (z > 0), else behind it. The pose is the sensor's true one at that latch
// when the sensor knows it (trueSensorPoses), else the one the kit was given: a
// latch matrix that the mover got wrong then puts the points off the surface.

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sim/surface/simulated_surface.h"
#include "vendorlibs/brx/brx_sensor.h"

class cSimulatedBrXSensor : public brxkit::IBrXSensor {
public:
    cSimulatedBrXSensor();

    // The next `times` calls of `call` answer `code`.
    void InjectCode(const std::string& call, int32_t code, int times = 1);
    // Latches seen by the trigger source.
    void AddLatches(int32_t count) { m_lLatchesSeen += count; }

    int32_t InjectedCode(std::string_view call) override;
    int32_t Connect(const std::string& address, uint16_t port, bool powerOn) override;
    void Release() override;
    bool IsConnected() const override { return bConnected; }
    void SetPower(bool on) override { bPowered = on; }
    const brxkit::sBrXSensorDescription& Description() const override { return description; }
    int32_t Setting(std::string_view name) const override;
    void SetSetting(std::string_view name, int32_t value) override;
    void SetRealSetting(std::string_view name, double value) override;
    void StartAcquisition() override;
    void EndAcquisition() override { bAcquiring = false; }
    int32_t LatchesSeen() const override { return m_lLatchesSeen; }
    void LatchAdded(int32_t latch, const double* matrix) override;
    void MeasureStripe(int32_t latch, const double* pose, BRXSCANPT* points, uint32_t count) override;
    void ReadLocalData(uint8_t* buffer, std::size_t size) const override;
    void WriteLocalData(const uint8_t* buffer, std::size_t size) override;

    brxkit::sBrXSensorDescription description;
    int nNotReadyAnswers = 0;  // "not ready" answers before the sensor connects
    bool bNeverReady = false;
    int32_t lLatchesAtStart = 0;  // latches seen at once when an acquisition starts
    sSimulatedSurface surface = sSimulatedSurface::Plane({0, 0, 1}, -100);
    double dLineHalfWidth = 20;

    bool bConnected = false;
    bool bPowered = false;
    bool bAcquiring = false;
    int nConnects = 0;
    int nReleases = 0;
    std::string sAddress;
    uint16_t wPort = 0;
    std::map<std::string, int32_t, std::less<>> settings;
    std::map<std::string, double, std::less<>> realSettings;
    // Every setting written, in order, as "name=value".
    std::vector<std::string> settingsWritten;
    // The matrices the kit received, as it received them; entry i: latch i + 1.
    std::vector<std::array<double, 12>> latchMatrices;
    // Where the scanner truly was at a trigger, as the mover's frame for it should
    // say (its pose rotation, then translation, in mover coordinates); false when
    // not known. The driver turns it into the sensor's true pose at that latch.
    std::function<bool(uint32_t trigger, std::array<double, 12>& pose)> trueMoverPose;
    // The sensor's true pose by latch (rotation row by row, then translation).
    std::map<int32_t, std::array<double, 12>> trueSensorPoses;
    std::array<uint8_t, brxkit::kLocalDataSize> localData{};
    // How many times each kit call reached the sensor.
    std::map<std::string, int, std::less<>> calls;

private:
    std::map<std::string, std::deque<int32_t>, std::less<>> m_Injected;
    int32_t m_lLatchesSeen = 0;
};
