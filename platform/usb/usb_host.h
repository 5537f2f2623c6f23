#pragma once
// USB devices as the arm's USB transports use them: list the devices on the bus,
// open one by its place, watch devices arrive and leave, select an alternate
// setting, and run vendor control transfers and bulk transfers with time-outs.
// The real host is libusb-1.0 (SystemUsbHost); tests use a simulated host.
//
// Conventions: every transfer is synchronous and returns its status with the bytes
// moved (bytes may have moved also when the status is a failure, e.g. part of a
// bulk read before a time-out). A transfer that times out is cancelled before it
// returns, so no transfer is ever left pending. A device object is used by one
// thread at a time; the watch handler runs on the host's own thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace platform::usb {

enum class UsbStatus {
    Ok,
    Timeout,       // the time-out ran out
    Stall,         // the endpoint halted (or the device refused a control request)
    NoDevice,      // the device is gone
    Overflow,      // the device sent more than was asked for
    Io,            // any other failure on the bus
    Access,        // the device may not be opened by this process
    Busy,          // another program holds the device or its interface
    NotFound,      // no such device, interface, setting or endpoint
    NotSupported,  // the host cannot do this
};

struct UsbTransfer {
    UsbStatus status = UsbStatus::Ok;
    std::size_t bytes = 0;
};

// A device on the bus: its ids and its place (bus number and address), which stay
// the same while it stays plugged in.
struct UsbDeviceInfo {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint8_t bus = 0;
    uint8_t address = 0;
    bool operator==(const UsbDeviceInfo&) const = default;
};

// Request types of control transfers (bmRequestType).
inline constexpr uint8_t kUsbVendorToDevice = 0x40;
inline constexpr uint8_t kUsbVendorFromDevice = 0xC0;
// Direction bit of an endpoint address: set for IN endpoints.
inline constexpr uint8_t kUsbEndpointIn = 0x80;

// An open device. Closing happens when the object is destroyed.
class IUsbDevice {
public:
    virtual ~IUsbDevice() = default;

    virtual UsbDeviceInfo Info() const = 0;
    // Number of endpoints besides the control endpoint in the current setting of
    // `interfaceNumber` (0 when there is no such interface).
    virtual uint32_t EndpointCount(uint8_t interfaceNumber) = 0;
    // Whether the current setting of any interface has the endpoint `address`.
    virtual bool HasEndpoint(uint8_t address) = 0;
    virtual UsbStatus SetAlternateSetting(uint8_t interfaceNumber, uint8_t alternateSetting) = 0;
    // A control transfer on the default pipe; the direction is bit 7 of `requestType`
    // (data is sent from `data`, or received into it).
    virtual UsbTransfer ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                                        std::span<uint8_t> data, uint32_t timeoutMs) = 0;
    // A bulk transfer; IN endpoints (bit 7 set) fill `data` with at most its size.
    virtual UsbTransfer BulkTransfer(uint8_t endpoint, std::span<uint8_t> data, uint32_t timeoutMs) = 0;
    // Clears a halted endpoint and resets its data toggle.
    virtual UsbStatus ClearHalt(uint8_t endpoint) = 0;
    // A port reset of the device.
    virtual UsbStatus ResetDevice() = 0;
};

enum class UsbEvent { Arrived, Left };
using UsbWatchHandler = std::function<void(UsbEvent, const UsbDeviceInfo&)>;

// A registered watch; destroying it ends the calls of its handler (it waits for a
// call that is running).
class IUsbWatch {
public:
    virtual ~IUsbWatch() = default;
};

class IUsbHost {
public:
    virtual ~IUsbHost() = default;
    // The devices plugged in now.
    virtual std::vector<UsbDeviceInfo> Devices() = 0;
    // Opens the device at the place of `device` when it still has the same ids;
    // none with the status on failure.
    virtual std::unique_ptr<IUsbDevice> Open(const UsbDeviceInfo& device, UsbStatus& status) = 0;
    // Calls `handler` for every device plugged in now (Arrived), then whenever a
    // device arrives or leaves, until the watch is destroyed. None when the host
    // cannot watch (status NotSupported).
    virtual std::unique_ptr<IUsbWatch> Watch(UsbWatchHandler handler, UsbStatus& status) = 0;
};

// The machine's USB host (libusb-1.0), created on first use. When libusb cannot
// start, it lists no device and every open fails with NotSupported.
IUsbHost& SystemUsbHost();

}  // namespace platform::usb
