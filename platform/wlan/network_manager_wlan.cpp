// The PC's Wi-Fi through NetworkManager (libnm). A session owns a libnm client on
// a private main context that is the opening thread's default while the session
// lives; libnm's answers are read by iterating that context on the same thread.
#include <glib.h>
// This header of libnm lacks the C linkage block its neighbours have.
extern "C" {
#include <nm-errors.h>
}
#include <NetworkManager.h>

#include <strings.h>
#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/win32_error.h"
#include "platform/wlan/network_manager_mapping.h"
#include "platform/wlan/wlan_service.h"

namespace platform::wlan {
namespace {

// Limits the wait for the service to answer an activation request, not the time the device then
// needs to get connected.
constexpr guint kActivationTimeoutMs = 10000;
constexpr guint kShutdownTimeoutMs = 2000;

// Copies the bytes, so the result does not depend on the GBytes, which stays with its owner. A
// null pointer gives an empty vector.
std::vector<uint8_t> BytesOf(GBytes* bytes)
{
    if (bytes == nullptr) return {};
    gsize size = 0;
    const auto* data = static_cast<const uint8_t*>(g_bytes_get_data(bytes, &size));
    return std::vector<uint8_t>(data, data + size);
}

// Prefers the permanent address, because the current one can change, for instance through MAC
// randomization, and the GUID would change with it. The current address serves when no permanent
// one is reported; text that does not parse gives no GUID.
std::optional<WlanGuid> GuidOfDevice(NMDeviceWifi* device)
{
    const char* address = nm_device_wifi_get_permanent_hw_address(device);
    if (address == nullptr || *address == '\0') address = nm_device_get_hw_address(NM_DEVICE(device));
    return address != nullptr ? GuidOfHardwareAddress(address) : std::nullopt;
}

// Runs the context until `done` is true or `timeoutMs` passed; false on time-out.
bool IterateUntil(GMainContext* context, const bool& done, guint timeoutMs)
{
    // Both flags are set by callbacks that run inside the iteration below, on this same thread, so
    // they need no lock. If `done` is already true, nothing is iterated.
    bool timedOut = false;
    GSource* timer = g_timeout_source_new(timeoutMs);
    g_source_set_callback(
        timer,
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timedOut, nullptr);
    // The timer has to sit on the iterated context: g_timeout_add would use the global default
    // one, which this loop does not run. It also wakes a blocking iteration when no other event
    // comes.
    g_source_attach(timer, context);
    while (!done && !timedOut) g_main_context_iteration(context, TRUE);
    // Needed when `done` ended the loop first, because the source still points at the local
    // `timedOut`; after the timer has fired it does nothing. The unref then gives back the
    // reference from creation.
    g_source_destroy(timer);
    g_source_unref(timer);
    // If the answer and the timer arrive in the same pass, the answer wins.
    return done;
}

// Owns one reference to the context and one to the client. Devices, profiles and access points
// read through the client are borrowed from it and can go away once the context is iterated, so
// each call looks them up anew.
class NmSession : public IWlanSession {
public:
    NmSession(GMainContext* context, NMClient* client) : m_context(context), m_client(client) {}
    // The context must be on top of the thread's stack of default contexts when it is popped, so
    // sessions that overlap on one thread have to be closed in reverse order of opening.
    ~NmSession() override
    {
        // The client hands its last messages to the context after it is freed; they
        // are processed before the context goes.
        bool released = false;
        // Has to be fetched while the client still exists. libnm keeps this object alive as long
        // as the client has work pending on the context, so its end, seen through the weak
        // reference, sets `released`.
        GObject* watcher = nm_client_get_context_busy_watcher(m_client);
        g_object_weak_ref(
            watcher, [](gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; }, &released);
        // Holds the watcher across the release of the client; once this reference is dropped too,
        // only pending work keeps it alive.
        g_object_ref(watcher);
        g_object_unref(m_client);
        g_object_unref(watcher);
        if (!IterateUntil(m_context, released, kShutdownTimeoutMs))
            g_object_weak_unref(
                watcher, [](gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; }, &released);
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }
    // A copy would release the same client and context a second time.
    NmSession(const NmSession&) = delete;
    NmSession& operator=(const NmSession&) = delete;

    std::string Version() const
    {
        const char* version = nm_client_get_version(m_client);
        return version != nullptr ? version : "";
    }

