/*
 * Plays the sensor's side of the kit in memory: it answers connection attempts, keeps settings and
 * local data, counts latches and computes stripes by intersecting sensor lines with the surface.
 * StartAcquisition resets the per-run state, after which latches, matrices and true poses build up
 * until the next start. MeasureStripe then looks up the true pose by latch number before it falls
 * back on the caller's pose.
 */
#include "sim/brx/simulated_brx_sensor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace brxkit;

cSimulatedBrXSensor::cSimulatedBrXSensor()
{
    description.iType = 12;
    description.sVersion = "4.2.1";
    description.sSysVersion = "brX system 7.1\r\nbuild 2211";
    description.iSysFunction = kSysFunctionFreeLatch | kSysFunctionHighDefinition | kSysFunctionDataStorage;
    description.dZBaseOffset = 100;
    description.dZNear = 50;
    description.dZFar = 150;
    const double maxKeyStone[4] = {50, -50, 300, 100};
    std::memcpy(description.dMaxKeyStone, maxKeyStone, sizeof(maxKeyStone));
    description.iKeyStoneMode = 1;
    // The six modes differ only in name.
    for (int mode = 0; mode < 6; ++mode) {
        sBrXMode m;
        m.sName = "Mode " + std::to_string(mode + 1);
        // Width, pitch, points per line, lines per second, angle, minimum free latch frequency.
        const double parameters[kModeParameterCount] = {100, 0.1, 64, 200, 30, 100};
        std::memcpy(m.dParameters, parameters, sizeof(parameters));
        m.CalculatedParameters.values = {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0};
        description.modes.push_back(m);
    }
    description.sensitivities = {{true, "Normal"}, {true, "High"}};
}

void cSimulatedBrXSensor::InjectCode(const std::string& call, int32_t code, int times)
{
    // Codes are queued behind earlier ones for the same call, so injecting 5 twice and then 7 once
    // answers 5, 5, 7 and after that 0.
    auto& codes = m_Injected[call];
    for (int i = 0; i < times; ++i) codes.push_back(code);
}

int32_t cSimulatedBrXSensor::InjectedCode(std::string_view call)
{
    // The call is counted even when no code is waiting.
    ++calls[std::string(call)];
    const auto found = m_Injected.find(call);
    if (found == m_Injected.end() || found->second.empty()) return 0;
    const int32_t code = found->second.front();
    found->second.pop_front();
    return code;
}

int32_t cSimulatedBrXSensor::Connect(const std::string& address, uint16_t port, bool powerOn)
{
    sAddress = address;
    wPort = port;
    // This comes before the countdown, so a sensor that is never ready uses up none of its limited
    // refusals. Address and port are recorded even for refused attempts.
    if (bNeverReady) return kCodeNotReady;
    // With a count of 2 the first two attempts are refused and the third connects.
    if (nNotReadyAnswers > 0) {
        --nNotReadyAnswers;
        return kCodeNotReady;
    }
    ++nConnects;
    bConnected = true;
    bPowered = powerOn;
    return 0;
}

void cSimulatedBrXSensor::Release()
{
    ++nReleases;
    // Releasing also ends an acquisition, but settings, latch matrices and the latch count remain
    // readable.
    bConnected = false;
    bAcquiring = false;
}

int32_t cSimulatedBrXSensor::Setting(std::string_view name) const
{
    // A setting that was never written reads as 0.
    const auto found = settings.find(name);
    return found != settings.end() ? found->second : 0;
}

void cSimulatedBrXSensor::SetSetting(std::string_view name, int32_t value)
{
    settings[std::string(name)] = value;
    settingsWritten.push_back(std::string(name) + "=" + std::to_string(value));
}

void cSimulatedBrXSensor::SetRealSetting(std::string_view name, double value)
{
    realSettings[std::string(name)] = value;
}

void cSimulatedBrXSensor::StartAcquisition()
{
    bAcquiring = true;
    // Old matrices and poses must go along with the old count, because latch numbers start over
    // and a stale pose would otherwise be taken for a new latch.
    m_lLatchesSeen = lLatchesAtStart;
    latchMatrices.clear();
    trueSensorPoses.clear();
}

void cSimulatedBrXSensor::LatchAdded(int32_t, const double* matrix)
{
    std::array<double, 12> m;
    std::memcpy(m.data(), matrix, sizeof(double) * m.size());
    // The latch number is ignored: a matrix's place comes from its order of arrival alone.
    latchMatrices.push_back(m);
}

void cSimulatedBrXSensor::MeasureStripe(int32_t latch, const double* pose, BRXSCANPT* points, uint32_t count)
{
    // One pose serves the whole stripe, so movement between its points is not simulated.
    if (const auto known = trueSensorPoses.find(latch); known != trueSensorPoses.end())
        pose = known->second.data();
    // The sensor's z axis in mover coordinates: the third column of the rotation.
    const sSimulatedSurface::Vector direction = {pose[2], pose[5], pose[8]};
    for (uint32_t i = 0; i < count; ++i) {
        BRXSCANPT& point = points[i];
        std::memset(&point, 0, sizeof(point));
        // Spreads the points evenly, both ends included: 5 points with half width 20 lie at -20,
        // -10, 0, 10 and 20. A single point sits at 0, which avoids dividing by zero.
        const double x = count > 1 ? -dLineHalfWidth + 2 * dLineHalfWidth * i / (count - 1) : 0;
        // Where the sensor point (x, 0, 0) lies in mover coordinates.
        const sSimulatedSurface::Vector origin = {pose[0] * x + pose[9], pose[3] * x + pose[10],
                                                  pose[6] * x + pose[11]};
        // The line meets the surface in front of the sensor, else behind it (z < 0).
        const sSimulatedSurface::Vector back = {-direction[0], -direction[1], -direction[2]};
        double z = 0;
        if (surface.Hit(origin, direction, z)) {
        } else if (surface.Hit(origin, back, z)) {
            // The search ran along the reversed axis, so a hit at distance 30 becomes z = -30.
            z = -z;
        } else {
            // A line that misses the surface leaves its point zeroed, with valid at 0, and keeps
            // its place in the array.
            continue;
        }
        point.valid = 1;
        point.x = x;
        point.z = z;
    }
}

void cSimulatedBrXSensor::ReadLocalData(uint8_t* buffer, std::size_t size) const
{
    // A buffer larger than the store keeps its own bytes beyond the copied part.
    std::memcpy(buffer, localData.data(), std::min(size, localData.size()));
}

void cSimulatedBrXSensor::WriteLocalData(const uint8_t* buffer, std::size_t size)
{
    // Clearing first means that a short write leaves zeros, not older data, behind it; bytes
    // beyond the store's size are dropped.
    localData.fill(0);
    std::memcpy(localData.data(), buffer, std::min(size, localData.size()));
}
