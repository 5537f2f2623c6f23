// The current arm mover of type 0 (USB) and type 1 (Wi-Fi): the Arm settings
// select the USB transports and the Wi-Fi client, and the mover streams solved
// positions of the simulated arm through them. The USB board and the PC's Wi-Fi
// are simulated; the Wi-Fi arm listens on loopback.
#include <gmock/gmock.h>

#include <numbers>

#include "arm/transport/usb/orx_comm_usb_options.h"
#include "arm/transport/wifi/orx_wifi_open.h"
#include "arm/transport/wifi/wlan.h"
#include "sim/usb/sim_usb_arm.h"
#include "sim/usb/sim_usb_host.h"
#include "sim/wlan/sim_wlan.h"
#include "tests/arm/mover/orx_fixture.h"
#include "tests/arm/support/hex_records.h"
#include "tests/arm/support/usb_bench.h"

namespace orxtest {
namespace {

using ::testing::Contains;

// At least two samples are needed, because the X of the last one is compared with that of the
// first.
constexpr int kSamples = 5;

class OrxStreamingTest : public OrxFixture {
protected:
    // Passes the setup on to OrxFixture, so that a derived fixture can give the simulated arm
    // other roles; without an argument the arm gets a default setup.
    explicit OrxStreamingTest(sArmSetup setup = {}) : OrxFixture(std::move(setup)) {}

    // Reads samples of an arm that moves its first axis between them, well inside
    // its joint limits; each must bring a solved position.
    void ExpectStreamedPositions(eMoverType type)
    {
        constexpr double kDegree = std::numbers::pi / 180.0;
        double firstX = 0;
        for (int sample = 0; sample < kSamples; ++sample) {
            // The first axis stands at 10, 15, 20, 25 and 30 degrees for samples 0 to 4 while the
            // other six stay put, so a change of position can only come from that axis.
            arm.HoldPose({(10.0 + 5 * sample) * kDegree, 20 * kDegree, 30 * kDegree, 40 * kDegree,
                          50 * kDegree, 60 * kDegree, 70 * kDegree});
            clock.Advance(std::chrono::milliseconds(20));
            sMachineState state{};
            std::string reason;
            // A failed ASSERT leaves only this helper; the test that called it goes on with its
            // next statement.
            ASSERT_TRUE(ReadSample(state)) << Mover().GetLastErrorText(reason);
            EXPECT_TRUE(newData);
            // The unary plus yields a plain value, so the macro binds no reference to a field of
            // the record itself.
            EXPECT_EQ(+state.ArmInfo.nMoverType, type);
            EXPECT_NE(+state.ArmInfo.dwDataStatus, 0u) << StatusText(state);  // valid (2: with a warning)
            EXPECT_EQ(+state.Position.stCurrentPose.dwSolved, 1u);
            if (sample == 0) firstX = state.Position.stCurrentPose.dPosition[0];
            if (sample == kSamples - 1) {
                // Compares the pose at 30 degrees with the one at 10 degrees. A transport that
                // kept repeating its first reading would pass the checks above and fail here.
                EXPECT_NE(+state.Position.stCurrentPose.dPosition[0], firstX);
            }
        }
        EXPECT_TRUE(Mover().IsConnected());
    }
};

TEST_F(OrxStreamingTest, MoverTypeZeroStreamsThroughEitherUsbTransport)
{
    const struct {
        bool cypress;
        const char* firmware;
        eCommType type;
    } cases[] = {{false, "FX2n.hex", ORX_COMM_USB_JUNGO}, {true, "FX2n.bix", ORX_COMM_USB_CYPRESS}};
    // Both passes share the fixture's settings, monitoring and mover, so each pass sets the Arm
    // fields anew, clears the indicators and ends by destroying its mover.
    for (const auto& c : cases) {
        simusb::cSimUsbHost host(clock);
        // The board is built over the fixture's arm, so the poses held there are what the USB
        // connection delivers. The test keeps its own pointer to ask later whether the firmware
        // runs.
        auto board =
            std::make_shared<simusb::cSimUsbArm>(simusb::SimUsbArmConfigFor(kArmUsbVendorId, 0x95), arm);
        host.Plug(board);
        sOrxUsbOptions usb;
        usb.pClock = &clock;
        usb.pHost = &host;
        usb.firmwareFolder = platform::KeltRoot() / "Firmwares";
        std::filesystem::create_directories(usb.firmwareFolder);
        // The unnamed stream closes at the end of the statement, so the file is complete before
        // Prepare() runs. Both files are written in each pass, and only sFirmware tells them
        // apart.
        std::ofstream(usb.firmwareFolder / "FX2n.hex")
            << armtest::HexData(0, armtest::CountingImage(200)) << armtest::HexEnd();
        std::ofstream(usb.firmwareFolder / "FX2n.bix") << "firmware image";

        settings.m_Arm.eType = MOVER_ORX_USB;
        settings.m_Arm.sFirmware = c.firmware;
        settings.m_Arm.bUSB_CypressDriverAvailable = c.cypress;
        // Without this the second pass could find the 40100 that the first one left behind.
        monitoring.indicators.clear();
        sOrxOptions options = Options();
        // The options are copied into the factory, but the copy still points to this pass's host,
        // which therefore has to outlive the mover.
        options.motherboard.usbFactory = [usb](eCommType type) { return CreateOrxUsbComm(type, usb); };
        Mover(std::move(options));
        ASSERT_EQ(Prepare(), 0u) << c.firmware;
        EXPECT_EQ(Mover().Motherboard().GetConnectionType(), c.type);
        EXPECT_TRUE(board->FirmwareRunning());
        EXPECT_THAT(monitoring.IndicatorIds(), Contains(40100u));  // a USB connection
        ExpectStreamedPositions(MOVER_ORX_USB);
        EXPECT_EQ(Mover().CloseDownArm(), 1u);
        // The host and the board go out of scope at the end of the pass, so the mover that reaches
        // them through the factory must be gone first.
        mover.reset();
    }
}

class OrxWifiStreamingTest : public OrxStreamingTest {
protected:
    OrxWifiStreamingTest() : OrxStreamingTest(WifiArm()) {}