    uint32_t EnumInterfaces(std::vector<WlanInterfaceInfo>& interfaces) override
    {
        interfaces.clear();
        ForEachWifiDevice([&](NMDeviceWifi* device, const WlanGuid& guid) {
            WlanInterfaceInfo info;
            info.guid = guid;
            const char* description = nm_device_get_description(NM_DEVICE(device));
            // A device without a description is shown by its interface name, such as wlan0.
            if (description == nullptr || *description == '\0')
                description = nm_device_get_iface(NM_DEVICE(device));
            info.description = description != nullptr ? description : "";
            info.state = WlanStateOfDeviceState(nm_device_get_state(NM_DEVICE(device)));
            interfaces.push_back(std::move(info));
            return false;
        });
        return 0;
    }

    // Lists networks, not access points. Three access points with the SSID "Home" and two profiles
    // for it give two entries, one per profile; without a profile they give one entry with an
    // empty name.
    uint32_t GetAvailableNetworks(const WlanGuid& interfaceGuid, std::vector<WlanNetwork>& networks) override
    {
        networks.clear();
        NMDeviceWifi* device = FindDevice(interfaceGuid);
        if (device == nullptr) return platform::kErrorNotFound;
        const GPtrArray* points = nm_device_wifi_get_access_points(device);
        for (guint i = 0; points != nullptr && i < points->len; ++i) {
            auto* point = static_cast<NMAccessPoint*>(g_ptr_array_index(points, i));
            WlanNetwork seen;
            seen.ssid = BytesOf(nm_access_point_get_ssid(point));
            seen.bssType = nm_access_point_get_mode(point) == NM_802_11_MODE_ADHOC ? kWlanBssIndependent
                                                                                   : kWlanBssInfrastructure;
            // Compares with everything already added, so a further access point of the same
            // network does not add its profiles again. The same SSID in the other network kind is
            // a separate entry.
            const bool listed = std::any_of(networks.begin(), networks.end(), [&](const WlanNetwork& n) {
                return n.ssid == seen.ssid && n.bssType == seen.bssType;
            });
            if (listed) continue;
            bool profiled = false;
            ForEachWifiProfile([&](NMConnection* profile, NMSettingWireless* wireless) {
                // SSIDs are compared as raw bytes, since they need not be text. Returning false in
                // either case keeps the walk going, so that further profiles for this SSID are
                // found.
                if (BytesOf(nm_setting_wireless_get_ssid(wireless)) != seen.ssid) return false;
                WlanNetwork network = seen;
                network.profileName = nm_connection_get_id(profile);
                networks.push_back(std::move(network));
                profiled = true;
                return false;
            });
            if (!profiled) networks.push_back(std::move(seen));
        }
        return 0;
    }

    // An active connection may still be coming up, so success does not mean connected: device
    // state 70 is reported as authenticating. `connection` is left untouched on failure.
    uint32_t QueryCurrentConnection(const WlanGuid& interfaceGuid, WlanConnection& connection) override
    {
        NMDeviceWifi* device = FindDevice(interfaceGuid);
        if (device == nullptr) return platform::kErrorNotFound;
        NMActiveConnection* active = nm_device_get_active_connection(NM_DEVICE(device));
        if (active == nullptr) return platform::kErrorInvalidState;
        connection.state = WlanStateOfDeviceState(nm_device_get_state(NM_DEVICE(device)));
        const char* id = nm_active_connection_get_id(active);
        connection.profileName = id != nullptr ? id : "";
        return 0;
    }

    uint32_t Connect(const WlanGuid& interfaceGuid, const WlanConnectRequest& request) override
    {
        NMDeviceWifi* device = FindDevice(interfaceGuid);
        if (device == nullptr) return platform::kErrorNotFound;
        NMConnection* chosen = nullptr;
        ForEachWifiProfile([&](NMConnection* profile, NMSettingWireless*) {
            const char* id = nm_connection_get_id(profile);
            // Names match without regard to ASCII case, and the first match in the client's order
            // is taken.
            if (id == nullptr || strcasecmp(id, request.profileName.c_str()) != 0) return false;
            chosen = profile;
            return true;
        });
        if (chosen == nullptr) return platform::kErrorNotFound;

        // The C callback cannot capture, so the client it needs for the finish call travels in
        // here beside the result.
        struct Outcome {
            bool done = false;
            uint32_t error = 0;
            NMClient* client = nullptr;
        } outcome{false, 0, m_client};
        nm_client_activate_connection_async(
            m_client, chosen, NM_DEVICE(device), nullptr, nullptr,
            [](GObject*, GAsyncResult* result, gpointer data) {
                auto* out = static_cast<Outcome*>(data);
                GError* error = nullptr;
                NMActiveConnection* active =
                    nm_client_activate_connection_finish(out->client, result, &error);
                // The finish call hands over a reference, which is not needed here: success is
                // simply the absence of an error.
                if (active != nullptr) g_object_unref(active);
                if (error != nullptr) {
                    out->error = g_error_matches(error, NM_MANAGER_ERROR, NM_MANAGER_ERROR_PERMISSION_DENIED)
                                     ? kErrorAccessDenied
                                     : platform::kErrorGenFailure;
                    g_error_free(error);
                }
                out->done = true;
            },
            &outcome);
        // The answer comes through the context; on a time-out the request stays with
        // the service, and the answer is dropped when the session ends.
        if (!IterateUntil(m_context, outcome.done, kActivationTimeoutMs)) return kErrorTimeout;
        return outcome.error;
    }

