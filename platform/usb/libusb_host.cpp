// The machine's USB host over libusb-1.0. One libusb context for the process; a
// thread handles libusb's events while at least one watch is registered.
#include <libusb.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "platform/usb/libusb_status.h"
#include "platform/usb/usb_host.h"

namespace platform::usb {
namespace {

UsbDeviceInfo InfoOf(libusb_device* device)
{
    libusb_device_descriptor descriptor{};
    UsbDeviceInfo info;
    // When the descriptor cannot be read the two ids keep their initial values; bus and address
    // are filled in regardless.
    if (libusb_get_device_descriptor(device, &descriptor) == 0) {
        info.vendorId = descriptor.idVendor;
        info.productId = descriptor.idProduct;
    }
    info.bus = libusb_get_bus_number(device);
    info.address = libusb_get_device_address(device);
    return info;
}

// Owns an open device handle and claims interfaces on demand: bulk transfers and changes of
// alternate setting claim theirs first, control transfers claim none. Which endpoints exist
// depends on the alternate setting in use, so m_claimed steers the endpoint lookups as well as the
// release at the end.
class LibusbDevice : public IUsbDevice {
public:
    LibusbDevice(libusb_device_handle* handle, UsbDeviceInfo info) : m_handle(handle), m_info(info)
    {
        // libusb then detaches a kernel driver when an interface is claimed and attaches it again
        // on release. The result is ignored, as not every platform supports this.
        libusb_set_auto_detach_kernel_driver(m_handle, 1);
    }
    ~LibusbDevice() override
    {
        // Releasing must come before the close: it is what lets libusb hand the interface back to
        // its kernel driver.
        for (const auto& [number, alternate] : m_claimed) libusb_release_interface(m_handle, number);
        libusb_close(m_handle);
    }
    LibusbDevice(const LibusbDevice&) = delete;
    LibusbDevice& operator=(const LibusbDevice&) = delete;

    UsbDeviceInfo Info() const override { return m_info; }

    // Counts for the alternate setting in use, without control endpoint 0, which USB descriptors
    // leave out. Gives 0 for an unknown interface and when the configuration cannot be read.
    uint32_t EndpointCount(uint8_t interfaceNumber) override
    {
        uint32_t count = 0;
        ForEachCurrentSetting([&](const libusb_interface_descriptor& setting) {
            if (setting.bInterfaceNumber == interfaceNumber) count = setting.bNumEndpoints;
        });
        return count;
    }

    // The address includes the direction bit, so 0x81 (in) and 0x01 (out) are different endpoints.
    bool HasEndpoint(uint8_t address) override { return InterfaceOfEndpoint(address) >= 0; }

    UsbStatus SetAlternateSetting(uint8_t interfaceNumber, uint8_t alternateSetting) override
    {
        if (UsbStatus status = Claim(interfaceNumber); status != UsbStatus::Ok) return status;
        const int result = libusb_set_interface_alt_setting(m_handle, interfaceNumber, alternateSetting);
        // Recorded only after success: InterfaceOfEndpoint searches the setting noted here, and a
        // wrong number would hide endpoints that exist.
        if (result == 0) m_claimed[interfaceNumber] = alternateSetting;
        return UsbStatusFromLibusb(result);
    }

    UsbTransfer ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                                std::span<uint8_t> data, uint32_t timeoutMs) override
    {
        // The length field of a control request has 16 bits; without this check the cast below
        // would turn 0x10000 into 0.
        if (data.size() > 0xFFFF) return {UsbStatus::Overflow, 0};
        const int result = libusb_control_transfer(m_handle, requestType, request, value, index, data.data(),
                                                   static_cast<uint16_t>(data.size()), timeoutMs);
        if (result < 0) return {UsbStatusFromLibusb(result), 0};
        return {UsbStatus::Ok, static_cast<std::size_t>(result)};
    }

    // The caller names only the endpoint; the interface is looked up in the current settings and
    // claimed at first use. As in control transfers, libusb takes a timeout of 0 as no limit.
    UsbTransfer BulkTransfer(uint8_t endpoint, std::span<uint8_t> data, uint32_t timeoutMs) override
    {
        const int interfaceNumber = InterfaceOfEndpoint(endpoint);
        if (interfaceNumber < 0) return {UsbStatus::NotFound, 0};
        if (UsbStatus status = Claim(static_cast<uint8_t>(interfaceNumber)); status != UsbStatus::Ok)
            return {status, 0};
        if (data.size() > static_cast<std::size_t>(INT32_MAX)) return {UsbStatus::Overflow, 0};
        int moved = 0;
        const int result = libusb_bulk_transfer(m_handle, endpoint, data.data(),
                                                static_cast<int>(data.size()), &moved, timeoutMs);
        // The count is passed on even with an error, because a transfer that timed out may already
        // have moved part of the data.
        return {UsbStatusFromLibusb(result), static_cast<std::size_t>(moved > 0 ? moved : 0)};
    }

