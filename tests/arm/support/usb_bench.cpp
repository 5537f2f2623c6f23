/*
 * Wires a fake clock, a simulated arm, its USB board and a host into one bench, with the board
 * plugged in and an empty slot on disk for firmware images. Options hands the same clock, host and
 * folder to the transport under test, so the bench must outlive whatever uses those options. The
 * free functions build images and the control transfers a test expects to see.
 */
#include "tests/arm/support/usb_bench.h"

#include <atomic>
#include <fstream>
#include <string>

#include "platform/folders.h"

namespace armtest {

cUsbArmBench::cUsbArmBench(uint16_t productId, bool needsFirmware)
    : cUsbArmBench([&] {
          simusb::sSimUsbArmConfig config = simusb::SimUsbArmConfigFor(kArmUsbVendorId, productId);
          config.needsFirmware = needsFirmware;
          return config;
      }())
{
}

// Members are built in the order the class declares them: the clock comes before the arm and host
// that take it, and the arm before its board.
cUsbArmBench::cUsbArmBench(simusb::sSimUsbArmConfig config, simarm::sSimArmConfig armConfig)
    : arm(std::move(armConfig), clock),
      host(clock),
      board(std::make_shared<simusb::cSimUsbArm>(std::move(config), arm))
{
    static std::atomic<int> benches{0};
    // The counter gives each bench in the process its own folder, firmware-1 first, so images of
    // one test do not show up in another.
    firmwareFolder = platform::KeltRoot() / ("firmware-" + std::to_string(++benches));
    std::filesystem::create_directories(firmwareFolder);
    host.Plug(board);
}

sOrxUsbOptions cUsbArmBench::Options()
{
    sOrxUsbOptions options;
    options.pClock = &clock;
    options.pHost = &host;
    options.firmwareFolder = firmwareFolder;
    return options;
}

std::filesystem::path cUsbArmBench::WriteFirmware(std::string_view name, std::span<const uint8_t> bytes)
{
    const std::filesystem::path path = firmwareFolder / name;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::filesystem::path cUsbArmBench::WriteFirmware(std::string_view name, std::string_view text)
{
    return WriteFirmware(name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::vector<simusb::sSimControlTransfer> cUsbArmBench::TakeControls()
{
    std::vector<simusb::sSimControlTransfer> controls = board->ControlTransfers();
    board->ClearControlTransfers();
    return controls;
}

std::vector<uint8_t> CountingImage(std::size_t size)
{
    std::vector<uint8_t> image(size);
    // The cast wraps: index 254 gives 255, index 255 gives 0 and index 256 gives 1 again.
    for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i + 1);
    return image;
}

simusb::sSimControlTransfer CpuReset(uint16_t cpuRegister, uint8_t value)
{
    return {0x40, 0xA0, cpuRegister, 0, {value}};
}

simusb::sSimControlTransfer Load(uint8_t request, uint16_t value, std::vector<uint8_t> data)
{
    return {0x40, request, value, 0, std::move(data)};
}

}  // namespace armtest
