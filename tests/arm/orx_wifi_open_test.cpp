// The motherboard's Wi-Fi open with the PC's Wi-Fi managed through the Wi-Fi
// client, against the simulated WLAN and a simulated arm on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "arm/arm_result_codes.h"
#include "arm/transport/wifi/orx_wifi_open.h"
#include "arm/transport/wifi/wlan.h"
#include "sim/wlan/sim_wlan.h"
#include "tests/arm/support/arm_fixtures.h"
#include "tests/foundation/global_log_capture.h"

namespace {

using namespace platform::wlan;

// Real loopback sockets that count their connection probes.
class cCountingSocket : public platform::ITcpSocket {
public:
    // `probes` is held by reference and belongs to the bench, so every counting socket must be
    // gone before that counter is. The wrapped socket is owned here and does the real work.
    cCountingSocket(std::unique_ptr<platform::ITcpSocket> socket, std::atomic<int>& probes)
        : m_socket(std::move(socket)), m_probes(probes)
    {
    }
    uint32_t Create(int family) override { return m_socket->Create(family); }
    bool IsValid() const override { return m_socket->IsValid(); }
    uint32_t ConnectWithin(const platform::SocketAddress& to, uint32_t timeoutMs) override
    {
        // Counted before the attempt, so a refused or timed-out connection counts just like an
        // accepted one. The unit is one port tried, not one round over the ports; plain Connect
        // calls are not counted.
        ++m_probes;
        return m_socket->ConnectWithin(to, timeoutMs);
    }
    uint32_t Connect(const platform::SocketAddress& to) override { return m_socket->Connect(to); }
    uint32_t SetReceiveTimeout(uint32_t ms) override { return m_socket->SetReceiveTimeout(ms); }
    uint32_t SetSendTimeout(uint32_t ms) override { return m_socket->SetSendTimeout(ms); }
    uint32_t SetNoDelay(bool on) override { return m_socket->SetNoDelay(on); }
    platform::SocketIo Send(std::span<const std::byte> data) override { return m_socket->Send(data); }
    platform::SocketIo Receive(std::span<std::byte> into) override { return m_socket->Receive(into); }
    uint32_t Shutdown() override { return m_socket->Shutdown(); }
    void Close() override { m_socket->Close(); }

private:
    std::unique_ptr<platform::ITcpSocket> m_socket;
    std::atomic<int>& m_probes;
};

// The GUID has to match kGuidText, or the open does not find the interface. Whatever `state` and
// `profile` say, ArmNet is the one network on offer, so asking for another profile fails the
// lookup.
simwlan::sSimWlanInterface ArmInterface(uint32_t state, std::string profile, bool managed = true)
{
    simwlan::sSimWlanInterface wlan;
    wlan.guid = simwlan::SimGuid(3);
    wlan.description = "Lab Wi-Fi";
    wlan.state = state;
    wlan.profile = std::move(profile);
    wlan.managed = managed;
    wlan.networks = {{"ArmNet", {'A', 'R', 'M'}, kWlanBssInfrastructure}};
    return wlan;
}

const std::string kGuidText = cWLAN::GuidToText(simwlan::SimGuid(3));

// A Wi-Fi arm (feature pack FP3, pass-through port 4000) or no arm at all, and a
// motherboard whose Wi-Fi client works on `wlan`.
class cWifiBench {
public:
    // With `armAnswers` false the fixture gets no roles and all three port overrides lead to
    // refusing ports. With it true only port 4000 reaches the arm, while 8023 and 23 still refuse.
    cWifiBench(std::vector<simwlan::sSimWlanInterface> interfaces, bool armAnswers,
               eFeaturePack pack = FEATURE_PACK_FP3)
        : fixture([&] {
              armtest::sLoopbackOptions options;
              options.roles =
                  armAnswers ? std::vector{simarm::eSimRole::WifiDirect} : std::vector<simarm::eSimRole>{};
              options.featurePack = pack;
              return options;
          }()),
          wlan(std::move(interfaces)),
          manager(wlan, fixture.clock)
    {
        sOrxMotherboardOptions options;
        options.pClock = &fixture.clock;
        options.pNamedMutexes = &fixture.mutexes;
        options.tcpPorts = fixture.ports;
        options.pKeys = &fixture.keys;
        options.featurePack = pack;
        options.pWifiManager = &manager;
        options.socketFactory = [this] {
            return std::make_unique<cCountingSocket>(platform::CreateTcpSocket(), probes);
        };
        // The fixture also makes a board of its own; this one differs in having the Wi-Fi manager
        // and the counting sockets, while sharing the fixture's clock, mutexes, ports and keys.
        board = std::make_unique<COrxMotherboard>(std::move(options));
    }

