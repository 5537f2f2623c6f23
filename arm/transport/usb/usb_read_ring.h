#pragma once
// The read side of the arm's USB link: bytes from the bulk IN endpoint wait in a
// ring until the motherboard asks for them, so that a frame that arrived in one
// transfer serves the reads of its length word and of its rest without a second
// device transfer. Bytes a transfer brings beyond what a read asked for stay for
// the next read; nothing a transfer brought is dropped. The ring is 4095 bytes
// long: a read may ask for at most that many.

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>

#include "platform/usb/usb_host.h"

class cUsbReadRing {
public:
    static constexpr std::size_t kCapacity = 4095;

    enum class eRead {
        Delivered,       // the whole buffer was filled
        TransferFailed,  // a transfer failed; what the ring held was delivered
        TooLong,         // the read asks for more than the ring can hold; nothing moved
    };
    using Transfer = std::function<platform::usb::UsbTransfer(std::span<uint8_t>)>;

    // Fills `buffer`: while the ring holds fewer bytes, `transfer` is asked for up
    // to `maxTransfer` bytes (at most 4096). `count` tells how many bytes were
    // delivered; `failed` is the status of the transfer that failed.
    eRead Read(std::span<uint8_t> buffer, uint32_t maxTransfer, const Transfer& transfer, uint32_t& count,
               platform::usb::UsbStatus& failed);
    void Clear() { m_bytes.clear(); }
    std::size_t Size() const { return m_bytes.size(); }

private:
    std::deque<uint8_t> m_bytes;
    std::vector<uint8_t> m_scratch;
};

// Sends `data` on `endpoint` in pieces of at most `maxPiece` bytes; `count` tells
// how many bytes went out. The status of the first piece that failed (a piece that
// went out short is an Io failure), or Ok.
platform::usb::UsbStatus UsbWriteInPieces(platform::usb::IUsbDevice& device, uint8_t endpoint,
                                          std::span<const uint8_t> data, uint32_t maxPiece,
                                          uint32_t timeoutMs, uint32_t& count);
// Reads and drops what `endpoint` still has, in transfers of `maxTransfer` bytes
// with a 1 ms time-out, until one brings nothing.
void UsbDrain(platform::usb::IUsbDevice& device, uint8_t endpoint, uint32_t maxTransfer);
