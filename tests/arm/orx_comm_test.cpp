/*
 * Checks the parts of the arm transports that need no board: the state of fresh TCP and USB
 * transports, the transport class built for each type number, and the parsing of the port
 * override. The transports are not opened successfully here, so the values come from construction
 * alone. The port tests go from override text to a map, first directly and then through the
 * process environment.
 */
#include "arm/transport/orx_comm.h"

#include <gtest/gtest.h>

#include "arm/motherboard/motherboard.h"
#include "arm/transport/arm_tcp_ports.h"
#include "arm/transport/orx_comm_tcp.h"
#include "arm/transport/usb/orx_comm_usb.h"
#include "arm/transport/usb/orx_comm_usb_jungo.h"

namespace {

TEST(OrxCommTest, FreshTcpTransportState)
{
    COrxCommTCP comm;
    EXPECT_EQ(comm.GetDeviceState(), ORX_DEVICE_PRESENT);
    EXPECT_FALSE(comm.IsWireless());
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_EQ(comm.GetMaxReadSize(), 0u);
    EXPECT_EQ(comm.GetMaxWriteSize(), 0u);
    EXPECT_EQ(comm.GetTimeout(), 3200u);
    EXPECT_EQ(comm.GetPort(), 23);
    EXPECT_EQ(comm.GetPortChoice(), ORX_PORT_AUTOMATIC);
    EXPECT_EQ(comm.GetErrorText(0), "No error");
    EXPECT_EQ(comm.GetRetryCount(), 1);
    // Zero is ignored, not stored: the count stays 1 until a usable value such as 3 arrives.
    comm.SetRetryCount(0);
    EXPECT_EQ(comm.GetRetryCount(), 1);
    comm.SetRetryCount(3);
    EXPECT_EQ(comm.GetRetryCount(), 3);
}

TEST(OrxCommTest, CreateCommGivesTheTransportOfEachType)
{
    COrxMotherboard board;
    // Types 0 and 5 border the valid range 1 to 4 and must give a null pointer; 3 and 4 share the
    // TCP class.
    struct {
        int type;
        bool tcp, usb, jungo;
    } cases[] = {{0, false, false, false}, {1, false, true, false}, {2, false, false, true},
                 {3, true, false, false},  {4, true, false, false}, {5, false, false, false}};
    for (const auto& c : cases) {
        auto comm = board.CreateComm(static_cast<eCommType>(c.type));
        EXPECT_EQ(dynamic_cast<COrxCommTCP*>(comm.get()) != nullptr, c.tcp) << c.type;
        EXPECT_EQ(dynamic_cast<COrxCommUSB*>(comm.get()) != nullptr, c.usb) << c.type;
        EXPECT_EQ(dynamic_cast<COrxCommUSBJungo*>(comm.get()) != nullptr, c.jungo) << c.type;
        if (!c.tcp && !c.usb && !c.jungo) {
            EXPECT_EQ(comm, nullptr) << c.type;
        }
    }
}

TEST(OrxCommTest, FreshUsbTransportsState)
{
    COrxCommUSB cypress;
    COrxCommUSBJungo jungo;
    for (COrxComm* comm : std::initializer_list<COrxComm*>{&cypress, &jungo}) {
        EXPECT_EQ(comm->GetDeviceState(), ORX_DEVICE_PRESENT);
        EXPECT_FALSE(comm->IsWireless());
        EXPECT_EQ(comm->GetMaxReadSize(), 64u);
        EXPECT_EQ(comm->GetMaxWriteSize(), 64u);
        EXPECT_EQ(comm->GetTimeout(), 400u);
        EXPECT_EQ(comm->GetErrorText(0), "No error");
        // Open of the interface never touches the device.
        EXPECT_FALSE(comm->Open());
        EXPECT_FALSE(comm->IsOpen());
    }
}

TEST(ArmTcpPortsTest, OverrideTextMapsTheFixedPorts)
{
    auto ports = ParseArmPortOverride("23=40123,8023=40125");
    ASSERT_TRUE(ports);
    EXPECT_EQ(ports->Map(23), 40123);
    // A port without an override maps to itself, as does 80, which cannot be overridden.
    EXPECT_EQ(ports->Map(4000), 4000);
    EXPECT_EQ(ports->Map(8023), 40125);
    EXPECT_EQ(ports->Map(80), 80);
    EXPECT_TRUE(ParseArmPortOverride(""));

    // 65536 is one above the largest TCP port, and 24 is a port the override does not accept.
    for (const char* bad : {"23", "24=1000", "23=0", "23=65536", "23=12x", "=5", "23=1,,"})
        EXPECT_FALSE(ParseArmPortOverride(bad)) << bad;
}

TEST(ArmTcpPortsTest, EnvironmentOverrideAndItsMalformedForm)
{
    setenv(kArmPortsEnvironment, "4000=41000", 1);
    EXPECT_EQ(ArmTcpPortsFromEnvironment().Map(4000), 41000);
    // A malformed value leaves the ports unmapped instead of failing.
    setenv(kArmPortsEnvironment, "4000=oops", 1);
    EXPECT_EQ(ArmTcpPortsFromEnvironment().Map(4000), 4000);
    // The environment belongs to the whole process, so the variable must not outlive this test.
    unsetenv(kArmPortsEnvironment);
    EXPECT_EQ(ArmTcpPortsFromEnvironment().Map(23), 23);
}

}  // namespace
