// The TCP transport's algorithms over a scripted socket layer: receive time-outs
// per attempt, repair of a lost connection, the Wi-Fi port order and the bridge's
// command mode, all without waiting.
#include "arm/transport/orx_comm_tcp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arm/arm_result_codes.h"
#include "platform/win32_error.h"
#include "tests/arm/support/fakes.h"
#include "tests/foundation/global_log_capture.h"

namespace {

// The ports the sockets see in place of 23, 4000 and 8023. They differ from each other, so the
// recorded lists show which one was tried, while GetPort() still reports the nominal number.
constexpr uint16_t kUsed23 = 1023;
constexpr uint16_t kUsed4000 = 1400;
constexpr uint16_t kUsed8023 = 1823;

// One scripted outcome of a receive. An error or a close takes precedence over data, and data
// longer than the reader's buffer lasts for several receives.
struct sStep {
    std::string data;
    uint32_t error = 0;
    bool close = false;  // the peer closes the connection
};

// What the scripted sockets share: the script and the record of calls.
struct sNetwork {
    // Read with operator[], so a port without an entry gives 0 and connects. Both kinds of connect
    // use it.
    std::map<uint16_t, uint32_t> connectErrors;  // by port used
    std::deque<sStep> receives;
    std::deque<uint32_t> sendErrors;
    std::vector<uint16_t> probes;           // ports of ConnectWithin, in order
    std::vector<uint16_t> connects;         // ports of Connect, in order
    std::vector<uint32_t> receiveTimeouts;  // of the receives, in order
    std::vector<std::string> sent;
    // Counts the Create() calls, so a test can tell whether the transport made new sockets.
    int created = 0;
};

// Its state of interest lives in the shared sNetwork, so the record survives when the transport
// drops one socket and makes another, and the new socket goes on with the same script.
class cScriptedSocket : public platform::ITcpSocket {
public:
    explicit cScriptedSocket(sNetwork& net) : m_net(net) {}
    uint32_t Create(int) override
    {
        ++m_net.created;
        m_valid = true;
        return 0;
    }
    bool IsValid() const override { return m_valid; }
    uint32_t ConnectWithin(const platform::SocketAddress& to, uint32_t) override
    {
        m_net.probes.push_back(to.port);
        return m_net.connectErrors[to.port];
    }
    uint32_t Connect(const platform::SocketAddress& to) override
    {
        m_net.connects.push_back(to.port);
        return m_net.connectErrors[to.port];
    }
    uint32_t SetReceiveTimeout(uint32_t ms) override
    {
        // Remembered because Receive() tells a flush from a real read by this value alone.
        m_timeout = ms;
        return 0;
    }
    uint32_t SetSendTimeout(uint32_t) override { return 0; }
    uint32_t SetNoDelay(bool) override { return 0; }
    platform::SocketIo Send(std::span<const std::byte> data) override
    {
        // Recorded before the error is looked at, so a failed send counts as well. A scripted
        // error of 0 lets that one send through, and so does an empty list.
        m_net.sent.emplace_back(reinterpret_cast<const char*>(data.data()), data.size());
        if (!m_net.sendErrors.empty()) {
            const uint32_t error = m_net.sendErrors.front();
            m_net.sendErrors.pop_front();
            if (error != 0) return {0, error};
        }
        return {data.size(), 0};
    }
    platform::SocketIo Receive(std::span<std::byte> into) override
    {
        // After a shutdown a receive returns zero bytes without an error, as on a connection
        // closed in good order, and leaves script and record alone.
        if (m_shut) return {0, 0};
        // A flush (1 ms) finds nothing pending; it must not eat the script.
        if (m_timeout == 1) return {0, platform::kWsaeTimedOut};
        m_net.receiveTimeouts.push_back(m_timeout);
        // An exhausted script looks like a silent peer, but the time-out is reported at once
        // instead of being waited for.
        if (m_net.receives.empty()) return {0, platform::kWsaeTimedOut};
        sStep& step = m_net.receives.front();
        if (step.close || step.error != 0) {
            // Copied, because pop_front() destroys the step that the reference names. A close
            // without an error becomes {0, 0}.
            const sStep taken = step;
            m_net.receives.pop_front();
            return {0, taken.error};
        }
        // Gives at most what the caller asked for and keeps the rest in the step: with "efgh" and
        // room for two, "ef" goes out and "gh" waits for the next receive.
        const std::size_t count = std::min(into.size(), step.data.size());
        std::memcpy(into.data(), step.data.data(), count);
        step.data.erase(0, count);
        if (step.data.empty()) m_net.receives.pop_front();
        return {count, 0};
    }
    uint32_t Shutdown() override
    {
        m_shut = true;
        return 0;
    }
    void Close() override { m_valid = false; }

private:
    sNetwork& m_net;
    bool m_valid = false;
    bool m_shut = false;
    uint32_t m_timeout = 0;
};

class OrxCommTcpTest : public testing::Test {
protected:
    std::unique_ptr<COrxCommTCP> MakeComm(bool wireless, eFeaturePack pack = FEATURE_PACK_FP3)
    {
        sOrxTcpOptions options;
        options.pClock = &clock;
        // The sockets refer to the fixture's net, so tests reset it by assigning to it in place,
        // which keeps those references valid.
        options.socketFactory = [this] { return std::make_unique<cScriptedSocket>(net); };
        options.ports = {kUsed23, kUsed4000, kUsed8023};
        options.pKeys = &keys;
        options.featurePack = pack;
        auto comm = std::make_unique<COrxCommTCP>(std::move(options));
        comm->SetHost("127.0.0.1");
        if (wireless) comm->SetWireless(true);
        return comm;
    }
    std::unique_ptr<COrxCommTCP> OpenWired()
    {
        auto comm = MakeComm(false);
        EXPECT_TRUE(comm->Open());
        // Leaves only the time-outs of the test's own reads in the list.
        net.receiveTimeouts.clear();
        return comm;
    }

