/*
 * Builds a scripted arm whose samples are computed from their index alone, and hands it to a
 * control library loaded at run time when the environment names a serial number. The library
 * receives a plain pointer, so this code keeps both the arm and the library alive.
 */
#include "sim/quolla/moving_quolla_arm.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/shared_library.h"
#include "vendorlibs/vesk/vesk_control.h"

std::shared_ptr<cScriptedQuollaArm> MakeMovingQuollaArm(uint32_t serialNumber)
{
    auto arm = std::make_shared<cScriptedQuollaArm>();
    arm->Change([serialNumber](sScriptedQuollaState& state) {
        state.Info.dwSerialNumber = serialNumber;
        state.Info.dwCounters = 6;
        state.Info.dwProbes = 1;
        state.Info.dDiameters[0] = 6.0;
        state.Info.dwProbeTypes[0] = 2;
        // Captures nothing, so it can be called long after this function has returned. Index 0
        // gives the point (600, 0, 250) and a full circle takes about 628 samples.
        state.makeSample = [](uint32_t index) {
            sVeskSample sample;
            const double angle = 0.01 * index;
            sample.dPoint[0] = 500 + 100 * std::cos(angle);
            sample.dPoint[1] = 100 * std::sin(angle);
            sample.dPoint[2] = 250;
            sample.dPoint[5] = 1;
            sample.dTemperature = 21.5;
            // The axes run one radian apart, so their counts differ: at index 0, axis 0 has 0 and
            // axis 1 has 336.
            for (std::size_t axis = 0; axis < 6; ++axis)
                sample.lCounts[axis][0] =
                    static_cast<int32_t>(400 * std::sin(angle + static_cast<double>(axis)));
            return sample;
        };
    });
    return arm;
}

bool InstallQuollaArmFromEnvironment(const std::filesystem::path& libraryPath)
{
    const char* serial = std::getenv(kQuollaArmVariable);
    if (serial == nullptr) return false;
    // Static, so that the library stays loaded and the arm outlives this call.
    static platform::SharedLibrary library;
    static std::shared_ptr<cScriptedQuollaArm> arm;
    std::string error;
    if (!library.Open(libraryPath.string(), error)) return false;
    auto setArm = reinterpret_cast<VeskSetArmFn>(library.Symbol("veskControl_SetArm", error));
    if (setArm == nullptr) return false;
    // Text that is not a number gives serial number 0, and the arm is still installed.
    arm = MakeMovingQuollaArm(static_cast<uint32_t>(std::strtoul(serial, nullptr, 10)));
    setArm(arm.get());
    return true;
}
