// The arm link opened as the arm mover opens it for mover types 0 (USB) and 1
// (Wi-Fi), from the Arm settings, through the USB transports to a simulated arm
// board and through the Wi-Fi client and TCP to a simulated arm on loopback; the
// motherboard then streams the moving arm's position events.
#include <gtest/gtest.h>

#include <algorithm>

#include "arm/motherboard/arm_link_settings.h"
#include "arm/transport/usb/usb_driver_status.h"
#include "arm/transport/wifi/orx_wifi_open.h"
#include "arm/transport/wifi/wlan.h"
#include "sim/wlan/sim_wlan.h"
#include "tests/arm/support/arm_fixtures.h"
#include "tests/arm/support/hex_records.h"
#include "tests/arm/support/usb_bench.h"
#include "tests/foundation/global_log_capture.h"

namespace {

constexpr uint32_t kEventRate = 100;

simarm::sSimArmConfig MovingArm()
{
    simarm::sSimArmConfig config = simarm::DefaultSimArmConfig();
    config.eventRate = kEventRate;
    return config;
}

// Opens the link the way the arm mover does for the configured mover type.
bool OpenByMoverType(COrxMotherboard& board, const sArmSettings& arm)
{
    switch (arm.eType) {
        case MOVER_ORX_USB:
            return board.OpenUSB(arm.sFirmware.empty() ? nullptr : &arm.sFirmware, 0, 0);
        case MOVER_ORX_WIFI:
            return board.OpenWiFiTCP(arm.sIPAddress,
                                     arm.bWiFi_UseWLANAPI ? &arm.sWiFi_InterfaceGuid : nullptr,
                                     arm.bWiFi_UseWLANAPI ? &arm.sWiFi_ProfileName : nullptr);
        default:
            return false;
    }
}

// Reads events for a second of the arm's time; the number of position events.
uint32_t StreamPositions(COrxMotherboard& board, platform::FakeClock& clock)
{
    uint32_t positions = 0;
    for (int cycle = 0; cycle < 20; ++cycle) {
        clock.Advance(std::chrono::milliseconds(50));
        EXPECT_TRUE(board.GetEvents());
        bool position = false, powerOff = false;
        while (board.GetNumberOfQueuedEvents(false) > 0 && board.DequeueEvents(position, powerOff))
            if (position) ++positions;
    }
    return positions;
}

TEST(ArmLinkUsbWifiTest, MoverTypeZeroStreamsPositionsOverEitherUsbTransport)
{
    const struct {
        bool cypress, jungo;
        const char* firmware;
        eCommType type;
        const char* driver;
    } cases[] = {
        {true, false, "FX2n.bix", ORX_COMM_USB_CYPRESS, "Cypress"},
        {false, true, "FX2n.hex", ORX_COMM_USB_JUNGO, "Jungo"},
        // The first transport refuses a HEX file before any transfer; the second
        // loads it.
        {true, true, "FX2n.hex", ORX_COMM_USB_JUNGO, "Jungo"},
    };
    for (const auto& c : cases) {
        armtest::cUsbArmBench bench(simusb::SimUsbArmConfigFor(kArmUsbVendorId, 0x95), MovingArm());
        bench.WriteFirmware("FX2n.bix", armtest::CountingImage(300));
        bench.WriteFirmware("FX2n.hex", armtest::HexData(0, armtest::CountingImage(300)) + armtest::HexEnd());
        sArmSettings arm;
        arm.eType = MOVER_ORX_USB;
        arm.sFirmware = c.firmware;
        arm.bUSB_CypressDriverAvailable = c.cypress;
        arm.bUSB_JungoDriverAvailable = c.jungo;

        armtest::cFakeNamedMutexService mutexes;
        sOrxMotherboardOptions options;
        ApplyArmLinkSettings(arm, options);
        options.pClock = &bench.clock;
        options.pNamedMutexes = &mutexes;
        options.usbFactory = [&](eCommType type) { return CreateOrxUsbComm(type, bench.Options()); };
        COrxMotherboard board(std::move(options));
        testsupport::GlobalLogCapture log;
        ASSERT_TRUE(OpenByMoverType(board, arm)) << c.firmware;
        const auto lines = log.Lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            std::string("Info|Connected using ") + c.driver + " driver"),
                  lines.end());
        EXPECT_EQ(board.GetConnectionType(), c.type);
        EXPECT_TRUE(bench.board->FirmwareRunning());
        ASSERT_TRUE(board.Initialize());
        EXPECT_EQ(board.GetComm()->GetMaxReadSize(), 512u);
        EXPECT_GE(StreamPositions(board, bench.clock), kEventRate * 9 / 10) << c.driver;
        EXPECT_TRUE(board.IsConnected());

        // A board pulled out ends the link: the first transport is back by itself
        // once the board returns, the second leaves the reconnection to its owner.
        bench.host.Unplug(bench.board);
        bench.host.PlugAfter(bench.board, 500);
        board.GetEvents();
        if (c.type == ORX_COMM_USB_CYPRESS) {
            EXPECT_GT(StreamPositions(board, bench.clock), 0u);
        } else {
            EXPECT_EQ(board.GetComm()->GetDeviceState(), ORX_DEVICE_GONE);
            EXPECT_FALSE(board.IsConnected());
        }
        board.Close();
    }
}

TEST(ArmLinkUsbWifiTest, MoverTypeOneStreamsPositionsOverWifi)
{
    armtest::sLoopbackOptions loopback;
    loopback.config = MovingArm();
    loopback.roles = {simarm::eSimRole::WifiDirect};
    armtest::cLoopbackArm fixture(loopback);
    simwlan::sSimWlanInterface pcWifi;
    pcWifi.guid = simwlan::SimGuid(5);
    pcWifi.description = "Lab Wi-Fi";
    pcWifi.networks = {{"ArmNet", {'A', 'R', 'M'}, platform::wlan::kWlanBssInfrastructure}};
    simwlan::cSimWlan wlan({pcWifi});
    cOrxWifiOpen wifi(wlan, fixture.clock);

    sArmSettings arm;
    arm.eType = MOVER_ORX_WIFI;
    arm.eFP = FEATURE_PACK_FP3;
    arm.sIPAddress = "127.0.0.1";
    arm.sWiFi_InterfaceGuid = cWLAN::GuidToText(pcWifi.guid);
    arm.sWiFi_ProfileName = "ArmNet";
    sOrxMotherboardOptions options;
    ApplyArmLinkSettings(arm, options);
    options.pClock = &fixture.clock;
    options.pNamedMutexes = &fixture.mutexes;
    options.tcpPorts = fixture.ports;
    options.pKeys = &fixture.keys;
    options.pWifiManager = &wifi;
    COrxMotherboard board(std::move(options));
    ASSERT_TRUE(OpenByMoverType(board, arm));
    EXPECT_EQ(board.GetConnectionType(), ORX_COMM_WIFI_TCP);
    ASSERT_EQ(wlan.ConnectCalls().size(), 1u);
    ASSERT_TRUE(board.Initialize());
    EXPECT_GE(StreamPositions(board, fixture.clock), kEventRate * 9 / 10);
    EXPECT_TRUE(board.IsConnected());
    board.Close();
}

}  // namespace
