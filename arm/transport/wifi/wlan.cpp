/*
 * Wraps the Wi-Fi service in a session with two cached lists, interfaces and networks, which
 * callers address by index. Init comes first, then EnumInterfaces, then EnumAvailableNetworks for
 * one interface; the searches turn a GUID text or profile name into an index, and Connect takes
 * one index of each list. Methods that raise errors run inside KELT_GUARDED and share the local
 * result with the raising calls, while the searches and IsConnectedTo return their codes directly.
 * An index is good only until its list is read again or Close is called.
 */
#include "arm/transport/wifi/wlan.h"

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/result_codes.h"
#include "platform/text.h"

using namespace platform::wlan;

namespace {

constexpr uint32_t kConnectAdHocOnly = 2;

}  // namespace

uint32_t cWLAN::Init()
{
    uint32_t result = kWlanNoNumber;
    return KELT_GUARDED("cWLAN::Init", result, [&] {
        // A second Init keeps the open session and its lists.
        if (m_session) return 0u;
        // Taken before the open, so the version is there to be logged when the open fails.
        m_sVersion = m_service.VersionText();
        uint32_t error = 0;
        m_session = m_service.Open(error);
        if (!m_session) RaiseErrorCode(result, error, "WlanOpenHandle -> %ld", error);
        return 0u;
    });
}

uint32_t cWLAN::Close()
{
    // The lists go together with the session, so no index from the old session passes a check
    // after a new Init.
    m_networks.reset();
    m_interfaces.reset();
    m_session.reset();
    return 0;
}

// Shared check for the methods that take an interface index. It is called inside a guarded body,
// whose result it gets by reference so that the error code reaches that method's caller. It relies
// on RaiseErrorCode not returning: otherwise the last line would index a list that is not there.
const WlanInterfaceInfo& cWLAN::CheckedInterface(uint32_t& result, int32_t index)
{
    if (!m_session) RaiseErrorCode(result, kWlanNotInitialized, "WLAN not initialized");
    if (!m_interfaces || index < 0 || static_cast<std::size_t>(index) >= m_interfaces->size())
        RaiseErrorCode(result, kWlanBadArgument, "Invalid interface index");
    return (*m_interfaces)[static_cast<std::size_t>(index)];
}

uint32_t cWLAN::EnumInterfaces()
{
    uint32_t result = kWlanNoNumber;
    return KELT_GUARDED("cWLAN::EnumInterfaces", result, [&] {
        // Dropped before anything can fail, so a failed call leaves no list rather than an
        // outdated one. The new list is filled in a local and moved in only on success.
        m_interfaces.reset();
        if (!m_session) RaiseErrorCode(result, kWlanNotInitialized, "WLAN not initialized");
        std::vector<WlanInterfaceInfo> interfaces;
        const uint32_t error = m_session->EnumInterfaces(interfaces);
        if (error != 0) RaiseErrorCode(result, error, "WlanEnumInterfaces -> %ld", error);
        m_interfaces = std::move(interfaces);
        return 0u;
    });
}

uint32_t cWLAN::EnumAvailableNetworks(int32_t interfaceIndex)
{
    uint32_t result = kWlanNoNumber;
    return KELT_GUARDED("cWLAN::EnumAvailableNetworks", result, [&] {
        // The network list belongs to the interface of the latest call, and that interface is not
        // remembered.
        m_networks.reset();
        const WlanInterfaceInfo& wlan = CheckedInterface(result, interfaceIndex);
        std::vector<WlanNetwork> networks;
        const uint32_t error = m_session->GetAvailableNetworks(wlan.guid, networks);
        if (error != 0) RaiseErrorCode(result, error, "WlanGetAvailableNetworkList -> %ld", error);
        m_networks = std::move(networks);
        return 0u;
    });
}

uint32_t cWLAN::LookForInterface(std::string_view guidText, int32_t& index)
{
    index = -1;
    // A list that was never read is told apart from a list without a match, which gives
    // kErrorNotFound. The first match wins, and letter case does not matter.
    if (!m_interfaces) return kWlanNoList;
    for (std::size_t i = 0; i < m_interfaces->size(); ++i) {
        if (platform::EqualsNoCase(GuidToText((*m_interfaces)[i].guid), guidText)) {
            index = static_cast<int32_t>(i);
            return 0;
        }
    }
    return platform::kErrorNotFound;
}

uint32_t cWLAN::LookForProfile(std::string_view profile, int32_t& index)
{
    index = -1;
    if (!m_networks) return kWlanNoList;
    for (std::size_t i = 0; i < m_networks->size(); ++i) {
        const WlanNetwork& network = (*m_networks)[i];
        // The SSID is a run of bytes, so the string is built from its range and not from a
        // terminated text.
        LogTrace("%d - Profile=%s, SSID=%s", static_cast<int32_t>(i), network.profileName,
                 std::string(network.ssid.begin(), network.ssid.end()));
        if (platform::EqualsNoCase(network.profileName, profile)) {
            index = static_cast<int32_t>(i);
            return 0;
        }
    }
    return platform::kErrorNotFound;
}