    platform::FakeClock clock;
    sNetwork net;
    armtest::cFakeKeys keys;

    void SetUp() override
    {
        // These two values appear in the login line, "auth user secret\r", that the bridge tests
        // expect.
        keys.keys = {{std::string(kKeyArmWiFiBridgeUser), "user"},
                     {std::string(kKeyArmWiFiBridgePassword), "secret"}};
    }
};

TEST_F(OrxCommTcpTest, ReadOfTenWhenSixArriveWaitsTwiceFiftyMsMoreAndKeepsTheSix)
{
    testsupport::GlobalLogCapture log;
    auto comm = OpenWired();
    net.receives.push_back({"123456"});
    uint8_t buffer[10] = {};
    // Starts at a wrong value to show that Read() sets the count even when it fails.
    uint32_t count = 99;
    EXPECT_FALSE(comm->Read(buffer, count));
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "123456");
    EXPECT_EQ(comm->GetLastErrorCode(), platform::kWsaeTimedOut);
    // The first receive, under the 3200 ms time-out, brings six bytes; the missing four are then
    // awaited twice for 50 ms. The log says 0 ms because the scripted sockets take no time on the
    // fake clock.
    EXPECT_EQ(net.receiveTimeouts, (std::vector<uint32_t>{3200, 50, 50}));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Error|TCP read timeout 1 try 0 ms, time-out=50 ms",
                                                     "Error|TCP read timeout 2 try 0 ms, time-out=50 ms",
                                                     "Error|TCP read error - expected 10 received 6"}));
}

TEST_F(OrxCommTcpTest, ReadWithNothingArrivingGivesUpAfterTheTimeOutAndTwoShortWaits)
{
    auto comm = OpenWired();
    ASSERT_TRUE(comm->SetTimeout(600));
    uint8_t buffer[2];
    uint32_t count = 0;
    EXPECT_FALSE(comm->Read(buffer, count));
    EXPECT_EQ(count, 0u);
    // SetTimeout() changes only the first wait; the two short ones stay at 50 ms.
    EXPECT_EQ(net.receiveTimeouts, (std::vector<uint32_t>{600, 50, 50}));
}

TEST_F(OrxCommTcpTest, ReadCompletesAcrossPieces)
{
    auto comm = OpenWired();
    net.receives = {{"ab"}, {"cd"}, {"efgh"}};
    uint8_t buffer[6];
    uint32_t count = 0;
    EXPECT_TRUE(comm->Read(buffer, count));
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(comm->GetLastErrorCode(), 0u);
    // Six bytes are made up of "ab", "cd" and "ef". The "gh" left in the script shows that the
    // read asked for no more than it still needed.
    EXPECT_EQ(net.receives.front().data, "gh");
}

