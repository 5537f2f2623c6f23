// The simulated USB host and the simulated arm board: plug-ins and departures,
// watches, the board's memory, CPU and loader, and its bulk endpoints bridged to
// the simulated arm.
#include <gtest/gtest.h>

#include "sim/arm/sim_wire.h"
#include "sim/usb/sim_usb_arm.h"
#include "sim/usb/sim_usb_host.h"

namespace {

using platform::usb::UsbDeviceInfo;
using platform::usb::UsbEvent;
using platform::usb::UsbStatus;

// One watch callback's arguments, copied so that the order of events can be checked at the end.
struct sSeen {
    UsbEvent event;
    UsbDeviceInfo device;
};

TEST(SimUsbHostTest, WatchesSeeArrivalsAndDeparturesAndHandlesDieWithTheirPlugIn)
{
    platform::FakeClock clock;
    simusb::cSimUsbHost host(clock);
    auto device = std::make_shared<simusb::cSimUsbDevice>(0x1111, 0x2222);
    const UsbDeviceInfo first = host.Plug(device);
    std::vector<sSeen> seen;
    UsbStatus status = UsbStatus::Io;
    // The device is already plugged in here, yet the watch still reports it: the first event
    // checked below is Arrived for `first`.
    auto watch = host.Watch(
        [&](UsbEvent event, const UsbDeviceInfo& info) {
            seen.push_back({event, info});
        },
        status);
    ASSERT_EQ(status, UsbStatus::Ok);
    auto handle = host.Open(first, status);
    ASSERT_TRUE(handle);

    ASSERT_TRUE(host.Unplug(device));
    EXPECT_FALSE(host.Unplug(device));
    // A handle outlives the departure as an object, but its calls then answer NoDevice, while
    // opening by the old info answers NotFound.
    EXPECT_EQ(handle->SetAlternateSetting(0, 1), UsbStatus::NoDevice);
    EXPECT_FALSE(host.Open(first, status));
    EXPECT_EQ(status, UsbStatus::NotFound);

    host.PlugAfter(device, 300);
    // 299 ms leaves the device absent and 1 ms more makes the 300, so the plug-in is due at
    // exactly the delay.
    clock.Advance(std::chrono::milliseconds(299));
    EXPECT_TRUE(host.Devices().empty());
    clock.Advance(std::chrono::milliseconds(1));
    ASSERT_EQ(host.Devices().size(), 1u);
    const UsbDeviceInfo second = host.Devices()[0];
    // The same device object returns under another address, so an address stands for one plug-in.
    EXPECT_NE(second.address, first.address);

    watch.reset();
    host.Unplug(device);  // no longer seen
    // Arrived, Left, Arrived; the last departure would be a fourth event had resetting the watch
    // not ended it.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].event, UsbEvent::Arrived);
    EXPECT_EQ(seen[0].device, first);
    EXPECT_EQ(seen[1].event, UsbEvent::Left);
    EXPECT_EQ(seen[2].event, UsbEvent::Arrived);
    EXPECT_EQ(seen[2].device, second);
}

class SimUsbArmTest : public testing::Test {
protected:
    SimUsbArmTest() : arm(simarm::DefaultSimArmConfig(), clock), host(clock)
    {
        simusb::sSimUsbArmConfig config = simusb::SimUsbArmConfigFor(0x4B4C, 0x95);
        // The bytes that mark a download as the loader: the first test writes the same three to
        // address 0.
        config.loaderImage = {0x02, 0x00, 0x06};
        board = std::make_shared<simusb::cSimUsbArm>(config, arm);
        UsbStatus status;
        handle = host.Open(host.Plug(board), status);
    }

    // Sends a host-to-device vendor request (type 0x40); for the requests used here `value` is the
    // address in the board's memory where `data` goes.
    UsbStatus Vendor(uint8_t request, uint16_t value, std::vector<uint8_t> data)
    {
        return handle->ControlTransfer(0x40, request, value, 0, data, 1000).status;
    }

