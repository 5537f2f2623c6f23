// The Wi-Fi client against the simulated WLAN: lists, look-ups, the connection
// test and connecting.
#include <gtest/gtest.h>

#include <algorithm>

#include "arm/transport/wifi/wlan.h"
#include "sim/wlan/sim_wlan.h"
#include "tests/foundation/global_log_capture.h"

namespace {

using namespace platform::wlan;

// Copies the characters without a terminator, since an SSID is a counted run of bytes.
std::vector<uint8_t> Ssid(std::string_view text)
{
    return {text.begin(), text.end()};
}

simwlan::sSimWlanInterface Interface(uint8_t n, uint32_t state = kWlanDisconnected, std::string profile = "")
{
    simwlan::sSimWlanInterface wlan;
    wlan.guid = simwlan::SimGuid(n);
    wlan.description = "Wireless " + std::to_string(n);
    wlan.state = state;
    wlan.profile = std::move(profile);
    // The tests rely on these positions: network 0 has no profile, 1 is an infrastructure network
    // with one, and 2 is an ad-hoc network with one.
    wlan.networks = {{"", Ssid("Cafe"), kWlanBssInfrastructure},
                     {"ArmNet", Ssid("ARM-0042"), kWlanBssInfrastructure},
                     {"AdHoc", Ssid("ARM-ADHOC"), kWlanBssIndependent}};
    return wlan;
}

class WlanTest : public testing::Test {
protected:
    WlanTest() : service({Interface(1), Interface(2)}), wlan(service) {}

    // Must stay declared before wlan, which is constructed from it.
    simwlan::cSimWlan service;
    cWLAN wlan;
};

// Each look-up works on a list fetched earlier, so it answers kWlanNoList until that list has been
// enumerated.
TEST_F(WlanTest, LookUpsNeedTheirListsFirst)
{
    // Starts at a value no look-up here returns, so the -1 below proves that a failed look-up
    // writes the index too.
    int32_t index = 7;
    EXPECT_EQ(wlan.LookForProfile("ArmNet", index), kWlanNoList);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(wlan.LookForInterface(cWLAN::GuidToText(simwlan::SimGuid(1)), index), kWlanNoList);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(wlan.GetInterface(0), nullptr);

    ASSERT_EQ(wlan.Init(), 0u);
    ASSERT_EQ(wlan.EnumInterfaces(), 0u);
    // The GUID text is compared without regard to case.
    const std::string lower = "20212223-2425-2627-2829-2a2b2c2d2e2f";
    // Interface numbers start at 1 and indexes at 0, so the GUID of interface 2 is found at index
    // 1.
    EXPECT_EQ(wlan.LookForInterface(lower, index), 0u);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(cWLAN::GuidToText(simwlan::SimGuid(2)), "20212223-2425-2627-2829-2A2B2C2D2E2F");
    EXPECT_EQ(wlan.LookForInterface("00000000-0000-0000-0000-000000000000", index), platform::kErrorNotFound);
    EXPECT_EQ(index, -1);

    ASSERT_EQ(wlan.EnumAvailableNetworks(0), 0u);
    testsupport::GlobalLogCapture log;
    // The profile name matches without regard to case. The search logs each network it looks at
    // and stops at the match, so the third network leaves no trace line.
    EXPECT_EQ(wlan.LookForProfile("armnet", index), 0u);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Trace|0 - Profile=, SSID=Cafe",
                                                     "Trace|1 - Profile=ArmNet, SSID=ARM-0042"}));
    EXPECT_EQ(wlan.LookForProfile("Other", index), platform::kErrorNotFound);
}

// With two interfaces and three networks the first bad indexes are 2 and 3. The lists are fetched
// first, so a refusal comes from the argument and not from a missing list.
TEST_F(WlanTest, IndexesAreChecked)
{
    ASSERT_EQ(wlan.Init(), 0u);
    ASSERT_EQ(wlan.EnumInterfaces(), 0u);
    // Starts true to show that a refused call sets it to false.
    bool connected = true;
    EXPECT_EQ(wlan.IsConnectedTo(2, "ArmNet", connected), kWlanBadArgument);  // index equal to the count
    EXPECT_FALSE(connected);
    EXPECT_EQ(wlan.IsConnectedTo(-1, "ArmNet", connected), kWlanBadArgument);
    EXPECT_EQ(wlan.IsConnectedTo(0, "", connected), kWlanBadArgument);
    EXPECT_EQ(wlan.EnumAvailableNetworks(2), kWlanBadArgument);
    ASSERT_EQ(wlan.EnumAvailableNetworks(0), 0u);
    EXPECT_EQ(wlan.Connect(0, 3), kWlanBadArgument);
    EXPECT_EQ(wlan.Connect(2, 1), kWlanBadArgument);
    // The refused connects must not have reached the service.
    EXPECT_TRUE(service.ConnectCalls().empty());
}