TEST_F(OrxCommTcpTest, ReadWhosePeerClosesFailsWithoutReopening)
{
    auto comm = OpenWired();
    const int created = net.created;
    // The second step is an orderly close: no data, no error. The two bytes before it are still
    // reported, and the unchanged number of sockets shows that no repair was tried, unlike after a
    // reset.
    net.receives = {{"ab"}, {"", 0, true}};
    uint8_t buffer[4];
    uint32_t count = 0;
    EXPECT_FALSE(comm->Read(buffer, count));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(net.created, created);
    EXPECT_NE(comm->GetLastErrorCode(), 0u);
}

TEST_F(OrxCommTcpTest, ReadRepairsAResetConnectionOnceAndGoesOn)
{
    auto comm = OpenWired();
    const int created = net.created;
    // The reset falls between the halves. The "ab" already received is kept and "cd" from the new
    // connection completes the four bytes.
    net.receives = {{"ab"}, {"", platform::kWsaeConnReset}, {"cd"}};
    uint8_t buffer[4];
    uint32_t count = 0;
    EXPECT_TRUE(comm->Read(buffer, count));
    EXPECT_EQ(count, 4u);
    // The reachability probe and the new connection.
    EXPECT_EQ(net.created, created + 2);
    EXPECT_TRUE(comm->IsOpen());
}

TEST_F(OrxCommTcpTest, ReadFailsWhenTheRepairFails)
{
    auto comm = OpenWired();
    net.receives = {{"", platform::kWsaeConnReset}};
    // Set only now, since the same port had to accept the opening connection. The repair is then
    // refused and the transport is left closed.
    net.connectErrors[kUsed23] = platform::kWsaeConnRefused;
    uint8_t buffer[4];
    uint32_t count = 0;
    EXPECT_FALSE(comm->Read(buffer, count));
    EXPECT_FALSE(comm->IsOpen());
}

TEST_F(OrxCommTcpTest, ReadFatalErrorFailsAtOnce)
{
    auto comm = OpenWired();
    // A network that is down is not treated like a reset: there is no repair and no short wait,
    // hence the single time-out and the second step left over.
    net.receives = {{"", platform::kWsaeNetDown}, {"never read"}};
    uint8_t buffer[4];
    uint32_t count = 0;
    EXPECT_FALSE(comm->Read(buffer, count));
    EXPECT_EQ(comm->GetLastErrorCode(), platform::kWsaeNetDown);
    EXPECT_EQ(net.receiveTimeouts.size(), 1u);
}

TEST_F(OrxCommTcpTest, WriteRepairsAResetConnectionAndSendsAgain)
{
    auto comm = OpenWired();
    // The first send fails with a reset, the one after the repair succeeds. Both are recorded,
    // hence two entries in sent for one Write().
    net.sendErrors = {platform::kWsaeConnReset, 0};
    const uint8_t data[4] = {4, 0, 's', 0};
    uint32_t count = 0;
    EXPECT_TRUE(comm->Write(data, count));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(net.sent.size(), 2u);

    // The same call with an error that is not repaired fails and passes the code on.
    net.sendErrors = {platform::kWsaeNetDown};
    EXPECT_FALSE(comm->Write(data, count));
    EXPECT_EQ(comm->GetLastErrorCode(), platform::kWsaeNetDown);
}

TEST_F(OrxCommTcpTest, TransfersAndCloseOnAClosedTransportReportNotConnected)
{
    auto comm = MakeComm(false);
    uint8_t buffer[2];
    uint32_t count = 7;
    EXPECT_FALSE(comm->Read(buffer, count));
    EXPECT_EQ(comm->GetLastErrorCode(), armcode::kNotConnected);
    EXPECT_FALSE(comm->Write(buffer, count));
    EXPECT_FALSE(comm->SetTimeout(100));
    EXPECT_EQ(comm->GetLastErrorCode(), armcode::kNotConnected);
    ASSERT_TRUE(comm->Open());
    EXPECT_TRUE(comm->Close());
    // The first Close() already ended the connection, so the second has nothing to close and
    // reports that.
    EXPECT_FALSE(comm->Close());
    EXPECT_EQ(comm->GetLastErrorCode(), armcode::kNotConnected);
}

