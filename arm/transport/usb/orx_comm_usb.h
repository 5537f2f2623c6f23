#pragma once
// COrxCommUSB: the arm link over USB, first of the two USB transports (connection
// type 1). It finds the arm's board among the USB devices by the device table
// (or a configured vendor and product id), loads a .bix firmware image into the
// board's microcontroller when asked, selects the setting with the bulk endpoints
// and serves byte-exact reads through a read ring. When the board stops answering
// (the plug was pulled) it reopens itself, firmware included: up to 45 tries, 250 ms
// apart while no board is plugged in.
//
// Success convention of COrxComm: false and the last error code on failure. A
// failed read stores 0x25145407 (time-out), 0x2514540B (board gone) or 0x25145406;
// a failed write 0x25145409; a read longer than the ring 0x25145E0F. One thread at a
// time (the motherboard's command lock). Time-outs: 400 ms after construction, for
// both endpoints; the open pauses 500 ms after starting the board.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "arm/transport/usb/orx_comm_usb_base.h"
#include "arm/transport/usb/usb_arm_devices.h"

class COrxCommUSB : public COrxCommUsbBase {
public:
    static constexpr uint32_t kStartPauseMs = 500;
    static constexpr int kReopenTries = 45;
    static constexpr uint32_t kReopenPauseMs = 250;

    explicit COrxCommUSB(sOrxUsbOptions options = {});
    ~COrxCommUSB() override;

    bool Close() override;
    bool Read(std::span<uint8_t> buffer, uint32_t& count) override;
    bool Write(std::span<const uint8_t> data, uint32_t& count) override;
    void Flush() override;
    bool Reset() override { return true; }
    bool SetTimeout(uint32_t ms) override;

    // Finds and opens the board, loads firmware when the flag is set, selects the
    // bulk endpoints. `firmwarePath` (or the table's file name when it is empty)
    // names a file of the firmware folder; a path that leads outside it is refused
    // with kUsbNoFirmwareFile.
    bool OpenDevice(const std::string* firmwarePath) override;

    bool Reopen();
    bool HoldMicrocontrollerReset(uint8_t value);
    bool LoadFirmwareImage(const std::filesystem::path& path);

private:
    // The first plugged-in device that matches, with its board.
    std::optional<std::pair<platform::usb::UsbDeviceInfo, const sUsbArmBoard*>> FindBoard();
    bool OpenFound(const std::string& firmwarePath);
    void CloseDevice();
    void RecoverWriteEndpoint();
    static bool IsDeviceLost(platform::usb::UsbStatus status);

    std::unique_ptr<platform::usb::IUsbDevice> m_device;
    const sUsbArmBoard* m_pBoard = nullptr;
};
