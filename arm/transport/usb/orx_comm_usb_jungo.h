#pragma once
// COrxCommUSBJungo: the second USB transport of the arm link (connection type 2),
// which the motherboard tries when the first one is off or fails. It watches the
// USB devices that match its entry arrive and leave (a device list shared with the
// host's watch thread), takes the first one, downloads Intel HEX firmware into the
// board's microcontroller when asked (with a second-stage loader for code above
// the on-chip RAM), selects setting 1 of interface 0 and serves byte-exact reads
// through a read ring.
//
// The second-stage loader is read from "LoaderFX2.hex" (FX2 boards) or
// "LoaderFX.hex" in the firmware folder; without it, firmware with data at 0x2000
// or above is refused. The firmware path names a file of the firmware folder; a
// path that leads outside it is refused (kUsbLoadingFirmware). Every check of the
// firmware runs before anything is sent.
//
// Success convention of COrxComm: false and the last error code, here the driver
// layer's status (arm/transport/usb_driver_status.h) for failed USB calls. The
// transport is open only when the board was taken, its firmware (if any) loaded
// and its interface selected. A board pulled out while open leaves the transport
// open without a board: transfers fail with 0x2000000F and GetDeviceState reports
// 4; the motherboard's reconnection takes over. One thread at a time calls it (the
// motherboard's command lock); the watch runs on the host's thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arm/transport/usb/intel_hex.h"
#include "arm/transport/usb/orx_comm_usb_base.h"
#include "platform/event.h"

// The device this transport matches: ids, product text, chip family and pipes.
struct sUsbMatchEntry {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string_view productText;
    bool bFx2 = true;
    uint8_t readPipe = 0x86;
    uint8_t writePipe = 0x01;
};

inline constexpr uint32_t kAttachWaitMs = 1000;
inline constexpr const char* kLoaderFileFx2 = "LoaderFX2.hex";
inline constexpr const char* kLoaderFileFx = "LoaderFX.hex";
// Segments from this address on are written through the second-stage loader.
inline constexpr uint16_t kExternalMemoryStart = 0x2000;

class COrxCommUSBJungo : public COrxCommUsbBase {
public:
    explicit COrxCommUSBJungo(sOrxUsbOptions options = {});
    ~COrxCommUSBJungo() override;

    bool Close() override;
    bool Read(std::span<uint8_t> buffer, uint32_t& count) override;
    bool Write(std::span<const uint8_t> data, uint32_t& count) override;
    void Flush() override;
    uint32_t GetDeviceState() override;
    bool Reset() override;
    bool SetTimeout(uint32_t ms) override;
    // 0 "No error"; the system's own codes their text; other codes the driver
    // layer's status text.
    std::string GetErrorText(uint32_t code) const override;

    bool OpenDevice(const std::string* firmwarePath) override;

    // The entry of the configured ids (default: the arm vendor id and 0x95).
    sUsbMatchEntry MatchEntry() const;
    // Parses the HEX file and sends it: data at 0x2000 and above through the
    // loader (request 0xA3), then the rest with the CPU held (request 0xA0).
    bool DownloadFirmware(platform::usb::IUsbDevice& device, const std::filesystem::path& path, bool fx2);
    bool LoadLoaderFirmware(platform::usb::IUsbDevice& device, const sHexImage& loader, bool fx2);

private:
    struct sDeviceNode {
        platform::usb::UsbDeviceInfo info;
        sUsbMatchEntry entry;
    };

    uint32_t DriverOpen(const sUsbMatchEntry& entry);
    void DriverClose();
    void OnDeviceAttach(const platform::usb::UsbDeviceInfo& device);
    void OnDeviceDetach(const platform::usb::UsbDeviceInfo& device);
    bool FailOpen(uint32_t code);
    // The active board's handle, or none (and the status set) when it is gone.
    platform::usb::IUsbDevice* ActiveDevice();
    std::optional<sHexImage> ReadLoader(bool fx2);

    // The device list, shared with the watch.
    std::mutex m_listMutex;
    std::vector<sDeviceNode> m_devices;
    sUsbMatchEntry m_entry;
    platform::Event m_attachEvent{platform::ResetMode::Manual};
    std::unique_ptr<platform::usb::IUsbWatch> m_watch;

    std::optional<sDeviceNode> m_active;
    std::atomic<bool> m_bActiveGone{false};
    std::unique_ptr<platform::usb::IUsbDevice> m_device;
};
