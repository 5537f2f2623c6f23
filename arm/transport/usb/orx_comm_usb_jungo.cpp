/*
 * Carries the arm link to a board announced by a USB device watch and reports failures as driver
 * status codes. Opening starts the watch, waits for a matching board, opens it, loads hex firmware
 * when the flag is set and selects the alternate setting. The watch callbacks keep the device list
 * under m_listMutex. When the board in use leaves, they raise a flag that ActiveDevice checks
 * before the handle is used. A lost board is reported and not reopened here, so the owner has to
 * close and open again.
 */
#include "arm/transport/usb/orx_comm_usb_jungo.h"

#include <algorithm>

#include "arm/arm_result_codes.h"
#include "arm/transport/usb/ezusb_download.h"
#include "arm/transport/usb/firmware_file.h"
#include "arm/transport/usb/usb_arm_devices.h"
#include "arm/transport/usb/usb_driver_status.h"
#include "foundation/log/log.h"
#include "foundation/result_codes.h"

using platform::usb::UsbDeviceInfo;
using platform::usb::UsbStatus;

namespace {

constexpr uint32_t kSystemCodeBits = 0x25145000;

}  // namespace

COrxCommUSBJungo::COrxCommUSBJungo(sOrxUsbOptions options) : COrxCommUsbBase(std::move(options)) {}

COrxCommUSBJungo::~COrxCommUSBJungo()
{
    // A failed open has already released the watch and the handle, so Close has work to do only
    // for an open link.
    Close();
}

sUsbMatchEntry COrxCommUSBJungo::MatchEntry() const
{
    sUsbMatchEntry entry;
    // The built-in ids apply only when both configured ids are 0. If just one is set, both are
    // taken as given, the 0 included.
    if (m_wVendorId == 0 && m_wProductId == 0) {
        entry.vendorId = kArmUsbVendorId;
        entry.productId = 0x95;
        entry.productText = "Halvik FX2n";
    } else {
        entry.vendorId = m_wVendorId;
        entry.productId = m_wProductId;
        entry.productText = "Halvik FX2n (Factory)";
    }
    return entry;
}

uint32_t COrxCommUSBJungo::DriverOpen(const sUsbMatchEntry& entry)
{
    {
        // The list and m_entry must be ready before the watch starts, because OnDeviceAttach
        // compares against m_entry. The lock ends with this block so that a callback that fires at
        // once can take the mutex.
        std::lock_guard lock(m_listMutex);
        m_devices.clear();
        m_entry = entry;
    }
    // Reset before the watch starts; done afterwards, it could wipe out the signal of a board
    // reported in between.
    m_attachEvent.Reset();
    UsbStatus status = UsbStatus::Ok;
    m_watch = m_options.HostInUse().Watch(
        [this](platform::usb::UsbEvent event, const UsbDeviceInfo& device) {
            if (event == platform::usb::UsbEvent::Arrived)
                OnDeviceAttach(device);
            else
                OnDeviceDetach(device);
        },
        status);
    return usbdriver::StatusOf(status);
}

void COrxCommUSBJungo::OnDeviceAttach(const UsbDeviceInfo& device)
{
    std::lock_guard lock(m_listMutex);
    if (device.vendorId != m_entry.vendorId || device.productId != m_entry.productId) return;
    // The node goes into the list before the event is set, so the thread that wakes up in
    // OpenDevice finds it there.
    m_devices.push_back({device, m_entry});
    m_attachEvent.Set();
}

void COrxCommUSBJungo::OnDeviceDetach(const UsbDeviceInfo& device)
{
    std::lock_guard lock(m_listMutex);
    std::erase_if(m_devices, [&](const sDeviceNode& node) { return node.info == device; });
    // The handle is not released here. It lives until DriverClose, so a transfer under way keeps
    // its object.
    if (m_active && m_active->info == device) m_bActiveGone = true;
}

void COrxCommUSBJungo::DriverClose()
{
    // The watch has to end before the mutex is taken: a running callback may be waiting for that
    // mutex, and holding it here would leave both sides stuck.
    m_watch.reset();  // waits for a running call of the watch
    std::lock_guard lock(m_listMutex);
    m_devices.clear();
    m_device.reset();
    m_active.reset();
    m_bActiveGone = false;
}

// Failures from DriverOpen onwards end here, so a failed open leaves neither a watch nor a handle
// behind. The code is stored last and is what the caller reads.
bool COrxCommUSBJungo::FailOpen(uint32_t code)
{
    DriverClose();
    return SetErrorCode(code);
}

