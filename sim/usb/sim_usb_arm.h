#pragma once
// cSimUsbArm: the arm's USB board (an 8051-based EZ-USB microcontroller) as the
// host sees it. Its RAM is written with the vendor request 0xA0 (value = address);
// the byte 1 at the CPU control register holds the CPU in reset and 0 runs it.
// When the CPU starts with the test loader image at address 0, the loader serves
// the vendor request 0xA3 (memory above the on-chip RAM); when it starts with any
// other code, that is the arm's firmware. Interface 0 has no endpoint in setting 0
// and the two bulk endpoints in setting 1. The bulk endpoints carry the arm
// motherboard protocol to and from a simulated arm's frame engine, once firmware
// runs (or at once for a board that keeps its firmware).
//
// Every control transfer is recorded, refused ones included. A plug-in starts the
// board afresh: RAM empty, CPU held, no firmware, setting 0. Thread-safe.

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "sim/arm/sim_arm.h"
#include "sim/usb/sim_usb_host.h"

namespace simusb {

inline constexpr uint8_t kSimLoadRam = 0xA0;
inline constexpr uint8_t kSimLoadExternalRam = 0xA3;

struct sSimUsbArmConfig {
    uint16_t vendorId = 0;
    uint16_t productId = 0x95;
    uint8_t writeEndpoint = 0x01;
    uint8_t readEndpoint = 0x86;
    uint16_t cpuControlRegister = 0xE600;
    bool needsFirmware = true;
    // The bytes of the second-stage loader as they land in RAM from address 0.
    std::vector<uint8_t> loaderImage;
};

// The board layout of a product id: 0x93 uses endpoints 0x02/0x82 and register
// 0x7F92, the others 0x01/0x86 and 0xE600.
sSimUsbArmConfig SimUsbArmConfigFor(uint16_t vendorId, uint16_t productId);

struct sSimControlTransfer {
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    std::vector<uint8_t> data;
    bool operator==(const sSimControlTransfer&) const = default;
};

class cSimUsbArm : public cSimUsbDevice {
public:
    cSimUsbArm(sSimUsbArmConfig config, simarm::cSimArm& arm);

    std::vector<sSimControlTransfer> ControlTransfers();
    void ClearControlTransfers();
    bool FirmwareRunning();
    bool LoaderRunning();
    // RAM content from `address`.
    std::vector<uint8_t> Ram(uint16_t address, std::size_t size);
    // Endpoints whose halt the host cleared, in order.
    std::vector<uint8_t> ClearedHalts();
    // The next `times` bulk transfers on `endpoint` fail with `status`.
    void FailBulk(uint8_t endpoint, UsbStatus status, uint32_t times = 1);
    // Bulk transfers so far (IN and OUT).
    uint32_t BulkTransfers();
    // Bytes the board sends besides the arm's answers (they wait on the IN endpoint).
    void SendToHost(std::span<const uint8_t> bytes);
    // Bytes the board has to send and the host has not read yet.
    std::size_t PendingInBytes();

    void OnPlugged() override;
    uint32_t EndpointCount(uint8_t interfaceNumber) override;
    bool HasEndpoint(uint8_t address) override;
    UsbStatus SetAlternateSetting(uint8_t interfaceNumber, uint8_t alternateSetting) override;
    UsbTransfer ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                                std::span<uint8_t> data, uint32_t timeoutMs) override;
    UsbTransfer BulkTransfer(uint8_t endpoint, std::span<uint8_t> data, uint32_t timeoutMs) override;
    UsbStatus ClearHalt(uint8_t endpoint) override;

private:
    bool BulkReady() const { return !m_config.needsFirmware || m_bFirmwareRunning; }
    bool HasEndpointLocked(uint8_t address) const
    {
        return m_alternateSetting == 1 &&
               (address == m_config.writeEndpoint || address == m_config.readEndpoint);
    }
    void RunCpu();
    // Hands every complete frame of the host to the arm.
    void TakeFrames();

    std::mutex m_mutex;
    const sSimUsbArmConfig m_config;
    simarm::cSimArm& m_arm;
    std::vector<uint8_t> m_ram = std::vector<uint8_t>(0x10000);
    bool m_bRamWritten = false;
    bool m_bCpuHeld = true;
    bool m_bFirmwareRunning = false;
    bool m_bLoaderRunning = false;
    uint8_t m_alternateSetting = 0;
    std::vector<uint8_t> m_fromHost;
    std::deque<uint8_t> m_toHost;
    std::vector<sSimControlTransfer> m_controls;
    std::vector<uint8_t> m_clearedHalts;
    struct sBulkFailure {
        uint8_t endpoint;
        UsbStatus status;
        uint32_t times;
    };
    std::vector<sBulkFailure> m_bulkFailures;
    uint32_t m_bulkTransfers = 0;
};

}  // namespace simusb
