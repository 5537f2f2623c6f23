/*
 * Carries the arm link over bulk transfers to a board recognised by its USB ids. Opening finds the
 * board, writes firmware while the CPU is held in reset if the flag is set, checks both bulk
 * endpoints and only then marks the link open. Reads pass through a ring and writes go out in
 * pieces. When a transfer shows that the device is lost, the link closes and tries to reopen with
 * the remembered firmware path, but the call that failed still returns its error.
 */
#include "arm/transport/usb/orx_comm_usb.h"

#include <fstream>

#include "arm/arm_result_codes.h"
#include "arm/transport/usb/ezusb_download.h"
#include "arm/transport/usb/firmware_file.h"
#include "foundation/log/log.h"

using platform::usb::UsbStatus;

namespace {

constexpr uint8_t kReadEndpointOfOldBoard = 0x82;

}  // namespace

COrxCommUSB::COrxCommUSB(sOrxUsbOptions options) : COrxCommUsbBase(std::move(options)) {}

COrxCommUSB::~COrxCommUSB()
{
    // A link that never finished opening has nothing more to undo, since OpenDevice cleans up
    // after its own failures.
    if (m_bOpen) Close();
}

std::optional<std::pair<platform::usb::UsbDeviceInfo, const sUsbArmBoard*>> COrxCommUSB::FindBoard()
{
    for (const platform::usb::UsbDeviceInfo& device : m_options.HostInUse().Devices()) {
        const sUsbArmBoard* board =
            MatchUsbArmBoard(m_wVendorId, m_wProductId, device.vendorId, device.productId);
        if (board != nullptr) return std::make_pair(device, board);
    }
    return std::nullopt;
}

bool COrxCommUSB::OpenDevice(const std::string* firmwarePath)
{
    m_sFirmwarePath = firmwarePath != nullptr ? *firmwarePath : std::string();
    SetErrorCode(0);
    // A second open returns false with the error code already cleared to 0, so the code alone does
    // not tell this case from success.
    if (m_bOpen) return false;
    if (m_options.HostInUse().Devices().empty()) return SetErrorCode(armcode::kUsbNoDevicesFound);
    if (OpenFound(m_sFirmwarePath)) return true;
    // A failure part way may leave the device handle set. CloseDevice releases it and leaves the
    // error code from OpenFound in place.
    CloseDevice();
    return false;
}

bool COrxCommUSB::OpenFound(const std::string& firmwarePath)
{
    const auto found = FindBoard();
    if (!found) return SetErrorCode(armcode::kUsbInvalidPidOrVid);
    UsbStatus status = UsbStatus::Ok;
    m_device = m_options.HostInUse().Open(found->first, status);
    if (!m_device) return SetErrorCode(armcode::kUsbHardwareError);
    m_pBoard = found->second;
    // The result is not looked at here; if the setting does not provide the endpoints, the
    // HasEndpoint test further down fails the open.
    if (m_device->EndpointCount(0) == 0) m_device->SetAlternateSetting(0, 1);

    if (m_bFirmware) {
        const std::optional<std::filesystem::path> file =
            FirmwareFile(m_options.firmwareFolder, firmwarePath, m_pBoard->firmwareFile);
        if (!file) return SetErrorCode(armcode::kUsbNoFirmwareFile);
        // A name without an extension compares unequal and is refused too. The comparison is
        // case-sensitive, so "BIX" does not pass.
        if (FirmwareExtension(*file) != "bix") return SetErrorCode(armcode::kUsbLoadingFirmware);
        // The CPU must stand still while its memory is overwritten; releasing it after the
        // download starts the new firmware.
        if (!HoldMicrocontrollerReset(1)) return SetErrorCode(armcode::kUsbHardwareError);
        if (!LoadFirmwareImage(*file)) return false;
        if (!HoldMicrocontrollerReset(0)) return SetErrorCode(armcode::kUsbHardwareError);
    }

    if (!m_device->HasEndpoint(m_pBoard->writeEndpoint) || !m_device->HasEndpoint(m_pBoard->readEndpoint))
        return SetErrorCode(armcode::kUsbHardwareError);
    m_ring.Clear();
    m_bOpen = true;
    m_clock.Sleep(kStartPauseMs);
    return true;
}

bool COrxCommUSB::HoldMicrocontrollerReset(uint8_t value)
{
    return EzUsbSetCpuReset(*m_device, m_pBoard->cpuControlRegister, value != 0);
}

