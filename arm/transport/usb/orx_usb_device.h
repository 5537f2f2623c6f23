#pragma once
// IOrxUsbDevice: what the motherboard needs of a USB transport beyond COrxComm. The
// USB transports implement it; the motherboard sets the ids to match and opens the
// device through it.

#include <cstdint>
#include <string>

class IOrxUsbDevice {
public:
    virtual ~IOrxUsbDevice() = default;
    // Whether a firmware file is given, and the vendor and product id to match
    // (0 and 0: the transport's own list of arm devices).
    virtual void SetDeviceMatch(bool firmwareGiven, uint16_t vendorId, uint16_t productId) = 0;
    virtual bool OpenDevice(const std::string* firmwarePath) = 0;
};