    UsbStatus ClearHalt(uint8_t endpoint) override
    {
        return UsbStatusFromLibusb(libusb_clear_halt(m_handle, endpoint));
    }

    UsbStatus ResetDevice() override { return UsbStatusFromLibusb(libusb_reset_device(m_handle)); }

private:
    // Claims at most once per interface, so it can be called before each transfer. A new claim is
    // noted with alternate setting 0, the USB default.
    UsbStatus Claim(uint8_t interfaceNumber)
    {
        if (m_claimed.contains(interfaceNumber)) return UsbStatus::Ok;
        const int result = libusb_claim_interface(m_handle, interfaceNumber);
        if (result == 0) m_claimed[interfaceNumber] = 0;
        return UsbStatusFromLibusb(result);
    }

    uint8_t CurrentSetting(uint8_t interfaceNumber) const
    {
        auto found = m_claimed.find(interfaceNumber);
        return found == m_claimed.end() ? 0 : found->second;
    }

    // Visits the descriptor of each interface's alternate setting in use. With settings 0 and 1
    // and m_claimed holding 1, only setting 1 is visited. Nothing is visited when there is no
    // active configuration. The descriptors are freed at the end, so the visitor must copy what it
    // needs.
    template <class Visit>
    void ForEachCurrentSetting(Visit visit)
    {
        libusb_config_descriptor* config = nullptr;
        if (libusb_get_active_config_descriptor(libusb_get_device(m_handle), &config) != 0) return;
        for (int i = 0; i < config->bNumInterfaces; ++i) {
            const libusb_interface& candidates = config->interface[i];
            for (int a = 0; a < candidates.num_altsetting; ++a) {
                const libusb_interface_descriptor& setting = candidates.altsetting[a];
                if (setting.bAlternateSetting == CurrentSetting(setting.bInterfaceNumber)) visit(setting);
            }
        }
        libusb_free_config_descriptor(config);
    }

    // Returns an int so that -1 can mean "none"; 0 is a valid interface number.
    int InterfaceOfEndpoint(uint8_t address)
    {
        int found = -1;
        ForEachCurrentSetting([&](const libusb_interface_descriptor& setting) {
            for (int e = 0; e < setting.bNumEndpoints; ++e)
                if (setting.endpoint[e].bEndpointAddress == address) found = setting.bInterfaceNumber;
        });
        return found;
    }

    libusb_device_handle* m_handle;
    UsbDeviceInfo m_info;
    // Claimed interfaces and their current alternate settings.
    std::map<uint8_t, uint8_t> m_claimed;
};

// Declared ahead because LibusbWatch refers to the host; the watch's destructor is defined after
// LibusbHost, whose EndWatch it calls.
class LibusbHost;

// What a registered watch shares with libusb's callback.
struct WatchState {
    // Held while the handler runs. A handler must therefore not destroy its own watch: EndWatch
    // would wait for a mutex its own thread holds.
    std::mutex mutex;
    bool active = true;
    UsbWatchHandler handler;
};

class LibusbWatch : public IUsbWatch {
public:
    LibusbWatch(LibusbHost& host, std::unique_ptr<WatchState> state, libusb_hotplug_callback_handle handle)
        : m_host(host), m_state(std::move(state)), m_handle(handle)
    {
    }
    ~LibusbWatch() override;

private:
    LibusbHost& m_host;
    // Kept on the heap because libusb holds its address; moving the pointer into the watch does
    // not move the state.
    std::unique_ptr<WatchState> m_state;
    libusb_hotplug_callback_handle m_handle;
};

class LibusbHost : public IUsbHost {
public:
    // A failed start is remembered, not thrown: Devices then returns an empty list, while Open and
    // Watch report NotSupported.
    LibusbHost() : m_initResult(libusb_init(&m_context)) {}
    ~LibusbHost() override
    {
        if (m_initResult == 0) libusb_exit(m_context);
    }

    std::vector<UsbDeviceInfo> Devices() override
    {
        std::vector<UsbDeviceInfo> devices;
        if (m_initResult != 0) return devices;
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(m_context, &list);
        for (ssize_t i = 0; i < count; ++i) devices.push_back(InfoOf(list[i]));
        // The 1 also drops the list's reference on each device. On an error count is negative, and
        // there is no list to free.
        if (count >= 0) libusb_free_device_list(list, 1);
        return devices;
    }