TEST_F(OrxCommTcpTest, UnresolvableHostFailsBothOpens)
{
    auto comm = MakeComm(false);
    comm->SetHost("no such host.invalid");
    EXPECT_FALSE(comm->OpenFast(1));
    EXPECT_EQ(comm->GetLastErrorCode(), armcode::kTcpInvalidIpAddress);
    EXPECT_FALSE(comm->Open());
    EXPECT_EQ(comm->GetLastErrorCode(), armcode::kTcpInvalidIpAddress);
    // The name is resolved before a socket is created, so neither open gets as far as Create().
    EXPECT_EQ(net.created, 0);
    // The limit lies between 259 and 260 characters. SetHost() does not look the name up; that
    // fails only on opening.
    EXPECT_FALSE(comm->SetHost(std::string(260, 'h')));
    EXPECT_TRUE(comm->SetHost(std::string(259, 'h')));
}

TEST_F(OrxCommTcpTest, WiFiProbeTriesPorts4000Then8023Then23)
{
    auto comm = MakeComm(true);
    // Port 23 has no entry and therefore accepts, so the probe has to go through all three in
    // order.
    net.connectErrors = {{kUsed4000, platform::kWsaeConnRefused}, {kUsed8023, platform::kWsaeConnRefused}};
    EXPECT_TRUE(comm->OpenFast(1));
    EXPECT_EQ(net.probes, (std::vector<uint16_t>{kUsed4000, kUsed8023, kUsed23}));
    EXPECT_EQ(comm->GetPortChoice(), ORX_PORT_23);
    EXPECT_EQ(comm->GetPort(), 23);

    // Now all three ports refuse. The choice, which the first probe had fixed to port 23, must be
    // back at automatic afterwards.
    net.connectErrors[kUsed23] = platform::kWsaeConnRefused;
    comm->SetWireless(true);
    EXPECT_FALSE(comm->OpenFast(1));
    EXPECT_EQ(comm->GetPortChoice(), ORX_PORT_AUTOMATIC);
    EXPECT_FALSE(comm->IsOpen());
}

TEST_F(OrxCommTcpTest, WiFiOpenOnPort23LogsInUnlessTheArmIsAPlusFeaturePack)
{
    struct {
        eFeaturePack pack;
        std::vector<std::string> sent;
    } cases[] = {{FEATURE_PACK_FP3, {"auth user secret\r", "pass\r"}},
                 {FEATURE_PACK_FP2, {"auth user secret\r", "pass\r"}},
                 {FEATURE_PACK_FP3_PLUS, {}},
                 {FEATURE_PACK_FP2_PLUS, {}}};
    for (const auto& c : cases) {
        // Clears script and record for this case. The transport of the previous pass is already
        // gone, as it ended with its scope.
        net = {};
        net.connectErrors = {{kUsed4000, platform::kWsaeConnRefused},
                             {kUsed8023, platform::kWsaeConnRefused}};
        // One reply for the login and one for "pass". The Plus feature packs send nothing, so for
        // them the replies are not needed.
        net.receives = {{"OK\r\n"}, {"OK\r\n"}};
        auto comm = MakeComm(true, c.pack);
        // With the other two ports refusing, the probe settles on port 23, and Open() then
        // connects there.
        ASSERT_TRUE(comm->OpenFast(1));
        EXPECT_TRUE(comm->Open()) << c.pack;
        EXPECT_TRUE(comm->IsOpen());
        EXPECT_EQ(net.sent, c.sent) << c.pack;
    }
}

TEST_F(OrxCommTcpTest, AutomaticWiFiOpenPrefersThePassThroughPorts)
{
    auto comm = MakeComm(true);
    net.connectErrors = {{kUsed4000, platform::kWsaeConnRefused}};
    EXPECT_TRUE(comm->Open());
    // Only 4000 refuses, so the open ends at 8023 and never gets to 23. No login is sent on that
    // port.
    EXPECT_EQ(net.connects, (std::vector<uint16_t>{kUsed4000, kUsed8023}));
    EXPECT_TRUE(net.sent.empty());
}