    // Declared before the arm and the host because members are built in declaration order and both
    // are constructed with the clock.
    platform::FakeClock clock;
    simarm::cSimArm arm;
    simusb::cSimUsbHost host;
    std::shared_ptr<simusb::cSimUsbArm> board;
    std::unique_ptr<platform::usb::IUsbDevice> handle;
};

TEST_F(SimUsbArmTest, TheLoaderServesExternalMemoryAndOtherCodeIsTheFirmware)
{
    EXPECT_EQ(Vendor(0xA3, 0x2000, {1}), UsbStatus::Stall);  // no loader running
    // A download is enclosed by writing 1 and then 0 to 0xE600; after the 0, what lies at address
    // 0 decides what runs.
    EXPECT_EQ(Vendor(0xA0, 0xE600, {1}), UsbStatus::Ok);
    EXPECT_EQ(Vendor(0xA0, 0, {0x02, 0x00, 0x06}), UsbStatus::Ok);
    EXPECT_EQ(Vendor(0xA0, 0xE600, {0}), UsbStatus::Ok);
    EXPECT_TRUE(board->LoaderRunning());
    EXPECT_EQ(Vendor(0xA3, 0x2000, {7, 8}), UsbStatus::Ok);
    EXPECT_EQ(board->Ram(0x2000, 2), (std::vector<uint8_t>{7, 8}));
    // The second byte would land at 0x10000, one beyond the 16-bit address range.
    EXPECT_EQ(Vendor(0xA0, 0xFFFF, {1, 2}), UsbStatus::Stall);  // past the memory

    EXPECT_EQ(Vendor(0xA0, 0xE600, {1}), UsbStatus::Ok);
    // One byte is enough to differ from the loader image, which starts with 0x02, so the board
    // takes this code for firmware.
    EXPECT_EQ(Vendor(0xA0, 0, {0x12}), UsbStatus::Ok);
    EXPECT_EQ(Vendor(0xA0, 0xE600, {0}), UsbStatus::Ok);
    EXPECT_FALSE(board->LoaderRunning());
    EXPECT_TRUE(board->FirmwareRunning());
    // One refused write, three for the loader, two more to external memory and three for the
    // firmware make nine.
    EXPECT_EQ(board->ControlTransfers().size(), 9u);  // refused ones included
    EXPECT_EQ(board->ControlTransfers()[0].request, 0xA3);
}

TEST_F(SimUsbArmTest, BulkEndpointsCarryTheArmProtocolOnceFirmwareRuns)
{
    EXPECT_EQ(handle->EndpointCount(0), 0u);
    // The bulk endpoints exist only after this alternate setting is chosen, so it must come before
    // the transfers.
    ASSERT_EQ(handle->SetAlternateSetting(0, 1), UsbStatus::Ok);
    EXPECT_TRUE(handle->HasEndpoint(0x01));
    EXPECT_TRUE(handle->HasEndpoint(0x86));
    std::vector<uint8_t> init = simarm::Frame('i', 1, {});
    EXPECT_EQ(handle->BulkTransfer(0x01, init, 100).status, UsbStatus::Timeout);  // no firmware yet

    Vendor(0xA0, 0xE600, {1});
    Vendor(0xA0, 0, {0x12});
    Vendor(0xA0, 0xE600, {0});
    // A frame split over two transfers reaches the arm whole.
    std::vector<uint8_t> head(init.begin(), init.begin() + 1), tail(init.begin() + 1, init.end());
    EXPECT_EQ(handle->BulkTransfer(0x01, head, 100).status, UsbStatus::Ok);
    // One byte is not yet a frame, so the arm has nothing to answer.
    EXPECT_EQ(board->PendingInBytes(), 0u);
    EXPECT_EQ(handle->BulkTransfer(0x01, tail, 100).status, UsbStatus::Ok);
    std::vector<uint8_t> answer(512);
    const platform::usb::UsbTransfer got = handle->BulkTransfer(0x86, answer, 100);
    ASSERT_EQ(got.status, UsbStatus::Ok);
    ASSERT_GE(got.bytes, 5u);
    // An answer opens with its own total length as 16 bits, low byte first, and the letter after
    // it is the request's in upper case.
    EXPECT_EQ(simarm::Le16(answer, 0), got.bytes);
    EXPECT_EQ(answer[2], 'I');
    // One answer in all: the frame that timed out before the firmware ran was not kept for later.
    EXPECT_EQ(handle->BulkTransfer(0x86, answer, 100).status, UsbStatus::Timeout);

    board->FailBulk(0x86, UsbStatus::Stall, 2);
    EXPECT_EQ(handle->BulkTransfer(0x86, answer, 100).status, UsbStatus::Stall);
    EXPECT_EQ(handle->BulkTransfer(0x86, answer, 100).status, UsbStatus::Stall);
    EXPECT_EQ(handle->ClearHalt(0x86), UsbStatus::Ok);
    EXPECT_EQ(board->ClearedHalts(), std::vector<uint8_t>{0x86});

    // A new plug-in starts the board afresh.
    host.Unplug(board);
    host.Plug(board);
    EXPECT_FALSE(board->FirmwareRunning());
    // The board is asked directly, since the handle belongs to the earlier plug-in.
    EXPECT_EQ(board->EndpointCount(0), 0u);
}

}  // namespace