    // Static, because it runs as an argument of the base constructor, before there is an object to
    // call it on.
    static sArmSetup WifiArm()
    {
        sArmSetup setup;
        setup.roles = {simarm::eSimRole::WifiDirect};
        return setup;
    }
};

TEST_F(OrxWifiStreamingTest, MoverTypeOneConnectsThePcsWifiAndStreams)
{
    simwlan::sSimWlanInterface pcWifi;
    pcWifi.guid = simwlan::SimGuid(4);
    pcWifi.description = "Lab Wi-Fi";
    pcWifi.networks = {{"ArmNet", {'A', 'R', 'M'}, platform::wlan::kWlanBssInfrastructure}};
    simwlan::cSimWlan wlan({pcWifi});
    cOrxWifiOpen wifi(wlan, clock);

    settings.m_Arm.eType = MOVER_ORX_WIFI;
    settings.m_Arm.eFP = FEATURE_PACK_FP3;
    settings.m_Arm.bWiFi_UseWLANAPI = true;
    settings.m_Arm.sWiFi_InterfaceGuid = cWLAN::GuidToText(pcWifi.guid);
    settings.m_Arm.sWiFi_ProfileName = "ArmNet";
    sOrxOptions options = Options();
    options.motherboard.pWifiManager = &wifi;
    Mover(std::move(options));
    ASSERT_EQ(Prepare(), 0u);
    EXPECT_EQ(Mover().Motherboard().GetConnectionType(), ORX_COMM_WIFI_TCP);
    // An ASSERT, since the next line indexes the first call. A size of one also shows that the
    // connection was requested just once.
    ASSERT_EQ(wlan.ConnectCalls().size(), 1u);
    EXPECT_EQ(wlan.ConnectCalls()[0].request.profileName, "ArmNet");
    EXPECT_THAT(monitoring.IndicatorIds(), Contains(50100u));  // a Wi-Fi connection
    ExpectStreamedPositions(MOVER_ORX_WIFI);
}

}  // namespace
}  // namespace orxtest