    std::unique_ptr<IUsbDevice> Open(const UsbDeviceInfo& wanted, UsbStatus& status) override
    {
        status = UsbStatus::NotSupported;
        if (m_initResult != 0) return nullptr;
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(m_context, &list);
        if (count < 0) {
            status = UsbStatusFromLibusb(static_cast<int>(count));
            return nullptr;
        }
        std::unique_ptr<IUsbDevice> opened;
        // From here the status is NotFound until an entry matches; then it is the result of
        // libusb_open, and a failed open does not try further entries.
        status = UsbStatus::NotFound;
        for (ssize_t i = 0; i < count; ++i) {
            if (InfoOf(list[i]) != wanted) continue;
            libusb_device_handle* handle = nullptr;
            const int result = libusb_open(list[i], &handle);
            status = UsbStatusFromLibusb(result);
            if (result == 0) opened = std::make_unique<LibusbDevice>(handle, wanted);
            break;
        }
        // Dropping the list's references does not affect the opened device, since libusb_open
        // takes a reference of its own.
        libusb_free_device_list(list, 1);
        return opened;
    }

    std::unique_ptr<IUsbWatch> Watch(UsbWatchHandler handler, UsbStatus& status) override
    {
        status = UsbStatus::NotSupported;
        if (m_initResult != 0 || !libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) return nullptr;
        auto state = std::make_unique<WatchState>();
        state->handler = std::move(handler);
        libusb_hotplug_callback_handle handle = 0;
        // LIBUSB_HOTPLUG_ENUMERATE reports the devices already plugged in during this very call,
        // so the handler can run on the caller's thread before Watch returns.
        const int result = libusb_hotplug_register_callback(
            m_context,
            static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                              LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
            LIBUSB_HOTPLUG_ENUMERATE, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
            LIBUSB_HOTPLUG_MATCH_ANY, &LibusbHost::OnHotplug, state.get(), &handle);
        status = UsbStatusFromLibusb(result);
        if (result != 0) return nullptr;
        // Comes only after a successful registration, so each StartEvents is matched by the
        // StopEvents of one watch.
        StartEvents();
        return std::make_unique<LibusbWatch>(*this, std::move(state), handle);
    }

    void EndWatch(WatchState& state, libusb_hotplug_callback_handle handle)
    {
        {
            std::lock_guard lock(state.mutex);  // waits for a running call
            // OnHotplug tests the flag under the same mutex, so no handler call begins after this
            // block, even if libusb still delivers an event.
            state.active = false;
        }
        libusb_hotplug_deregister_callback(m_context, handle);
        StopEvents();
    }

private:
    static int LIBUSB_CALL OnHotplug(libusb_context*, libusb_device* device, libusb_hotplug_event event,
                                     void* user)
    {
        auto* state = static_cast<WatchState*>(user);
        std::lock_guard lock(state->mutex);
        if (state->active)
            state->handler(event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED ? UsbEvent::Arrived : UsbEvent::Left,
                           InfoOf(device));
        // 0 keeps the callback registered; 1 would make libusb remove it.
        return 0;
    }

    void StartEvents()
    {
        std::lock_guard lock(m_eventsMutex);
        // Only the first watch starts the thread; later ones just raise the count.
        if (m_watches++ > 0) return;
        // The last stop left the flag true; it must be cleared before the new thread reads it, or
        // the loop would end at once.
        m_stopEvents = false;
        m_events = std::thread([this] {
            while (!m_stopEvents) {
                // 200000 microseconds: the thread looks at the stop flag at least every 0.2
                // seconds when nothing happens.
                timeval wait{0, 200000};
                libusb_handle_events_timeout_completed(m_context, &wait, nullptr);
            }
        });
    }

    void StopEvents()
    {
        std::lock_guard lock(m_eventsMutex);
        if (--m_watches > 0) return;
        m_stopEvents = true;
        // Wakes the thread from its wait, so that the join need not sit out the rest of the
        // interval.
        libusb_interrupt_event_handler(m_context);
        // Joined with the mutex still held: a StartEvents on another thread waits until m_events
        // is free again, as assigning to a joinable std::thread terminates the process.
        m_events.join();
    }

    // Must stay declared before m_initResult: members are initialized in this order, and the null
    // set here would otherwise overwrite the context libusb_init stored.
    libusb_context* m_context = nullptr;
    const int m_initResult;
    std::mutex m_eventsMutex;
    int m_watches = 0;
    // Atomic because the event thread reads it without taking m_eventsMutex, which guards
    // m_watches and m_events.
    std::atomic<bool> m_stopEvents{false};
    std::thread m_events;
};

LibusbWatch::~LibusbWatch()
{
    // Runs before the members are destroyed, so the state still exists while the callback is being
    // removed.
    m_host.EndWatch(*m_state, m_handle);
}

}  // namespace

IUsbHost& SystemUsbHost()
{
    // Created at the first call and destroyed at process exit. Watches and devices must be gone by
    // then, as they use the host's libusb context.
    static LibusbHost host;
    return host;
}

}  // namespace platform::usb
