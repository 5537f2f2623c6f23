/*
 * Keeps the list of plugged devices, hands out handles to them and reports arrivals and departures
 * to the watches. Each plug-in has a flag shared with its handles, and clearing it makes them all
 * fail. Delayed plug-ins have no thread of their own: Devices, Open and Watch first plug in what
 * is due. The host mutex guards the lists and each watch has its own mutex for its handler, so
 * changes are made under the first and told after it is released.
 */
#include "sim/usb/sim_usb_host.h"

#include <algorithm>
#include <utility>

namespace simusb {

using platform::usb::UsbEvent;

// Shared by the host's list and the watch object. The mutex is held during handler calls, so a
// handler must not destroy its own watch.
struct cSimUsbHost::sWatchState {
    std::mutex mutex;
    bool active = true;
    platform::usb::UsbWatchHandler handler;
};

namespace {

// A handle of one plug-in of a device: it fails with NoDevice once that plug-in ends.
class cSimUsbHandle : public platform::usb::IUsbDevice {
public:
    cSimUsbHandle(std::shared_ptr<cSimUsbDevice> device, UsbDeviceInfo info,
                  std::shared_ptr<std::atomic<bool>> present)
        : m_device(std::move(device)), m_info(info), m_present(std::move(present))
    {
    }

    UsbDeviceInfo Info() const override { return m_info; }
    uint32_t EndpointCount(uint8_t interfaceNumber) override
    {
        // The flag is read before each call is passed on. The handle owns the device, so the
        // object outlives its removal and only the flag tells that it is gone.
        return *m_present ? m_device->EndpointCount(interfaceNumber) : 0;
    }
    bool HasEndpoint(uint8_t address) override { return *m_present && m_device->HasEndpoint(address); }
    UsbStatus SetAlternateSetting(uint8_t interfaceNumber, uint8_t alternateSetting) override
    {
        if (!*m_present) return UsbStatus::NoDevice;
        return m_device->SetAlternateSetting(interfaceNumber, alternateSetting);
    }
    UsbTransfer ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                                std::span<uint8_t> data, uint32_t timeoutMs) override
    {
        if (!*m_present) return {UsbStatus::NoDevice, 0};
        return m_device->ControlTransfer(requestType, request, value, index, data, timeoutMs);
    }
    UsbTransfer BulkTransfer(uint8_t endpoint, std::span<uint8_t> data, uint32_t timeoutMs) override
    {
        if (!*m_present) return {UsbStatus::NoDevice, 0};
        return m_device->BulkTransfer(endpoint, data, timeoutMs);
    }
    UsbStatus ClearHalt(uint8_t endpoint) override
    {
        return *m_present ? m_device->ClearHalt(endpoint) : UsbStatus::NoDevice;
    }
    UsbStatus ResetDevice() override { return *m_present ? m_device->ResetDevice() : UsbStatus::NoDevice; }

private:
    std::shared_ptr<cSimUsbDevice> m_device;
    UsbDeviceInfo m_info;
    std::shared_ptr<std::atomic<bool>> m_present;
};

// Ends the reports when destroyed: once the destructor returns, the handler is not called again.
// The state stays in the host's list until a later Tell drops it.
class cSimUsbWatch : public platform::usb::IUsbWatch {
public:
    explicit cSimUsbWatch(std::shared_ptr<cSimUsbHost::sWatchState> state) : m_state(std::move(state)) {}
    ~cSimUsbWatch() override
    {
        std::lock_guard lock(m_state->mutex);  // waits for a running call
        m_state->active = false;
    }

private:
    std::shared_ptr<cSimUsbHost::sWatchState> m_state;
};

}  // namespace

cSimUsbHost::~cSimUsbHost() = default;

// The caller holds m_mutex and tells the watches after releasing it. The device's OnPlugged runs
// under that lock, so it must not call back into the host.
UsbDeviceInfo cSimUsbHost::PlugLocked(std::shared_ptr<cSimUsbDevice> device)
{
    UsbDeviceInfo info{device->VendorId(), device->ProductId(), 1, m_nextAddress++};
    // The 8-bit counter wraps after 255; address 0 is skipped and numbering goes on from 1.
    if (m_nextAddress == 0) m_nextAddress = 1;
    device->OnPlugged();
    m_plugged.push_back({std::move(device), info, std::make_shared<std::atomic<bool>>(true)});
    return info;
}

std::vector<UsbDeviceInfo> cSimUsbHost::PlugDue()
{
    std::vector<UsbDeviceInfo> arrived;
    std::lock_guard lock(m_mutex);
    const uint32_t now = m_clock.TickCount();
    for (auto it = m_scheduled.begin(); it != m_scheduled.end();) {
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms. A stored due time would not compare correctly there.
        if (now - it->startTick >= it->delayMs) {
            arrived.push_back(PlugLocked(std::move(it->device)));
            it = m_scheduled.erase(it);
        } else {
            ++it;
        }
    }
    return arrived;
}

