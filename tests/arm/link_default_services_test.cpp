// The arm link's default services, used when its owner gives none: the platform's
// named mutex for the arm and the key file for the bridge login.
#include "arm/link_default_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "arm/arm_result_codes.h"
#include "arm/motherboard/motherboard.h"
#include "arm/transport/orx_comm_tcp.h"
#include "platform/folders.h"
#include "tests/arm/support/arm_fixtures.h"

namespace {

// The named mutex lives as long as one handle to it does. Two handles share it, and the name
// counts as new again only after both are released, so the third creation must report that nothing
// existed.
TEST(LinkDefaultServicesTest, ArmAccessMutexIsANamedObjectOpenToTheKeltGroup)
{
    cPlatformNamedMutexService service;
    // Both outputs start with the opposite of the expected value, so the checks pass only if
    // CreateMutex writes them.
    bool existed = true;
    uint32_t error = 1;
    auto first = service.CreateMutex("Global\\OrxArmAccessMutex", existed, error);
    ASSERT_TRUE(first);
    EXPECT_FALSE(existed);
    EXPECT_EQ(error, 0u);
    auto second = service.CreateMutex("Global\\OrxArmAccessMutex", existed, error);
    EXPECT_TRUE(existed);
    second.reset();
    first.reset();
    auto again = service.CreateMutex("Global\\OrxArmAccessMutex", existed, error);
    EXPECT_FALSE(existed);

    // The object is a file here: the "Global\" prefix becomes the folder obj/global and the rest
    // of the name gets ".mutex". It is looked at while "again" still holds it. Mode 0660 lets the
    // owner and the group read and write, and shuts out other users.
    struct stat info {};
    ASSERT_EQ(stat((platform::RuntimeDir() / "obj" / "global" / "OrxArmAccessMutex.mutex").c_str(), &info),
              0);
    EXPECT_EQ(info.st_mode & 0777, 0660u);

    // A prefix with no name behind it gives no mutex and a non-zero error.
    EXPECT_FALSE(service.CreateMutex("Global\\", existed, error));
    EXPECT_NE(error, 0u);
}

TEST(LinkDefaultServicesTest, TwoMotherboardsShareTheArmThroughTheNamedMutex)
{
    platform::FakeClock clock;
    simarm::cSimArm arm(simarm::DefaultSimArmConfig(), clock);
    simarm::cSimArmServer server(arm);
    ASSERT_TRUE(server.Start({{simarm::eSimRole::Wired, 0}}));
    sOrxMotherboardOptions options;
    options.pClock = &clock;
    options.tcpPorts.wPort23 = server.Port(simarm::eSimRole::Wired);
    // The options name no mutex service, so both boards fall back to the platform's one and meet
    // there, even inside one process.
    COrxMotherboard first(options), second(options);
    ASSERT_TRUE(first.OpenWiredTCP("127.0.0.1"));
    EXPECT_FALSE(second.OpenWiredTCP("127.0.0.1"));
    EXPECT_EQ(second.GetLastErrorCode(), armcode::kAlreadyConnected);
    first.Close();
    EXPECT_TRUE(second.OpenWiredTCP("127.0.0.1"));
    EXPECT_TRUE(second.Initialize());
}

TEST(LinkDefaultServicesTest, BridgeLoginComesFromTheKeyFile)
{
    // A fresh key file gets the bridge module's factory login.
    EXPECT_EQ(KeyFileKeySource().GetKey(kKeyArmWiFiBridgeUser), "vumo");
    EXPECT_EQ(KeyFileKeySource().GetKey(kKeyArmWiFiBridgePassword), "vumo");
    EXPECT_FALSE(KeyFileKeySource().GetKey("SomethingElse"));
    struct stat info {};
    ASSERT_EQ(stat((platform::KeltRoot() / "keys.conf").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    platform::FakeClock clock;
    simarm::sSimArmConfig config = simarm::DefaultSimArmConfig();
    // The simulated bridge expects the same login as a fresh key file holds. The options carry no
    // key source, so Open can succeed only with the login read from that file.
    config.bridgeUser = "vumo";
    config.bridgePassword = "vumo";
    simarm::cSimArm arm(config, clock);
    simarm::cSimArmServer server(arm);
    ASSERT_TRUE(server.Start({{simarm::eSimRole::WifiBridge, 0}}));
    sOrxTcpOptions options;
    options.pClock = &clock;
    options.featurePack = FEATURE_PACK_FP3;
    options.ports.wPort23 = server.Port(simarm::eSimRole::WifiBridge);
    COrxCommTCP comm(options);
    comm.SetHost("127.0.0.1");
    comm.SetWireless(true);
    ASSERT_TRUE(comm.SelectPort(ORX_PORT_23));
    ASSERT_TRUE(comm.Open());
    // The login must be the very first thing sent, before protocol traffic.
    const auto frames = server.Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(std::string(frames[0].bytes.begin(), frames[0].bytes.end()), "auth vumo vumo\r");
}

}  // namespace