TEST_F(OrxCommTcpTest, LoginRepliesOtherThanOkAreRefused)
{
    // The line ending may be missing, but the letters must match in full and in case: "OK" passes,
    // "O" and "ok" do not.
    struct {
        const char* reply;
        bool accepted;
    } cases[] = {{"OK\r\n", true},  {"OK", true}, {"O", false},
                 {"KO\r\n", false}, {"", false},  {"ok\r\n", false}};
    for (const auto& c : cases) {
        net = {};
        auto comm = MakeComm(true);
        ASSERT_TRUE(comm->SelectPort(ORX_PORT_23));
        // Connect() and not Open(), because Open() on port 23 would log in by itself and use up
        // the reply meant for BridgeLogin().
        ASSERT_TRUE(comm->Connect());
        // An empty reply means silence, so nothing is scripted and the receive times out. A step
        // with empty data would return zero bytes without an error, which is how a closed
        // connection looks.
        if (*c.reply != '\0') net.receives.push_back({c.reply});
        EXPECT_EQ(comm->BridgeLogin(), c.accepted) << c.reply;
        if (!c.accepted) {
            EXPECT_EQ(comm->GetLastErrorCode(), armcode::kTcpCannotCommunicate) << c.reply;
        }
    }
}

TEST_F(OrxCommTcpTest, LoginWithoutKeysSendsNothing)
{
    // Undoes what SetUp() stored. The login must notice the missing keys before it writes anything
    // to the bridge.
    keys.keys.clear();
    auto comm = MakeComm(true);
    ASSERT_TRUE(comm->SelectPort(ORX_PORT_23));
    ASSERT_TRUE(comm->Connect());
    EXPECT_FALSE(comm->BridgeLogin());
    EXPECT_EQ(comm->GetLastErrorCode(), armcode::kTcpCannotCommunicate);
    EXPECT_TRUE(net.sent.empty());
}

TEST_F(OrxCommTcpTest, BridgeCommandsNeedWiFiOnPort23AndTestThePortFirst)
{
    // The first row is neither wireless nor on port 23 and gets the port's code, which shows that
    // the port is tested first. Only a wired transport on port 23 gets as far as kOnlyIfWireless.
    struct {
        bool wireless;
        int32_t choice;  // 0: none selected
        uint32_t code;
    } cases[] = {{false, 0, armcode::kBadWifiChipset},
                 {true, ORX_PORT_4000, armcode::kBadWifiChipset},
                 {true, ORX_PORT_8023, armcode::kBadWifiChipset},
                 {false, ORX_PORT_23, armcode::kOnlyIfWireless}};
    for (const auto& c : cases) {
        net = {};
        auto comm = MakeComm(c.wireless);
        if (c.choice != 0) comm->SelectPort(c.choice);
        ASSERT_TRUE(comm->Connect());
        EXPECT_FALSE(comm->BridgeSetInputSize(58));
        EXPECT_EQ(comm->GetLastErrorCode(), c.code) << c.wireless << " " << c.choice;
        // A refused command must not reach the arm, for which the text would be stray bytes in its
        // data stream.
        EXPECT_TRUE(net.sent.empty());
    }
}

TEST_F(OrxCommTcpTest, BridgeSetInputSizeSpeaksTheCommandMode)
{
    auto comm = MakeComm(true);
    ASSERT_TRUE(comm->SelectPort(ORX_PORT_23));
    ASSERT_TRUE(comm->Connect());
    // Four replies serve five sends, because "~~~ds" is not answered. The replies belong to the
    // login, the input size, apply-cfg and "pass", in that order.
    net.receives = {{"OK\r\n"}, {"OK\r\n"}, {"OK\r\n"}, {"OK\r\n"}};
    EXPECT_TRUE(comm->BridgeSetInputSize(58));
    EXPECT_EQ(net.sent, (std::vector<std::string>{"~~~ds", "auth user secret\r", "input-size 58\r",
                                                  "apply-cfg serial\r", "pass\r"}));

    net.sent.clear();
    // The login takes the OK and the input size gets the ERR. The sequence stops there: the last
    // text sent is the refused command, with no apply-cfg after it.
    net.receives = {{"OK\r\n"}, {"ERR bad size\r\n"}};
    EXPECT_FALSE(comm->BridgeSetInputSize(9999));
    EXPECT_EQ(comm->GetLastErrorCode(), armcode::kTcpCannotCommunicate);
    EXPECT_EQ(net.sent.back(), "input-size 9999\r");
}

}  // namespace