bool COrxCommUSB::LoadFirmwareImage(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return SetErrorCode(armcode::kUsbNoFirmwareFile);
    // A .bix file is the RAM image from address 0; only its first 64 KiB count.
    std::vector<uint8_t> image(0x10000);
    in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // A file shorter than the buffer ends the read early, so gcount gives the real length. With
    // 100 bytes the rounding gives (100 + 63) / 64 * 64 = 128, two full pieces.
    const std::size_t size = static_cast<std::size_t>(in.gcount());
    // Every request carries 64 bytes: the last one is filled up with zeros.
    image.resize((size + kEzUsbPieceSize - 1) / kEzUsbPieceSize * kEzUsbPieceSize);
    if (!EzUsbDownload(*m_device, kEzUsbLoadInternal, 0, image))
        return SetErrorCode(armcode::kUsbLoadingFirmware);
    return true;
}

// Leaves m_pBoard and the error code alone, so a failed open keeps its reason. Clearing the ring
// keeps bytes of the old connection out of the next one.
void COrxCommUSB::CloseDevice()
{
    m_bOpen = false;
    m_device.reset();
    m_ring.Clear();
}

bool COrxCommUSB::Close()
{
    if (m_bOpen) CloseDevice();
    return true;
}

bool COrxCommUSB::SetTimeout(uint32_t ms)
{
    if (!m_bOpen) return SetErrorCode(armcode::kUsbConnectionNotOpen);
    m_dwTimeout = ms;
    return true;
}

// An I/O error counts as a lost board just like a missing device, so it also sets off a reopen. A
// time-out does not.
bool COrxCommUSB::IsDeviceLost(UsbStatus status)
{
    return status == UsbStatus::NoDevice || status == UsbStatus::Io;
}

void COrxCommUSB::RecoverWriteEndpoint()
{
    // Transfers are synchronous, so none is left to abort; the older board also
    // needs its endpoint reset.
    if (m_pBoard->readEndpoint == kReadEndpointOfOldBoard) m_device->ClearHalt(m_pBoard->writeEndpoint);
}

bool COrxCommUSB::Read(std::span<uint8_t> buffer, uint32_t& count)
{
    count = 0;
    if (!m_bOpen) return SetErrorCode(armcode::kUsbConnectionNotOpen);
    UsbStatus failed = UsbStatus::Ok;
    const cUsbReadRing::eRead outcome = m_ring.Read(
        buffer, m_dwMaxReadSize,
        [&](std::span<uint8_t> into) {
            return m_device->BulkTransfer(m_pBoard->readEndpoint, into, m_dwTimeout);
        },
        count, failed);
    switch (outcome) {
        case cUsbReadRing::eRead::Delivered:
            return SetErrorCode(0);
        case cUsbReadRing::eRead::TooLong:
            return SetErrorCode(armcode::kUsbReadRingFull);
        case cUsbReadRing::eRead::TransferFailed:
            break;
    }
    // Must run before Reopen, which releases m_device and may leave it null.
    RecoverWriteEndpoint();
    if (IsDeviceLost(failed)) Reopen();
    // The code is stored after Reopen because opening overwrites it. The caller therefore sees the
    // failed read even when the link is working again.
    switch (failed) {
        case UsbStatus::Timeout:
            return SetErrorCode(armcode::kUsbReceiveWaitTimeout);
        case UsbStatus::NoDevice:
            return SetErrorCode(armcode::kUsbDisconnected);
        default:
            return SetErrorCode(armcode::kUsbReceiveWaitFailure);
    }
}

bool COrxCommUSB::Write(std::span<const uint8_t> data, uint32_t& count)
{
    count = 0;
    if (!m_bOpen) return SetErrorCode(armcode::kUsbConnectionNotOpen);
    const UsbStatus status =
        UsbWriteInPieces(*m_device, m_pBoard->writeEndpoint, data, m_dwMaxWriteSize, m_dwTimeout, count);
    if (status == UsbStatus::Ok) return SetErrorCode(0);
    // Recovery is kept to the other branch because m_device is null after a reopen that failed.
    if (IsDeviceLost(status))
        Reopen();
    else
        RecoverWriteEndpoint();
    return SetErrorCode(armcode::kUsbSendWaitTimeout);
}

void COrxCommUSB::Flush()
{
    if (m_bOpen) UsbDrain(*m_device, m_pBoard->readEndpoint, m_dwMaxReadSize);
}

bool COrxCommUSB::Reopen()
{
    LogInfo("USB plug pulled");
    CloseDevice();
    const std::string firmwarePath = m_sFirmwarePath;
    // With no board plugged in, the calling thread is held for 45 pauses of 250 ms, about 11
    // seconds. A board that is found but fails to open uses up a try without this pause.
    for (int attempt = 0; attempt < kReopenTries; ++attempt) {
        if (!FindBoard()) {
            m_clock.Sleep(kReopenPauseMs);
            continue;
        }
        if (OpenDevice(&firmwarePath)) {
            LogInfo("USB Reopen successful");
            break;
        }
    }
    if (m_bOpen) return true;
    LogError("Cannot reopen USB");
    return false;
}