    bool Open(const std::string& profile = "ArmNet")
    {
        return board->OpenWiFiTCP("127.0.0.1", &kGuidText, &profile);
    }

    // Declaration order matters: `manager` is built from `wlan` and the fixture's clock, so both
    // come first. `board` comes last and is destroyed first, while everything its options point
    // to, and the `probes` counter its sockets use, still exists.
    armtest::cLoopbackArm fixture;
    simwlan::cSimWlan wlan;
    cOrxWifiOpen manager;
    std::atomic<int> probes{0};
    std::unique_ptr<COrxMotherboard> board;
};

// The interface reports "armnet" and the open asks for "ArmNet": the names are matched without
// regard to case, otherwise a connect call would be recorded.
TEST(OrxWifiOpenTest, AConnectedPcWithAnAnsweringArmIsLeftAsItIs)
{
    cWifiBench bench({ArmInterface(kWlanConnected, "armnet")}, true);
    ASSERT_TRUE(bench.Open());
    EXPECT_TRUE(bench.wlan.ConnectCalls().empty());
    EXPECT_EQ(bench.probes, 2);  // the Wi-Fi client's probe, then the open's own
    EXPECT_EQ(bench.board->GetConnectionType(), ORX_COMM_WIFI_TCP);
    EXPECT_TRUE(bench.board->Initialize());
}

TEST(OrxWifiOpenTest, APcNotConnectedIsConnectedAndTheArmProbedUntilItAnswers)
{
    cWifiBench bench({ArmInterface(kWlanDisconnected, "")}, true);
    testsupport::GlobalLogCapture log;
    ASSERT_TRUE(bench.Open());
    ASSERT_EQ(bench.wlan.ConnectCalls().size(), 1u);
    EXPECT_EQ(bench.wlan.ConnectCalls()[0].request.profileName, "ArmNet");
    EXPECT_TRUE(log.HasLine("Info|Connection to 'ArmNet' using 'Lab Wi-Fi'..."));
    // There is no probe before the connect here, since the PC starts disconnected: one probe
    // follows the connect and is answered at once on port 4000, and the open's own makes two.
    EXPECT_EQ(bench.probes, 2);
    EXPECT_EQ(bench.wlan.Interfaces()[0].state, kWlanConnected);
}

TEST(OrxWifiOpenTest, AConnectedPcWhoseArmDoesNotAnswerIsConnectedAgainAndProbedAtMostSixTimes)
{
    cWifiBench bench({ArmInterface(kWlanConnected, "ArmNet")}, false);
    const uint32_t before = bench.fixture.clock.TickCount();
    testsupport::GlobalLogCapture log;
    EXPECT_FALSE(bench.Open());
    EXPECT_EQ(bench.wlan.ConnectCalls().size(), 1u);
    // Each probe tries the ports 4000, 8023 and 23: the first probe, six after the
    // connect and the open's own.
    EXPECT_EQ(bench.probes, 3 * (1 + kWifiOpenProbes + 1));
    // Six probes have five pauses between them. They are measured on the fixture's fake clock, the
    // one the manager was given, so the bound does not depend on how fast the test machine runs.
    EXPECT_GE(bench.fixture.clock.TickCount() - before, 5 * kWifiOpenProbePauseMs);
    const auto lines = log.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("m_pComm->OpenFast(127.0.0.1) -> 0x25145424") != std::string::npos;
    }));
}