// Answers through connected, which is false on every error. An empty profile is refused as a bad
// argument, so it cannot match a connection that has no profile name.
uint32_t cWLAN::IsConnectedTo(int32_t interfaceIndex, std::string_view profile, bool& connected)
{
    connected = false;
    if (!m_session) return kWlanNotInitialized;
    if (!m_interfaces || interfaceIndex < 0 ||
        static_cast<std::size_t>(interfaceIndex) >= m_interfaces->size() || profile.empty())
        return kWlanBadArgument;
    WlanConnection connection;
    const uint32_t error = m_session->QueryCurrentConnection(
        (*m_interfaces)[static_cast<std::size_t>(interfaceIndex)].guid, connection);
    // The service reports an invalid state when the interface has no connection; that is a valid
    // "no", not an error.
    if (error == platform::kErrorInvalidState) return 0;
    if (error != 0) {
        LogError("WlanQueryInterface -> %ld (%s)", error, ::GetErrorText(error));
        return error;
    }
    // Authenticating counts as connected, so the caller probes the arm before it starts a new
    // connect over one under way.
    connected = (connection.state == kWlanConnected || connection.state == kWlanAuthenticating) &&
                platform::EqualsNoCase(connection.profileName, profile);
    return 0;
}

// The network index must come from a list read for this same interface; only its range is checked.
// A return of 0 means that the service accepted the request; whether the arm can be reached is for
// the caller to probe.
uint32_t cWLAN::Connect(int32_t interfaceIndex, int32_t networkIndex)
{
    uint32_t result = kWlanNoNumber;
    return KELT_GUARDED("cWLAN::Connect", result, [&] {
        const WlanInterfaceInfo& wlan = CheckedInterface(result, interfaceIndex);
        if (!m_networks || networkIndex < 0 || static_cast<std::size_t>(networkIndex) >= m_networks->size())
            RaiseErrorCode(result, kWlanBadArgument, "Invalid network index");
        const WlanNetwork& network = (*m_networks)[static_cast<std::size_t>(networkIndex)];
        // The connection is made by profile name, so a network listed without one cannot be used.
        // LookForProfile can return such a network when it is given an empty name.
        if (network.profileName.empty()) RaiseError("No profile associated to this network");
        WlanConnectRequest request;
        request.profileName = network.profileName;
        request.ssid = network.ssid;
        request.bssType = network.bssType;
        // An independent network has no access point, so the request is limited to ad hoc
        // connections; other types carry no flag.
        request.flags = network.bssType == kWlanBssIndependent ? kConnectAdHocOnly : 0;
        const uint32_t error = m_session->Connect(wlan.guid, request);
        if (error != 0) RaiseErrorCode(result, error, "WlanConnect -> %ld", error);
        return 0u;
    });
}

uint32_t cWLAN::IsWindowsManagingInterface(int32_t interfaceIndex, bool& managed)
{
    managed = false;
    uint32_t result = kWlanNoNumber;
    return KELT_GUARDED("cWLAN::IsWindowsManagingInterface", result, [&] {
        const WlanInterfaceInfo& wlan = CheckedInterface(result, interfaceIndex);
        const uint32_t error = m_session->IsManaged(wlan.guid, managed);
        if (error != 0) RaiseErrorCode(result, error, "IsManaged -> %ld", error);
        return 0u;
    });
}

// The pointer leads into the cached list and must not be kept across EnumInterfaces or Close. Null
// stands for a bad index as well as for a list not read yet.
const WlanInterfaceInfo* cWLAN::GetInterface(int32_t index) const
{
    if (!m_interfaces || index < 0 || static_cast<std::size_t>(index) >= m_interfaces->size()) return nullptr;
    return &(*m_interfaces)[static_cast<std::size_t>(index)];
}

// Reads the 16 bytes in the order in which they are printed, high byte first: a GUID that starts
// with the bytes 12 34 56 78 (hex) gives "12345678". LookForInterface compares this text, so a
// service must fill WlanGuid in that order, and the searched text must have the dashes and no
// braces.
std::string cWLAN::GuidToText(const WlanGuid& g)
{
    const uint32_t data1 = static_cast<uint32_t>(g[0]) << 24 | static_cast<uint32_t>(g[1]) << 16 |
                           static_cast<uint32_t>(g[2]) << 8 | g[3];
    const uint32_t data2 = static_cast<uint32_t>(g[4]) << 8 | g[5];
    const uint32_t data3 = static_cast<uint32_t>(g[6]) << 8 | g[7];
    const auto b = [&](std::size_t i) { return static_cast<unsigned>(g[i]); };
    return platform::Format("%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", data1, data2, data3, b(8),
                            b(9), b(10), b(11), b(12), b(13), b(14), b(15));
}
