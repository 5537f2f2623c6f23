#pragma once
// cSimUsbHost: a USB host with simulated devices, for tests. Devices are plugged
// in and pulled out by the test (at once, or when the injected clock reaches a
// time), and every open handle of a pulled device fails with NoDevice from then
// on. Watches are told of arrivals and departures on the thread that caused them.
//
// cSimUsbDevice is a device with only its control endpoint that refuses every
// request; simulated devices derive from it. Thread-safe.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "platform/usb/usb_host.h"

namespace simusb {

using platform::usb::UsbDeviceInfo;
using platform::usb::UsbStatus;
using platform::usb::UsbTransfer;

class cSimUsbDevice {
public:
    cSimUsbDevice(uint16_t vendorId, uint16_t productId) : m_vendorId(vendorId), m_productId(productId) {}
    virtual ~cSimUsbDevice() = default;
    cSimUsbDevice(const cSimUsbDevice&) = delete;
    cSimUsbDevice& operator=(const cSimUsbDevice&) = delete;

    uint16_t VendorId() const { return m_vendorId; }
    uint16_t ProductId() const { return m_productId; }

    // A plug-in starts the device afresh (as power from the bus does).
    virtual void OnPlugged() {}
    virtual uint32_t EndpointCount(uint8_t /*interfaceNumber*/) { return 0; }
    virtual bool HasEndpoint(uint8_t /*address*/) { return false; }
    virtual UsbStatus SetAlternateSetting(uint8_t, uint8_t) { return UsbStatus::NotFound; }
    virtual UsbTransfer ControlTransfer(uint8_t, uint8_t, uint16_t, uint16_t, std::span<uint8_t>, uint32_t)
    {
        return {UsbStatus::Stall, 0};
    }
    virtual UsbTransfer BulkTransfer(uint8_t, std::span<uint8_t>, uint32_t)
    {
        return {UsbStatus::NotFound, 0};
    }
    virtual UsbStatus ClearHalt(uint8_t) { return UsbStatus::NotFound; }
    virtual UsbStatus ResetDevice() { return UsbStatus::Ok; }

private:
    const uint16_t m_vendorId;
    const uint16_t m_productId;
};

class cSimUsbHost : public platform::usb::IUsbHost {
public:
    explicit cSimUsbHost(platform::Clock& clock) : m_clock(clock) {}
    ~cSimUsbHost() override;
    cSimUsbHost(const cSimUsbHost&) = delete;
    cSimUsbHost& operator=(const cSimUsbHost&) = delete;

    // Plugs `device` in at a new address (bus 1) and returns its place.
    UsbDeviceInfo Plug(std::shared_ptr<cSimUsbDevice> device);
    // Plugs `device` in once the clock is `ms` later than now; noticed by the next
    // call that lists, opens or watches devices.
    void PlugAfter(std::shared_ptr<cSimUsbDevice> device, uint32_t ms);
    // Pulls the device out; false when it is not plugged in.
    bool Unplug(const std::shared_ptr<cSimUsbDevice>& device);
    // Opens so far, failed ones included.
    uint32_t Opens();
    // The next open of any device fails with `status`.
    void FailNextOpen(UsbStatus status);

    std::vector<UsbDeviceInfo> Devices() override;
    std::unique_ptr<platform::usb::IUsbDevice> Open(const UsbDeviceInfo& device, UsbStatus& status) override;
    std::unique_ptr<platform::usb::IUsbWatch> Watch(platform::usb::UsbWatchHandler handler,
                                                    UsbStatus& status) override;

    struct sWatchState;

private:
    struct sPlugged {
        std::shared_ptr<cSimUsbDevice> device;
        UsbDeviceInfo info;
        std::shared_ptr<std::atomic<bool>> present;  // shared with the handles of this plug-in
    };
    struct sScheduled {
        std::shared_ptr<cSimUsbDevice> device;
        uint32_t startTick = 0;
        uint32_t delayMs = 0;
    };

    // Plugs in what is due; the caller then tells the watches.
    std::vector<UsbDeviceInfo> PlugDue();
    UsbDeviceInfo PlugLocked(std::shared_ptr<cSimUsbDevice> device);
    void Tell(platform::usb::UsbEvent event, const std::vector<UsbDeviceInfo>& devices);

    platform::Clock& m_clock;
    std::mutex m_mutex;
    std::vector<sPlugged> m_plugged;
    std::vector<sScheduled> m_scheduled;
    std::vector<std::shared_ptr<sWatchState>> m_watches;
    uint8_t m_nextAddress = 1;
    uint32_t m_opens = 0;
    UsbStatus m_nextOpenFailure = UsbStatus::Ok;
};

}  // namespace simusb
