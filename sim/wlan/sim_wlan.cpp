/*
 * Simulates the wireless service from a list of interfaces held in memory. Open hands out sessions
 * that keep a reference to the cSimWlan and work on its lists under its one mutex, so the cSimWlan
 * must outlive each session. A test sets failures and the callback on the cSimWlan, and sessions
 * already open see them on their next call. A set error stays in force until it is set back to 0.
 */
#include "sim/wlan/sim_wlan.h"

#include <algorithm>

namespace simwlan {

using namespace platform::wlan;

class cSimWlan::cSession : public IWlanSession {
public:
    explicit cSession(cSimWlan& wlan) : m_wlan(wlan) {}

    uint32_t EnumInterfaces(std::vector<WlanInterfaceInfo>& interfaces) override
    {
        std::lock_guard lock(m_wlan.m_mutex);
        interfaces.clear();
        for (const sSimWlanInterface& i : m_wlan.m_interfaces)
            interfaces.push_back({i.guid, i.description, i.state});
        return 0;
    }

    uint32_t GetAvailableNetworks(const WlanGuid& guid, std::vector<WlanNetwork>& networks) override
    {
        std::lock_guard lock(m_wlan.m_mutex);
        const sSimWlanInterface* found = Find(guid);
        if (found == nullptr) return platform::kErrorNotFound;
        networks = found->networks;
        return 0;
    }

    uint32_t QueryCurrentConnection(const WlanGuid& guid, WlanConnection& connection) override
    {
        std::lock_guard lock(m_wlan.m_mutex);
        const sSimWlanInterface* found = Find(guid);
        if (found == nullptr) return platform::kErrorNotFound;
        // These two states have no connection to report; in other states the caller gets the state
        // and profile as stored. On either error `connection` is left untouched.
        if (found->state == kWlanDisconnected || found->state == kWlanNotReady)
            return platform::kErrorInvalidState;
        connection = {found->state, found->profile};
        return 0;
    }

    uint32_t Connect(const WlanGuid& guid, const WlanConnectRequest& request) override
    {
        std::function<void(const sSimConnectCall&)> onConnected;
        sSimConnectCall call{guid, request};
        {
            std::lock_guard lock(m_wlan.m_mutex);
            // Recorded before the checks, so ConnectCalls also lists requests for an unknown
            // interface and those refused by FailConnect.
            m_wlan.m_connectCalls.push_back(call);
            sSimWlanInterface* found = Find(guid);
            if (found == nullptr) return platform::kErrorNotFound;
            if (m_wlan.m_connectError != 0) return m_wlan.m_connectError;
            found->state = kWlanConnected;
            found->profile = request.profileName;
            // Copied under the lock but called after its release: m_mutex is not recursive, so a
            // callback that called Interfaces or ConnectCalls with the lock held would deadlock.
            onConnected = m_wlan.m_onConnected;
        }
        if (onConnected) onConnected(call);
        return 0;
    }

    uint32_t IsManaged(const WlanGuid& guid, bool& managed) override
    {
        std::lock_guard lock(m_wlan.m_mutex);
        const sSimWlanInterface* found = Find(guid);
        if (found == nullptr) return platform::kErrorNotFound;
        managed = found->managed;
        return 0;
    }

private:
    // The caller must hold m_mutex, and may use the returned pointer only while it does: it points
    // into m_interfaces itself, which is how Connect changes the stored state.
    sSimWlanInterface* Find(const WlanGuid& guid)
    {
        auto it = std::find_if(m_wlan.m_interfaces.begin(), m_wlan.m_interfaces.end(),
                               [&](const sSimWlanInterface& i) { return i.guid == guid; });
        return it == m_wlan.m_interfaces.end() ? nullptr : &*it;
    }

    cSimWlan& m_wlan;
};

cSimWlan::cSimWlan(std::vector<sSimWlanInterface> interfaces) : m_interfaces(std::move(interfaces)) {}

void cSimWlan::FailOpen(uint32_t error)
{
    std::lock_guard lock(m_mutex);
    m_openError = error;
}

void cSimWlan::FailConnect(uint32_t error)
{
    std::lock_guard lock(m_mutex);
    m_connectError = error;
}

void cSimWlan::OnConnected(std::function<void(const sSimConnectCall&)> callback)
{
    std::lock_guard lock(m_mutex);
    m_onConnected = std::move(callback);
}

std::vector<sSimConnectCall> cSimWlan::ConnectCalls()
{
    std::lock_guard lock(m_mutex);
    return m_connectCalls;
}

std::vector<sSimWlanInterface> cSimWlan::Interfaces()
{
    std::lock_guard lock(m_mutex);
    return m_interfaces;
}

uint32_t cSimWlan::OpenSessions()
{
    std::lock_guard lock(m_mutex);
    return m_openSessions;
}

std::unique_ptr<IWlanSession> cSimWlan::Open(uint32_t& error)
{
    std::lock_guard lock(m_mutex);
    // Written on success too, so the caller's variable then holds 0.
    error = m_openError;
    if (error != 0) return nullptr;
    ++m_openSessions;
    return std::make_unique<cSession>(*this);
}

WlanGuid SimGuid(uint8_t n)
{
    WlanGuid guid{};
    // SimGuid(2) begins 0x20, 0x21. The cast keeps the low byte, so SimGuid(16) equals SimGuid(0):
    // use 0 to 15 for distinct values.
    for (std::size_t i = 0; i < guid.size(); ++i) guid[i] = static_cast<uint8_t>(0x10 * n + i);
    return guid;
}

}  // namespace simwlan
