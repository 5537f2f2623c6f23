/*
 * Sends a block to microcontroller memory as a run of vendor control transfers, and stops or
 * starts the CPU with a one-byte write of the same kind.
 */
#include "arm/transport/usb/ezusb_download.h"

#include <algorithm>
#include <array>

using platform::usb::UsbStatus;

bool EzUsbDownload(platform::usb::IUsbDevice& device, uint8_t request, uint16_t address,
                   std::span<const uint8_t> data)
{
    std::array<uint8_t, kEzUsbPieceSize> piece;
    for (std::size_t offset = 0; offset < data.size(); offset += kEzUsbPieceSize) {
        const std::size_t size = std::min(kEzUsbPieceSize, data.size() - offset);
        // The source is read-only, so each piece travels in a writable local buffer.
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), size, piece.begin());
        // For 150 bytes at 0x1000 the pieces go to 0x1000, 0x1040 and 0x1080, the last with 22
        // bytes.
        const auto value = static_cast<uint16_t>(address + offset);
        const platform::usb::UsbTransfer sent =
            device.ControlTransfer(platform::usb::kUsbVendorToDevice, request, value, 0,
                                   std::span(piece.data(), size), kEzUsbControlTimeoutMs);
        // A short transfer fails as well; pieces already sent are not undone.
        if (sent.status != UsbStatus::Ok || sent.bytes != size) return false;
    }
    return true;
}

bool EzUsbSetCpuReset(platform::usb::IUsbDevice& device, uint16_t cpuControlRegister, bool hold)
{
    uint8_t value = hold ? 1 : 0;
    const platform::usb::UsbTransfer sent =
        device.ControlTransfer(platform::usb::kUsbVendorToDevice, kEzUsbLoadInternal, cpuControlRegister, 0,
                               std::span(&value, 1), kEzUsbControlTimeoutMs);
    return sent.status == UsbStatus::Ok && sent.bytes == 1;
}
