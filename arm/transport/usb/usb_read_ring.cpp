/*
 * Buffers bulk input between reads and holds the plain loops for sending in pieces and emptying an
 * endpoint. A read tops up the ring through the caller's transfer function until the request is
 * covered, then takes its bytes from the front, so order is kept across reads. Draining works on
 * the device alone and leaves the ring as it is; a full flush needs Clear as well.
 */
#include "arm/transport/usb/usb_read_ring.h"

#include <algorithm>

using platform::usb::UsbStatus;
using platform::usb::UsbTransfer;

namespace {

constexpr uint32_t kLargestTransfer = 4096;
constexpr uint32_t kDrainTimeoutMs = 1;

}  // namespace

cUsbReadRing::eRead cUsbReadRing::Read(std::span<uint8_t> buffer, uint32_t maxTransfer,
                                       const Transfer& transfer, uint32_t& count, UsbStatus& failed)
{
    count = 0;
    failed = UsbStatus::Ok;
    // The limit is on the request, not on what is held: with 4094 bytes waiting and 4095 asked
    // for, a 4096-byte transfer makes 8190, and 4095 stay behind.
    if (buffer.size() > kCapacity) return eRead::TooLong;
    // A maximum of 0 becomes 1, because an empty scratch buffer could never fill the ring and the
    // loop would not end.
    m_scratch.resize(std::clamp<uint32_t>(maxTransfer, 1, kLargestTransfer));
    while (m_bytes.size() < buffer.size()) {
        const UsbTransfer got = transfer(m_scratch);
        const std::size_t bytes = std::min(got.bytes, m_scratch.size());
        // Stored before the status is looked at, so bytes that came with a failed transfer still
        // count. A successful transfer of 0 bytes just leads to another one.
        m_bytes.insert(m_bytes.end(), m_scratch.begin(),
                       m_scratch.begin() + static_cast<std::ptrdiff_t>(bytes));
        if (got.status != UsbStatus::Ok) {
            failed = got.status;
            break;
        }
    }
    const std::size_t delivered = std::min(buffer.size(), m_bytes.size());
    std::copy_n(m_bytes.begin(), delivered, buffer.begin());
    // Delivered bytes leave the ring even when the read failed, so a retry must ask only for the
    // rest.
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(delivered));
    count = static_cast<uint32_t>(delivered);
    return failed == UsbStatus::Ok ? eRead::Delivered : eRead::TransferFailed;
}

UsbStatus UsbWriteInPieces(platform::usb::IUsbDevice& device, uint8_t endpoint, std::span<const uint8_t> data,
                           uint32_t maxPiece, uint32_t timeoutMs, uint32_t& count)
{
    count = 0;
    const std::size_t pieceSize = std::max<uint32_t>(maxPiece, 1);
    std::vector<uint8_t> piece;
    for (std::size_t offset = 0; offset < data.size(); offset += pieceSize) {
        const auto part = data.subspan(offset, std::min(pieceSize, data.size() - offset));
        // The piece is copied because the data is const and BulkTransfer is given a writable
        // buffer for both directions. With 10 bytes and a maximum of 4, the pieces are 4, 4 and 2.
        piece.assign(part.begin(), part.end());
        const UsbTransfer sent = device.BulkTransfer(endpoint, piece, timeoutMs);
        count += static_cast<uint32_t>(std::min(sent.bytes, piece.size()));
        if (sent.status != UsbStatus::Ok) return sent.status;
        if (sent.bytes != piece.size()) return UsbStatus::Io;
    }
    return UsbStatus::Ok;
}

void UsbDrain(platform::usb::IUsbDevice& device, uint8_t endpoint, uint32_t maxTransfer)
{
    std::vector<uint8_t> scratch(std::clamp<uint32_t>(maxTransfer, 1, kLargestTransfer));
    for (;;) {
        const UsbTransfer got = device.BulkTransfer(endpoint, scratch, kDrainTimeoutMs);
        // A time-out is the normal end here, so no status is reported.
        if (got.status != UsbStatus::Ok || got.bytes == 0) return;
    }
}