TEST_F(WlanTest, ANotInitialisedClientRefusesWhatNeedsTheSession)
{
    testsupport::GlobalLogCapture log;
    EXPECT_EQ(wlan.EnumInterfaces(), kWlanNotInitialized);
    bool managed = true;
    EXPECT_EQ(wlan.IsWindowsManagingInterface(0, managed), kWlanNotInitialized);
    EXPECT_FALSE(managed);
    const auto lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    // The text between these two parts is the source line of the error, which moves with every
    // edit of the client, so only the start and end are compared.
    EXPECT_TRUE(lines[0].starts_with("Error|cWLAN::EnumInterfaces(")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(") - WLAN not initialized")) << lines[0];

    // When the service cannot be opened, Init returns the service's own code. The version text can
    // still be read afterwards.
    service.FailOpen(platform::kErrorServiceNotActive);
    EXPECT_EQ(wlan.Init(), platform::kErrorServiceNotActive);
    EXPECT_EQ(wlan.GetVersionText(), "1.0 (simulated)");
}

// Connected and authenticating both count as connected, associating does not, and the profile must
// match apart from case. The 5023 of a disconnected interface is not passed on: the call returns 0
// and answers false.
TEST(WlanConnectionTest, AnInterfaceIsConnectedOnlyWithTheSameProfile)
{
    const struct {
        uint32_t state;
        std::string profile;
        bool connected;
    } cases[] = {
        {kWlanDisconnected, "", false},  // the service answers 5023
        {kWlanConnected, "ARMNET", true},    {kWlanAuthenticating, "ArmNet", true},
        {kWlanAssociating, "ArmNet", false}, {kWlanConnected, "Cafe", false},
    };
    for (const auto& c : cases) {
        simwlan::cSimWlan service({Interface(1, c.state, c.profile)});
        cWLAN wlan(service);
        ASSERT_EQ(wlan.Init(), 0u);
        ASSERT_EQ(wlan.EnumInterfaces(), 0u);
        // Starts as the opposite of the expected answer, so a call that leaves it untouched fails
        // the test.
        bool connected = !c.connected;
        EXPECT_EQ(wlan.IsConnectedTo(0, "ArmNet", connected), 0u);
        EXPECT_EQ(connected, c.connected) << c.profile;
    }
}

TEST_F(WlanTest, ConnectingUsesTheNetworksProfile)
{
    ASSERT_EQ(wlan.Init(), 0u);
    ASSERT_EQ(wlan.EnumInterfaces(), 0u);
    ASSERT_EQ(wlan.EnumAvailableNetworks(1), 0u);
    // A network without a profile makes no connect call.
    testsupport::GlobalLogCapture log;
    // Network 0 has no profile to connect with, so the client refuses by itself and logs why.
    EXPECT_EQ(wlan.Connect(1, 0), kWlanNoNumber);
    EXPECT_TRUE(service.ConnectCalls().empty());
    EXPECT_TRUE(log.Lines().at(0).ends_with(") - No profile associated to this network"));

    EXPECT_EQ(wlan.Connect(1, 1), 0u);
    EXPECT_EQ(wlan.Connect(1, 2), 0u);
    const auto calls = service.ConnectCalls();
    ASSERT_EQ(calls.size(), 2u);
    // Index 1 is the interface numbered 2, which shows that the call goes to the chosen interface
    // and not to the first one.
    EXPECT_EQ(calls[0].guid, simwlan::SimGuid(2));
    EXPECT_EQ(calls[0].request.profileName, "ArmNet");
    EXPECT_EQ(calls[0].request.ssid, Ssid("ARM-0042"));
    EXPECT_EQ(calls[0].request.flags, 0u);
    EXPECT_EQ(calls[1].request.flags, 2u);  // an ad-hoc network is only joined

    // A failure of the service's connect call comes back unchanged.
    service.FailConnect(platform::kErrorGenFailure);
    EXPECT_EQ(wlan.Connect(1, 1), platform::kErrorGenFailure);
}

// Close drops both the lists and the session: look-ups again report a missing list, and
// enumerating again needs a new Init.
TEST_F(WlanTest, CloseForgetsTheLists)
{
    ASSERT_EQ(wlan.Init(), 0u);
    ASSERT_EQ(wlan.EnumInterfaces(), 0u);
    ASSERT_EQ(wlan.EnumAvailableNetworks(0), 0u);
    bool managed = false;
    EXPECT_EQ(wlan.IsWindowsManagingInterface(0, managed), 0u);
    EXPECT_TRUE(managed);
    EXPECT_EQ(wlan.Close(), 0u);
    int32_t index = 0;
    EXPECT_EQ(wlan.LookForProfile("ArmNet", index), kWlanNoList);
    EXPECT_EQ(wlan.EnumInterfaces(), kWlanNotInitialized);
}

}  // namespace
