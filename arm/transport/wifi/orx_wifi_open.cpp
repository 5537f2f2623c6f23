/*
 * Brings the wireless interface onto the arm's network in a fixed order: open the service, find
 * the interface, check that it is managed, find the profile, then connect and probe. Each step
 * uses what the one before it left in the cWLAN object, namely its session, its lists and the
 * indexes into them. Most failures stop the sequence with a code and a text that names the call. A
 * return of 0 means only that nothing stands in the way of the TCP open, not that the arm has
 * answered.
 */
#include "arm/transport/wifi/orx_wifi_open.h"

#include "arm/arm_result_codes.h"
#include "arm/transport/orx_comm_tcp.h"
#include "arm/transport/wifi/wlan.h"
#include "foundation/log/log.h"
#include "foundation/translation/trans_engine.h"
#include "platform/format.h"

namespace {

constexpr uint32_t kArmProbeSeconds = 1;
constexpr uint32_t kNotManagedText = 10859;

}  // namespace

cOrxWifiOpen::cOrxWifiOpen(platform::wlan::IWlanService& service, platform::Clock& clock)
    : m_service(service), m_clock(clock)
{
}

// The service must not be null, as it is dereferenced here. m_owned is declared before m_service,
// so it already holds the service when the reference is bound; swapping the two members would
// break this.
cOrxWifiOpen::cOrxWifiOpen(std::unique_ptr<platform::wlan::IWlanService> service, platform::Clock& clock)
    : m_owned(std::move(service)), m_service(*m_owned), m_clock(clock)
{
}

uint32_t cOrxWifiOpen::ConnectToArmNetwork(COrxCommTCP& comm, std::string_view interfaceGuid,
                                           std::string_view profile, std::string& failure)
{
    cWLAN wlan(m_service);
    // Stores the failing call's text and returns its code.
    const auto fail = [&](uint32_t code, std::string text) {
        failure = std::move(text);
        return code;
    };
    uint32_t code = wlan.Init();
    if (code != 0) {
        LogWarn("WLANAPI.dll v%s", wlan.GetVersionText());
        return fail(code, platform::Format("WLAN.Init -> %ld (%s)", code, GetErrorText(code)));
    }
    code = wlan.EnumInterfaces();
    if (code != 0)
        return fail(code, platform::Format("WLAN.EnumInterfaces -> %ld (%s)", code, GetErrorText(code)));
    // An empty list is caught before the GUID search, so a PC with no wireless interface gets its
    // own code instead of a plain "not found".
    if (wlan.GetInterface(0) == nullptr)
        return fail(armcode::kNoWirelessInterface, GetErrorText(armcode::kNoWirelessInterface));
    int32_t interfaceIndex = -1;
    code = wlan.LookForInterface(interfaceGuid, interfaceIndex);
    if (code != 0)
        return fail(code, platform::Format("WLAN.LookForInterface -> %ld (%s)", code, GetErrorText(code)));
    // The index was just found in the list, so GetInterface cannot return null here.
    const std::string description = wlan.GetInterface(interfaceIndex)->description;

    bool managed = false;
    code = wlan.IsWindowsManagingInterface(interfaceIndex, managed);
    if (code != 0)
        return fail(
            code, platform::Format("WLAN.IsWindowsManagingInterface -> %lu (%s)", code, GetErrorText(code)));
    if (!managed) {
        LogWarn("%s", GlobalTransEngine().GetString(kNotManagedText));
        return 0;
    }

    // Both the profile search and the later Connect work on this list, so it must be read for this
    // same interface first.
    code = wlan.EnumAvailableNetworks(interfaceIndex);
    if (code != 0)
        return fail(code,
                    platform::Format("WLAN.EnumAvailableNetworks -> %ld (%s)", code, GetErrorText(code)));
    int32_t networkIndex = -1;
    code = wlan.LookForProfile(profile, networkIndex);
    if (code != 0)
        return fail(code, platform::Format("WLAN.LookForProfile('%s') -> %ld (%s)", profile, code,
                                           GetErrorText(code)));
    bool connected = false;
    code = wlan.IsConnectedTo(interfaceIndex, profile, connected);
    // A failed query is only logged: connected is still false then, and the code goes on to
    // connect.
    if (code != 0) LogError("WLAN.IsConnectedTo('%s') -> %ld (%s)", profile, code, GetErrorText(code));
    // The profile being in use is not enough, since it may still be authenticating or the arm may
    // be silent; without an answer the interface is connected again.
    if (connected && comm.OpenFast(kArmProbeSeconds)) return 0;

    LogInfo("Connection to '%s' using '%s'...", profile, description);
    code = wlan.Connect(interfaceIndex, networkIndex);
    if (code != 0)
        return fail(code,
                    platform::Format("WLAN.Connect('%s') -> %ld (%s)", profile, code, GetErrorText(code)));
    // The pause comes before every probe but the first, so six failed probes add 5 x 100 = 500 ms
    // of waiting to the time of the probes themselves.
    for (int probe = 0; probe < kWifiOpenProbes; ++probe) {
        if (probe > 0) m_clock.Sleep(kWifiOpenProbePauseMs);
        if (comm.OpenFast(kArmProbeSeconds)) break;
    }
    return 0;
}

std::unique_ptr<IOrxWifiManager> CreateSystemWifiManager(platform::Clock& clock)
{
    std::unique_ptr<platform::wlan::IWlanService> service = platform::wlan::SystemWlanService();
    // Tested here because the owning constructor dereferences the service.
    if (!service) return nullptr;
    return std::make_unique<cOrxWifiOpen>(std::move(service), clock);
}
