#pragma once
// What the two USB transports of the arm link share: their owner's options, the
// firmware flag and the ids to match that the motherboard sets, the read ring, and
// their values after construction (400 ms time-out, 64-byte reads and writes).
// Their device open is OpenDevice; `Open` of the interface does nothing.

#include <cstdint>

#include "arm/transport/orx_comm.h"
#include "arm/transport/usb/orx_comm_usb_options.h"
#include "arm/transport/usb/orx_usb_device.h"
#include "arm/transport/usb/usb_read_ring.h"

class COrxCommUsbBase : public COrxComm, public IOrxUsbDevice {
public:
    static constexpr uint32_t kDefaultTimeoutMs = 400;
    static constexpr uint32_t kDefaultTransferSize = 64;

    bool Open() override { return false; }
    // IOrxUsbDevice: whether firmware is loaded at open, and the ids to match (0
    // and 0: the transport's own list of arm boards).
    void SetDeviceMatch(bool firmwareGiven, uint16_t vendorId, uint16_t productId) override;

protected:
    explicit COrxCommUsbBase(sOrxUsbOptions options);

    sOrxUsbOptions m_options;  // with the firmware folder in use
    platform::Clock& m_clock;
    bool m_bFirmware = true;
    uint16_t m_wVendorId = 0;
    uint16_t m_wProductId = 0;
    cUsbReadRing m_ring;
};
