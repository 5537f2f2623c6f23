#pragma once
// cWLAN: the PC's Wi-Fi as the arm link's Wi-Fi open uses it, over the platform's
// Wi-Fi service: list the wireless interfaces, find the configured one by its GUID
// text, list the networks it sees, find the arm's network by its profile name,
// tell whether the interface is connected with that profile, and connect it. The
// object lives for one Wi-Fi open, on that open's thread.
//
// Results are Win32 error numbers: 0 success, 6 not initialised, 160 bad index or
// argument, 574 no list yet, 1168 not found, 5023 not connected (from the
// service), others as the service gives them, 0xFFFFFFFF where a raised message
// left no number. Raised messages are logged with the method's name and line.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wlan/wlan_service.h"

inline constexpr uint32_t kWlanNotInitialized = 6;
inline constexpr uint32_t kWlanBadArgument = 160;
inline constexpr uint32_t kWlanNoList = 574;
inline constexpr uint32_t kWlanNoNumber = 0xFFFFFFFF;

class cWLAN {
public:
    explicit cWLAN(platform::wlan::IWlanService& service) : m_service(service) {}
    ~cWLAN() { Close(); }
    cWLAN(const cWLAN&) = delete;
    cWLAN& operator=(const cWLAN&) = delete;

    // Opens the service's session (0 at once when it is open) and reads its version.
    uint32_t Init();
    // Frees both lists and closes the session; 0.
    uint32_t Close();
    uint32_t EnumInterfaces();
    uint32_t EnumAvailableNetworks(int32_t interfaceIndex);
    // `index` is -1 first; 574 without an interface list; 1168 when no interface's
    // GUID text equals `guidText` without regard to case.
    uint32_t LookForInterface(std::string_view guidText, int32_t& index);
    // As LookForInterface over the network list, by profile name; each network is
    // logged as a trace line.
    uint32_t LookForProfile(std::string_view profile, int32_t& index);
    // `connected` is true when the interface is connected (or authenticating) with
    // `profile` (compared without regard to case); an interface that is not
    // connected at all gives 0 and false.
    uint32_t IsConnectedTo(int32_t interfaceIndex, std::string_view profile, bool& connected);
    // Connects the interface with the network's profile; a network without a
    // profile is refused before the service is asked.
    uint32_t Connect(int32_t interfaceIndex, int32_t networkIndex);
    // Whether the service manages the interface (it connects nothing it does not).
    uint32_t IsWindowsManagingInterface(int32_t interfaceIndex, bool& managed);
    std::string GetVersionText() const { return m_sVersion; }
    // None when there is no list or the index is out of it.
    const platform::wlan::WlanInterfaceInfo* GetInterface(int32_t index) const;

    // "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X" of the GUID's bytes in order.
    static std::string GuidToText(const platform::wlan::WlanGuid& guid);

private:
    // Raises "WLAN not initialized" (6) without a session and "Invalid interface
    // index" (160) for an index outside the interface list.
    const platform::wlan::WlanInterfaceInfo& CheckedInterface(uint32_t& result, int32_t index);

    platform::wlan::IWlanService& m_service;
    std::unique_ptr<platform::wlan::IWlanSession> m_session;
    std::optional<std::vector<platform::wlan::WlanInterfaceInfo>> m_interfaces;
    std::optional<std::vector<platform::wlan::WlanNetwork>> m_networks;
    std::string m_sVersion;
};