bool COrxCommUSBJungo::OpenDevice(const std::string* firmwarePath)
{
    // An open link is turned away before the firmware path or the last error code is touched.
    if (m_bOpen) return false;
    m_sFirmwarePath = firmwarePath != nullptr ? *firmwarePath : std::string();
    SetErrorCode(0);
    const sUsbMatchEntry entry = MatchEntry();
    if (const uint32_t status = DriverOpen(entry); status != 0) return FailOpen(status);
    // The wait ends at the first matching board. Devices with other ids do not set the event, so
    // with just those plugged in it runs to the time-out.
    if (m_attachEvent.Wait(kAttachWaitMs, m_clock) != 0) return FailOpen(usbdriver::kTimeout);
    {
        std::lock_guard lock(m_listMutex);
        if (m_devices.empty()) return FailOpen(usbdriver::kDeviceNotFound);
        // A copy of the node, so it stays valid when a detach erases the list entry. The flag is
        // cleared under the same lock, so a detach handled later is still noticed.
        m_active = m_devices.front();
        m_bActiveGone = false;
    }
    UsbStatus status = UsbStatus::Ok;
    m_device = m_options.HostInUse().Open(m_active->info, status);
    if (!m_device) return FailOpen(usbdriver::StatusOf(status));

    if (m_bFirmware) {
        const std::optional<std::filesystem::path> file =
            FirmwareFile(m_options.firmwareFolder, m_sFirmwarePath, "");
        if (!file) return FailOpen(armcode::kUsbLoadingFirmware);
        const std::optional<std::string> extension = FirmwareExtension(*file);
        // A missing extension and a wrong one are told apart in the log but return the same code.
        // The comparison is case-sensitive, so "HEX" is refused.
        if (!extension) {
            LogError("Invalid file name");
            return FailOpen(armcode::kUsbLoadingFirmware);
        }
        if (*extension != "hex") {
            LogError("With Jungo driver, only hex files are supported");
            return FailOpen(armcode::kUsbLoadingFirmware);
        }
        if (!DownloadFirmware(*m_device, *file, entry.bFx2)) return FailOpen(armcode::kUsbLoadingFirmware);
    }

    status = m_device->SetAlternateSetting(0, 1);
    if (status != UsbStatus::Ok) {
        const uint32_t code = usbdriver::StatusOf(status);
        LogError("DeviceDiagMenu: WDU_SetInterface() failed: error 0x%lx (%hs)\n", code,
                 usbdriver::StatusText(code));
        return FailOpen(code);
    }
    m_ring.Clear();
    m_bOpen = true;
    return true;
}

// Gives none when the loader cannot be read or reaches past the on-chip memory. It has to fit
// there, because it is itself written with the on-chip request.
std::optional<sHexImage> COrxCommUSBJungo::ReadLoader(bool fx2)
{
    const std::filesystem::path file = m_options.firmwareFolder / (fx2 ? kLoaderFileFx2 : kLoaderFileFx);
    sHexImage loader;
    std::string error;
    if (LoadHexFile(file, loader, error) == 0) {
        LogError("%s", error);
        return std::nullopt;
    }
    for (const sHexSegment& segment : loader.segments) {
        // A segment may end exactly at the limit: with a limit of 0x2000, 16 bytes at 0x1FF0 pass
        // and 17 do not.
        if (segment.start + segment.length > kExternalMemoryStart) {
            LogError("The loader '%s' does not fit the on-chip memory", file.string());
            return std::nullopt;
        }
    }
    return loader;
}

// Works in two passes when the image has external segments. With data at 0x0000 and 0x3000, the
// loader is written and started, 0x3000 goes out through it, then the CPU is stopped, 0x0000 is
// written and the CPU runs again. An image that stays below the limit skips the loader.
bool COrxCommUSBJungo::DownloadFirmware(platform::usb::IUsbDevice& device, const std::filesystem::path& path,
                                        bool fx2)
{
    sHexImage hex;
    std::string error;
    if (LoadHexFile(path, hex, error) == 0) {
        LogError("%s", error);
        return false;
    }
    const auto isExternal = [](const sHexSegment& segment) { return segment.start >= kExternalMemoryStart; };
    const bool external = std::any_of(hex.segments.begin(), hex.segments.end(), isExternal);
    std::optional<sHexImage> loader;
    if (external) {
        loader = ReadLoader(fx2);
        if (!loader) {
            LogError("'%s' has code at 0x2000 and above, which needs the second-stage loader", path.string());
            return false;
        }
        // External segments must go first, while the loader runs to serve them. The internal
        // segments may overwrite the loader's own memory, so they wait until it is no longer
        // needed.
        if (!LoadLoaderFirmware(device, *loader, fx2)) return false;
        for (const sHexSegment& segment : hex.segments)
            if (isExternal(segment) &&
                !EzUsbDownload(device, kEzUsbLoadExternal, segment.start, hex.Bytes(segment)))
                return false;
    }
    const uint16_t cpu = fx2 ? kCpuControlRegisterFx2 : kCpuControlRegisterFx;
    // Needed with or without the loader, since on-chip code is about to be replaced. If a later
    // download fails, the function returns with the CPU still held.
    if (!EzUsbSetCpuReset(device, cpu, true)) return false;
    for (const sHexSegment& segment : hex.segments)
        if (!isExternal(segment) &&
            !EzUsbDownload(device, kEzUsbLoadInternal, segment.start, hex.Bytes(segment)))
            return false;
    return EzUsbSetCpuReset(device, cpu, false);
}