    uint32_t IsManaged(const WlanGuid& interfaceGuid, bool& managed) override
    {
        NMDeviceWifi* device = FindDevice(interfaceGuid);
        if (device == nullptr) return platform::kErrorNotFound;
        managed = nm_device_get_managed(NM_DEVICE(device));
        return 0;
    }

private:
    // Calls `visit` (device, GUID) for each Wi-Fi device until it returns true.
    template <class Visit>
    void ForEachWifiDevice(Visit visit)
    {
        // The array belongs to the client and is not freed here.
        const GPtrArray* devices = nm_client_get_devices(m_client);
        for (guint i = 0; devices != nullptr && i < devices->len; ++i) {
            auto* device = static_cast<NMDevice*>(g_ptr_array_index(devices, i));
            if (!NM_IS_DEVICE_WIFI(device)) continue;
            const std::optional<WlanGuid> guid = GuidOfDevice(NM_DEVICE_WIFI(device));
            // A device without a usable hardware address is passed over, so it is neither listed
            // nor found by FindDevice.
            if (guid && visit(NM_DEVICE_WIFI(device), *guid)) return;
        }
    }

    // Calls `visit` (profile, its wireless setting) for each Wi-Fi profile until it
    // returns true.
    template <class Visit>
    void ForEachWifiProfile(Visit visit)
    {
        const GPtrArray* profiles = nm_client_get_connections(m_client);
        for (guint i = 0; profiles != nullptr && i < profiles->len; ++i) {
            auto* profile = NM_CONNECTION(g_ptr_array_index(profiles, i));
            NMSettingWireless* wireless = nm_connection_get_setting_wireless(profile);
            // Profiles of other kinds, such as wired or VPN ones, have no wireless setting and are
            // skipped.
            if (wireless != nullptr && visit(profile, wireless)) return;
        }
    }

    // Null when no device has this GUID, which the callers report as kErrorNotFound.
    NMDeviceWifi* FindDevice(const WlanGuid& guid)
    {
        NMDeviceWifi* found = nullptr;
        ForEachWifiDevice([&](NMDeviceWifi* device, const WlanGuid& deviceGuid) {
            if (deviceGuid != guid) return false;
            found = device;
            return true;
        });
        return found;
    }

    GMainContext* m_context;
    NMClient* m_client;
};

// A client on a new context made the thread's default; none when NetworkManager
// does not answer.
std::unique_ptr<NmSession> OpenSession(uint32_t& error)
{
    GMainContext* context = g_main_context_new();
    // Must come before nm_client_new, which binds the client to the context that is the thread's
    // default at that moment.
    g_main_context_push_thread_default(context);
    GError* failure = nullptr;
    NMClient* client = nm_client_new(nullptr, &failure);
    if (client == nullptr) {
        // No session exists yet to undo the push, so it is undone by hand here.
        g_error_free(failure);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
        error = platform::kErrorServiceNotActive;
        return nullptr;
    }
    auto session = std::make_unique<NmSession>(context, client);
    // A client can be created while the daemon is not running, so this is asked separately. If it
    // is not, the local session is destroyed on return and takes the client and context with it.
    error = nm_client_get_nm_running(client) ? 0u : uint32_t{platform::kErrorServiceNotActive};
    return error == 0 ? std::move(session) : nullptr;
}

// Keeps only the version text; each Open makes a session with its own context and client, so
// sessions share nothing through this object.
class NmService : public IWlanService {
public:
    explicit NmService(std::string version) : m_version(std::move(version)) {}
    std::string VersionText() override { return m_version; }
    std::unique_ptr<IWlanSession> Open(uint32_t& error) override { return OpenSession(error); }

private:
    std::string m_version;
};

}  // namespace

std::unique_ptr<IWlanService> SystemWlanService()
{
    uint32_t error = 0;
    std::string version;
    {
        // The probe shows that the service answers and supplies the version. The inner block
        // closes it before the service object is returned, so the thread's previous default
        // context is back in place by then.
        std::unique_ptr<NmSession> probe = OpenSession(error);
        if (!probe) return nullptr;
        version = probe->Version();
    }
    return std::make_unique<NmService>(std::move(version));
}

}  // namespace platform::wlan