// Each row stops the open one step later than the row before: session, interface list, interface
// lookup, profile lookup. Code 1168 belongs to two of the steps, so the logged text is needed to
// tell them apart.
TEST(OrxWifiOpenTest, FailingStepsNameTheirCallAndEndTheOpen)
{
    const struct {
        std::vector<simwlan::sSimWlanInterface> interfaces;
        uint32_t openError;
        std::string profile;
        uint32_t code;
        std::string text;
    } cases[] = {
        {{ArmInterface(kWlanDisconnected, "")},
         platform::kErrorServiceNotActive,
         "ArmNet",
         1062,
         "WLAN.Init -> 1062 (The service has not been started.)"},
        {{}, 0, "ArmNet", armcode::kNoWirelessInterface, "No available wireless interface"},
        {{simwlan::sSimWlanInterface{}},
         0,
         "ArmNet",
         1168,
         "WLAN.LookForInterface -> 1168 (Element not found.)"},
        {{ArmInterface(kWlanDisconnected, "")},
         0,
         "Other",
         1168,
         "WLAN.LookForProfile('Other') -> 1168 (Element not found.)"},
    };
    for (const auto& c : cases) {
        cWifiBench bench(c.interfaces, true);
        // Called for every row; a row with 0 gets past opening the session and fails at a later
        // step.
        bench.wlan.FailOpen(c.openError);
        testsupport::GlobalLogCapture log;
        EXPECT_FALSE(bench.Open(c.profile)) << c.text;
        EXPECT_EQ(bench.board->GetLastErrorCode(), c.code) << c.text;
        const auto lines = log.Lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.ends_with(") - " + c.text);
        })) << c.text;
        EXPECT_TRUE(bench.wlan.ConnectCalls().empty());
        // The board is still alive at this point, so a count of 0 shows that the failed open
        // itself let go of the arm access mutex, not the board's destructor.
        EXPECT_EQ(bench.fixture.mutexes.Holders(armtest::kArmAccessMutex), 0);
    }
}

TEST(OrxWifiOpenTest, AnInterfaceTheServiceDoesNotManageIsLeftAlone)
{
    cWifiBench bench({ArmInterface(kWlanDisconnected, "", false)}, true);
    testsupport::GlobalLogCapture log;
    ASSERT_TRUE(bench.Open());
    EXPECT_TRUE(bench.wlan.ConnectCalls().empty());
    // Only the open's own probe: with the Wi-Fi client standing aside, neither its first probe nor
    // the ones after a connect take place.
    EXPECT_EQ(bench.probes, 1);
}

TEST(OrxWifiOpenTest, OnlyArmsOfFeaturePacksFp2AndFp3ManageThePcsWifi)
{
    for (eFeaturePack pack : {FEATURE_PACK_NONE, FEATURE_PACK_FP2_PLUS, FEATURE_PACK_FP3_PLUS}) {
        cWifiBench bench({ArmInterface(kWlanDisconnected, "")}, true, pack);
        EXPECT_TRUE(bench.Open()) << pack;
        EXPECT_EQ(bench.wlan.OpenSessions(), 0u) << pack;
    }
    // FP3 is not repeated here because it is the bench's default pack, which the tests above rely
    // on. The packs in the loop still open, as the arm answers without any WLAN session.
    cWifiBench bench({ArmInterface(kWlanDisconnected, "")}, true, FEATURE_PACK_FP2);
    EXPECT_TRUE(bench.Open());
    EXPECT_EQ(bench.wlan.OpenSessions(), 1u);
}

}  // namespace