void cSimUsbHost::Tell(UsbEvent event, const std::vector<UsbDeviceInfo>& devices)
{
    if (devices.empty()) return;
    std::vector<std::shared_ptr<sWatchState>> watches;
    {
        std::lock_guard lock(m_mutex);
        // A count of 1 means that only this list still holds the state, so its watch object is
        // gone.
        std::erase_if(m_watches, [](const std::shared_ptr<sWatchState>& w) { return w.use_count() == 1; });
        // Handlers run from this copy with m_mutex free, so one that calls Opens, for example,
        // does not lock it twice.
        watches = m_watches;
    }
    for (const auto& watch : watches) {
        std::lock_guard lock(watch->mutex);
        // The watch may have been destroyed after the copy was taken.
        if (!watch->active) continue;
        for (const UsbDeviceInfo& info : devices) watch->handler(event, info);
    }
}

UsbDeviceInfo cSimUsbHost::Plug(std::shared_ptr<cSimUsbDevice> device)
{
    UsbDeviceInfo info;
    {
        std::lock_guard lock(m_mutex);
        info = PlugLocked(std::move(device));
    }
    Tell(UsbEvent::Arrived, {info});
    return info;
}

void cSimUsbHost::PlugAfter(std::shared_ptr<cSimUsbDevice> device, uint32_t ms)
{
    std::lock_guard lock(m_mutex);
    m_scheduled.push_back({std::move(device), m_clock.TickCount(), ms});
}

// Looks only at plugged devices: one still waiting for its time gives false and stays scheduled.
bool cSimUsbHost::Unplug(const std::shared_ptr<cSimUsbDevice>& device)
{
    UsbDeviceInfo info;
    {
        std::lock_guard lock(m_mutex);
        auto found = std::find_if(m_plugged.begin(), m_plugged.end(),
                                  [&](const sPlugged& p) { return p.device == device; });
        if (found == m_plugged.end()) return false;
        *found->present = false;
        // Copied before the erase, because the watches are told afterwards.
        info = found->info;
        m_plugged.erase(found);
    }
    Tell(UsbEvent::Left, {info});
    return true;
}

uint32_t cSimUsbHost::Opens()
{
    std::lock_guard lock(m_mutex);
    return m_opens;
}

// Holds a single failure: a second call replaces the first, and Ok cancels it.
void cSimUsbHost::FailNextOpen(UsbStatus status)
{
    std::lock_guard lock(m_mutex);
    m_nextOpenFailure = status;
}

std::vector<UsbDeviceInfo> cSimUsbHost::Devices()
{
    // Must come before the lock, since PlugDue and Tell each take m_mutex themselves.
    Tell(UsbEvent::Arrived, PlugDue());
    std::lock_guard lock(m_mutex);
    std::vector<UsbDeviceInfo> devices;
    for (const sPlugged& plugged : m_plugged) devices.push_back(plugged.info);
    return devices;
}

std::unique_ptr<platform::usb::IUsbDevice> cSimUsbHost::Open(const UsbDeviceInfo& device, UsbStatus& status)
{
    Tell(UsbEvent::Arrived, PlugDue());
    std::lock_guard lock(m_mutex);
    ++m_opens;
    if (m_nextOpenFailure != UsbStatus::Ok) {
        // Taking the status also resets it, so the following open works again. A planned failure
        // wins even when the device is not there.
        status = std::exchange(m_nextOpenFailure, UsbStatus::Ok);
        return nullptr;
    }
    for (const sPlugged& plugged : m_plugged) {
        if (plugged.info != device) continue;
        status = UsbStatus::Ok;
        // The handle gets the flag of this plug-in. Plugging the same device in again makes a new
        // flag, so older handles stay dead.
        return std::make_unique<cSimUsbHandle>(plugged.device, plugged.info, plugged.present);
    }
    status = UsbStatus::NotFound;
    return nullptr;
}

std::unique_ptr<platform::usb::IUsbWatch> cSimUsbHost::Watch(platform::usb::UsbWatchHandler handler,
                                                             UsbStatus& status)
{
    // Due devices are plugged in before the new watch is registered, so it learns of them from the
    // snapshot below and not from this Tell as well.
    Tell(UsbEvent::Arrived, PlugDue());
    auto state = std::make_shared<sWatchState>();
    state->handler = std::move(handler);
    std::vector<UsbDeviceInfo> present;
    {
        std::lock_guard lock(m_mutex);
        // Registering and taking the snapshot under one lock leaves no gap: an earlier plug-in is
        // in the snapshot, and a later one reaches the watch through Tell.
        m_watches.push_back(state);
        for (const sPlugged& plugged : m_plugged) present.push_back(plugged.info);
    }
    {
        std::lock_guard lock(state->mutex);
        for (const UsbDeviceInfo& info : present) state->handler(UsbEvent::Arrived, info);
    }
    status = UsbStatus::Ok;
    return std::make_unique<cSimUsbWatch>(std::move(state));
}

}  // namespace simusb
