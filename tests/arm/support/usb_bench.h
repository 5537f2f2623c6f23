#pragma once
// A simulated arm behind a simulated USB board on a simulated USB host, with a
// firmware folder of its own under the test's KELT_ROOT: what the USB transports
// of the arm link need for a test. No real USB device is touched.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "arm/transport/usb/orx_comm_usb_options.h"
#include "arm/transport/usb/usb_arm_devices.h"
#include "platform/clock.h"
#include "sim/arm/sim_arm.h"
#include "sim/usb/sim_usb_arm.h"
#include "sim/usb/sim_usb_host.h"

namespace armtest {

class cUsbArmBench {
public:
    // A board of the arm vendor id and `productId`, plugged in.
    explicit cUsbArmBench(uint16_t productId = 0x95, bool needsFirmware = true);
    explicit cUsbArmBench(simusb::sSimUsbArmConfig config,
                          simarm::sSimArmConfig armConfig = simarm::DefaultSimArmConfig());

    sOrxUsbOptions Options();
    std::filesystem::path WriteFirmware(std::string_view name, std::span<const uint8_t> bytes);
    std::filesystem::path WriteFirmware(std::string_view name, std::string_view text);
    // The control transfers since the last call.
    std::vector<simusb::sSimControlTransfer> TakeControls();

    platform::FakeClock clock;
    simarm::cSimArm arm;
    simusb::cSimUsbHost host;
    std::shared_ptr<simusb::cSimUsbArm> board;
    std::filesystem::path firmwareFolder;
};

// An image of `size` bytes that counts up from 1.
std::vector<uint8_t> CountingImage(std::size_t size);
// The control transfer that holds (1) or runs (0) the CPU at `cpuRegister`.
simusb::sSimControlTransfer CpuReset(uint16_t cpuRegister, uint8_t value);
// A vendor control transfer with `request` at `value`.
simusb::sSimControlTransfer Load(uint8_t request, uint16_t value, std::vector<uint8_t> data);

}  // namespace armtest
