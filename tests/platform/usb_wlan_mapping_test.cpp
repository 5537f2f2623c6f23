// The one place each of the USB and Wi-Fi back ends turns its library's answers
// into the platform's: libusb results, NetworkManager device states and hardware
// addresses. No device or interface is touched.
#include <gtest/gtest.h>

#include "platform/usb/libusb_status.h"
#include "platform/wlan/network_manager_mapping.h"

namespace {

using platform::usb::UsbStatus;

TEST(UsbStatusTest, LibusbResultsMapToStatuses)
{
    // libusb's error numbers: -1 I/O, -3 access, -4 no device, -5 not found,
    // -6 busy, -7 time-out, -8 overflow, -9 pipe (stall), -12 not supported, -99 other.
    const struct {
        int result;
        UsbStatus status;
    } cases[] = {
        {0, UsbStatus::Ok},        {64, UsbStatus::Ok},
        {-7, UsbStatus::Timeout},  {-9, UsbStatus::Stall},
        {-4, UsbStatus::NoDevice}, {-8, UsbStatus::Overflow},
        {-3, UsbStatus::Access},   {-6, UsbStatus::Busy},
        {-5, UsbStatus::NotFound}, {-12, UsbStatus::NotSupported},
        {-1, UsbStatus::Io},       {-99, UsbStatus::Io},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::usb::UsbStatusFromLibusb(c.result), c.status) << c.result;
}

TEST(WlanMappingTest, DeviceStatesBecomeInterfaceStates)
{
    using namespace platform::wlan;
    const struct {
        uint32_t deviceState;
        uint32_t state;
    } cases[] = {
        {0, kWlanNotReady},        {10, kWlanNotReady},       {20, kWlanNotReady},
        {30, kWlanDisconnected},   {40, kWlanAssociating},    {50, kWlanAssociating},
        {60, kWlanAuthenticating}, {70, kWlanAuthenticating}, {90, kWlanAuthenticating},
        {100, kWlanConnected},     {110, kWlanDisconnecting}, {120, kWlanDisconnected},
    };
    for (const auto& c : cases) EXPECT_EQ(WlanStateOfDeviceState(c.deviceState), c.state) << c.deviceState;
}

TEST(WlanMappingTest, HardwareAddressesBecomeGuids)
{
    using platform::wlan::GuidOfHardwareAddress;
    const auto guid = GuidOfHardwareAddress("0a:1B:2c:3D:4e:5F");
    ASSERT_TRUE(guid);
    EXPECT_EQ(*guid,
              (platform::wlan::WlanGuid{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}));
    for (const char* bad :
         {"", "0a:1b:2c:3d:4e", "0a:1b:2c:3d:4e:5f:60", "0a-1b-2c-3d-4e-5f", "0g:1b:2c:3d:4e:5f"})
        EXPECT_FALSE(GuidOfHardwareAddress(bad)) << bad;
}

}  // namespace