bool COrxCommUSBJungo::LoadLoaderFirmware(platform::usb::IUsbDevice& device, const sHexImage& loader,
                                          bool fx2)
{
    const uint16_t cpu = fx2 ? kCpuControlRegisterFx2 : kCpuControlRegisterFx;
    if (!EzUsbSetCpuReset(device, cpu, true)) return false;
    for (const sHexSegment& segment : loader.segments)
        if (!EzUsbDownload(device, kEzUsbLoadInternal, segment.start, loader.Bytes(segment))) return false;
    // The loader has to be running when this returns, as the external requests that follow are
    // answered by it.
    return EzUsbSetCpuReset(device, cpu, false);
}

// Gives null when the link has no handle or the board has left, and stores the error code itself,
// so callers can simply return false.
platform::usb::IUsbDevice* COrxCommUSBJungo::ActiveDevice()
{
    if (m_device && !m_bActiveGone) return m_device.get();
    SetErrorCode(usbdriver::kDeviceNotFound);
    return nullptr;
}

bool COrxCommUSBJungo::Read(std::span<uint8_t> buffer, uint32_t& count)
{
    count = 0;
    SetErrorCode(0);
    if (!m_bOpen) return SetErrorCode(armcode::kUsbConnectionNotOpen);
    UsbStatus failed = UsbStatus::Ok;
    const cUsbReadRing::eRead outcome = m_ring.Read(
        buffer, m_dwMaxReadSize,
        [&](std::span<uint8_t> into) -> platform::usb::UsbTransfer {
            // Looked up again each time the ring asks for a transfer, so a plug pulled between two
            // transfers ends the read with NoDevice. The code ActiveDevice stores is then replaced
            // by the one for the failed status.
            platform::usb::IUsbDevice* device = ActiveDevice();
            if (device == nullptr) return {UsbStatus::NoDevice, 0};
            return device->BulkTransfer(m_entry.readPipe, into, m_dwTimeout);
        },
        count, failed);
    switch (outcome) {
        case cUsbReadRing::eRead::Delivered:
            // The error code was already cleared on entry.
            return true;
        case cUsbReadRing::eRead::TooLong:
            return SetErrorCode(armcode::kUsbReadRingFull);
        case cUsbReadRing::eRead::TransferFailed:
            break;
    }
    return SetErrorCode(usbdriver::StatusOf(failed));
}

bool COrxCommUSBJungo::Write(std::span<const uint8_t> data, uint32_t& count)
{
    count = 0;
    SetErrorCode(0);
    if (!m_bOpen) return SetErrorCode(armcode::kUsbConnectionNotOpen);
    platform::usb::IUsbDevice* device = ActiveDevice();
    if (device == nullptr) return false;
    const UsbStatus status =
        UsbWriteInPieces(*device, m_entry.writePipe, data, m_dwMaxWriteSize, m_dwTimeout, count);
    // An Ok status maps to 0, so success and failure leave through the same line.
    return SetErrorCode(usbdriver::StatusOf(status));
}

void COrxCommUSBJungo::Flush()
{
    if (!m_bOpen) return;
    // If the board has left, nothing is drained, and the error code stored by ActiveDevice is the
    // only sign of it.
    if (platform::usb::IUsbDevice* device = ActiveDevice())
        UsbDrain(*device, m_entry.readPipe, m_dwMaxReadSize);
}

bool COrxCommUSBJungo::SetTimeout(uint32_t ms)
{
    // Accepted on a closed link too; the value applies from the next transfer on.
    m_dwTimeout = ms;
    return true;
}

uint32_t COrxCommUSBJungo::GetDeviceState()
{
    // Gone is reported only while the link is open. A closed link counts as present, whether or
    // not a board is plugged in.
    return m_bOpen && m_bActiveGone ? ORX_DEVICE_GONE : ORX_DEVICE_PRESENT;
}

bool COrxCommUSBJungo::Reset()
{
    platform::usb::IUsbDevice* device = ActiveDevice();
    if (device == nullptr) return false;
    return SetErrorCode(usbdriver::StatusOf(device->ResetDevice()));
}

std::string COrxCommUSBJungo::GetErrorText(uint32_t code) const
{
    // Codes that have all the mask bits set take their text from the global function: 0x25145407
    // does, since masking it gives 0x25145000. Other nonzero codes are treated as driver statuses.
    if (code == 0 || (code & kSystemCodeBits) == kSystemCodeBits) return ::GetErrorText(code);
    return usbdriver::StatusText(code);
}

bool COrxCommUSBJungo::Close()
{
    SetErrorCode(0);
    // Closing a link that is not open succeeds and just clears the error code.
    if (m_bOpen) DriverClose();
    m_bOpen = false;
    return true;
}
