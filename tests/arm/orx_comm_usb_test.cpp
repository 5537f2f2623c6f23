// The first USB transport against a simulated arm board: finding the board,
// loading .bix firmware, the read ring, writes, and reopening after a pulled plug.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "arm/arm_result_codes.h"
#include "arm/transport/usb/orx_comm_usb.h"
#include "platform/folders.h"
#include "tests/arm/support/usb_bench.h"
#include "tests/foundation/global_log_capture.h"

namespace {

using armtest::CpuReset;
using armtest::cUsbArmBench;
using armtest::Load;

// The first 64 bytes go as they are; the remaining 36 are filled up with 28 zeros, so both loads
// are 64 bytes long, at addresses 0 and 64. As the CPU is held before the first load and released
// after the last, it never runs a partial image.
TEST(OrxCommUsbTest, BixImageGoesAsPaddedPiecesOf64BetweenHoldAndRun)
{
    cUsbArmBench bench;
    const std::vector<uint8_t> image = armtest::CountingImage(100);
    bench.WriteFirmware("FX2n.bix", image);
    COrxCommUSB comm(bench.Options());
    comm.SetDeviceMatch(true, 0, 0);
    const uint32_t before = bench.clock.TickCount();
    const std::string path;  // the table's file name
    ASSERT_TRUE(comm.OpenDevice(&path));

    std::vector<uint8_t> second(image.begin() + 64, image.end());
    second.resize(64, 0);
    const std::vector<simusb::sSimControlTransfer> expected = {
        CpuReset(0xE600, 1), Load(0xA0, 0, {image.begin(), image.begin() + 64}), Load(0xA0, 64, second),
        CpuReset(0xE600, 0)};
    EXPECT_EQ(bench.TakeControls(), expected);
    EXPECT_TRUE(bench.board->FirmwareRunning());
    EXPECT_TRUE(comm.IsOpen());
    // A lower bound, because loading the firmware may take simulated time on top of the pause.
    // Without firmware the pause is the only time spent and can be compared exactly.
    EXPECT_GE(bench.clock.TickCount() - before, COrxCommUSB::kStartPauseMs);
    EXPECT_EQ(comm.GetTimeout(), 400u);
    EXPECT_EQ(comm.GetMaxReadSize(), 64u);
}

TEST(OrxCommUsbTest, BoardsAreMatchedByTheTableOrTheConfiguredIds)
{
    // Configured ids of 0 leave the match to the built-in table; other ids must equal the board's.
    // The last row shows that they replace the table and do not extend it: board 0x95 is refused
    // when 0x94 is configured.
    const struct {
        uint16_t boardVendor, boardProduct;
        uint16_t configuredVendor, configuredProduct;
        const char* firmware;  // the file the open must read; null: the open fails
        uint32_t code;
        uint16_t cpuRegister;
    } cases[] = {
        {kArmUsbVendorId, 0x93, 0, 0, "dovalt.bix", 0, 0x7F92},
        {kArmUsbVendorId, 0x94, 0, 0, "FX2i.bix", 0, 0xE600},
        {0x0547, 0x1002, 0x0547, 0x1002, "dovalt.bix", 0, 0x7F92},
        {0x1234, 0x0002, 0x1234, 0x0002, "FX2i.bix", 0, 0xE600},
        {kArmUsbVendorId, 0x96, 0, 0, nullptr, armcode::kUsbInvalidPidOrVid, 0},
        {kArmUsbVendorId, 0x95, kArmUsbVendorId, 0x94, nullptr, armcode::kUsbInvalidPidOrVid, 0},
    };
    for (const auto& c : cases) {
        simusb::sSimUsbArmConfig config = simusb::SimUsbArmConfigFor(c.boardVendor, c.boardProduct);
        // Boards with the 0x7F92 register are simulated from the 0x93 configuration, and their own
        // product id is put back afterwards. Board 0x1002 thus behaves like a 0x93 but reports
        // 0x1002.
        if (c.cpuRegister == 0x7F92) config = simusb::SimUsbArmConfigFor(c.boardVendor, 0x93);
        config.productId = c.boardProduct;
        cUsbArmBench bench(config);
        if (c.firmware != nullptr) bench.WriteFirmware(c.firmware, armtest::CountingImage(10));
        COrxCommUSB comm(bench.Options());
        comm.SetDeviceMatch(true, c.configuredVendor, c.configuredProduct);
        const std::string path;
        EXPECT_EQ(comm.OpenDevice(&path), c.firmware != nullptr) << c.boardProduct;
        EXPECT_EQ(comm.GetLastErrorCode(), c.code);
        if (c.firmware == nullptr) continue;
        // The first transfer must hold the CPU through the register of this board's type, as the
        // two types use different addresses.
        EXPECT_EQ(bench.TakeControls().front(), CpuReset(c.cpuRegister, 1));
        // The board's endpoints carry the link.
        uint32_t count = 0;
        // A round trip shows that the endpoints were chosen to suit the board too: the write has
        // to reach it and the answer has to come back.
        const uint8_t request[] = {4, 0, 'i', 1};
        EXPECT_TRUE(comm.Write(request, count));
        uint8_t length[2];
        EXPECT_TRUE(comm.Read(length, count));
    }
}

TEST(OrxCommUsbTest, OpenFailuresReleaseTheBoard)
{
    {
        platform::FakeClock clock;
        simusb::cSimUsbHost empty(clock);
        sOrxUsbOptions options;
        options.pClock = &clock;
        options.pHost = &empty;
        COrxCommUSB comm(options);
        // With nothing plugged in, the open reports that no devices were found; a board that is
        // present but cannot be opened, as below, gets the hardware error instead.
        EXPECT_FALSE(comm.OpenDevice(nullptr));
        EXPECT_EQ(comm.GetLastErrorCode(), armcode::kUsbNoDevicesFound);
    }
    cUsbArmBench bench;
    bench.host.FailNextOpen(platform::usb::UsbStatus::Access);
    COrxCommUSB comm(bench.Options());
    comm.SetDeviceMatch(false, 0, 0);
    EXPECT_FALSE(comm.OpenDevice(nullptr));
    EXPECT_EQ(comm.GetLastErrorCode(), armcode::kUsbHardwareError);
    EXPECT_FALSE(comm.IsOpen());
    // `Open` of the interface never touches the device.
    EXPECT_FALSE(comm.Open());
    EXPECT_TRUE(bench.TakeControls().empty());
}

TEST(OrxCommUsbTest, FirmwareIsReadOnlyFromTheFirmwareFolder)
{
    cUsbArmBench bench;
    // A ".hex" path is refused before any transfer.
    {
        // The file does exist in the firmware folder, so the refusal comes from its type and not
        // from a missing file, which has the separate code kUsbNoFirmwareFile.
        bench.WriteFirmware("FX2n.hex", ":00000001FF\n");
        COrxCommUSB comm(bench.Options());
        comm.SetDeviceMatch(true, 0, 0);
        const std::string path = "FX2n.hex";
        EXPECT_FALSE(comm.OpenDevice(&path));
        EXPECT_EQ(comm.GetLastErrorCode(), armcode::kUsbLoadingFirmware);
        EXPECT_TRUE(bench.TakeControls().empty());
    }
    // The table's file in the current folder is not used.
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path elsewhere = bench.firmwareFolder.parent_path() / "current";
    std::filesystem::create_directories(elsewhere);
    // Has the very name the table gives for this board, so a lookup relative to the current folder
    // would find it.
    std::ofstream(elsewhere / "FX2n.bix", std::ios::binary) << "firmware";
    std::filesystem::current_path(elsewhere);
    {
        COrxCommUSB comm(bench.Options());
        comm.SetDeviceMatch(true, 0, 0);
        const std::string empty;
        // EXPECT and not ASSERT: a fatal failure would leave the test before the current folder,
        // which the whole process shares, is restored.
        EXPECT_FALSE(comm.OpenDevice(&empty));
        EXPECT_EQ(comm.GetLastErrorCode(), armcode::kUsbNoFirmwareFile);
    }
    std::filesystem::current_path(previous);
}

// A configured path names a file of the firmware folder, given by its name, a
// path inside the folder, or a relative path from it; a path that leads outside
// it is refused before any transfer, with an error naming the configured path,
// even when a file of the same name waits in the folder.
TEST(OrxCommUsbTest, AFirmwarePathOutsideTheFirmwareFolderIsRefused)
{
    cUsbArmBench bench;
    // 64 bytes make exactly one piece, so an accepted load is three transfers.
    bench.WriteFirmware("custom.bix", armtest::CountingImage(64));
    std::filesystem::create_directories(bench.firmwareFolder / "boards");
    std::ofstream(bench.firmwareFolder / "boards" / "fx2.bix", std::ios::binary) << std::string(64, '\x11');
    const std::filesystem::path outside = bench.firmwareFolder.parent_path() / "elsewhere";
    std::filesystem::create_directories(outside);
    // Same name as the file in the firmware folder, so a transport that kept only the file name of
    // a refused path would find a file to load.
    std::ofstream(outside / "custom.bix", std::ios::binary) << std::string(64, '\x22');
    // The link lies inside the folder but leads out of it. Comparing path texts would accept
    // "linked\\custom.bix"; it is refused only if links are resolved first.
    std::filesystem::create_symlink(outside, bench.firmwareFolder / "linked");
    const std::string folder = platform::FromNativePath(bench.firmwareFolder);
    const std::string elsewhere = platform::FromNativePath(outside);
    const struct {
        std::string path;
        bool accepted;
    } cases[] = {
        {"custom.bix", true},
        {folder + "\\custom.bix", true},
        {"boards\\fx2.bix", true},
        {folder + "\\boards\\..\\custom.bix", true},
        {elsewhere + "\\custom.bix", false},
        {"..\\elsewhere\\custom.bix", false},
        {folder + "\\..\\elsewhere\\custom.bix", false},
        {"linked\\custom.bix", false},
        {elsewhere + "\\missing.bix", false},
    };
    // "missing.bix" must give the same refusal although no such file exists: where the path leads
    // is reported before whether a file is there.
    for (const auto& c : cases) {
        COrxCommUSB comm(bench.Options());
        comm.SetDeviceMatch(true, 0, 0);
        // The bench is shared by all cases, so transfers left from an earlier one are discarded
        // before counting.
        bench.TakeControls();
        testsupport::GlobalLogCapture log;
        EXPECT_EQ(comm.OpenDevice(&c.path), c.accepted) << c.path;
        // The message has to quote the path exactly as configured, not its resolved form, so that
        // the setting can be recognised in the log.
        const std::string refusal =
            "Error|Firmware file '" + c.path + "' is outside the firmware folder '" + folder + "'";
        if (c.accepted) {
            EXPECT_EQ(bench.TakeControls().size(), 3u) << c.path;  // hold, one piece, run
            EXPECT_THAT(log.Text(), testing::Not(testing::HasSubstr(refusal))) << c.path;
        } else {
            EXPECT_EQ(comm.GetLastErrorCode(), armcode::kUsbNoFirmwareFile) << c.path;
            EXPECT_TRUE(bench.TakeControls().empty()) << c.path;
            EXPECT_THAT(log.Text(), testing::HasSubstr(refusal)) << c.path;
        }
    }
}

TEST(OrxCommUsbTest, WithoutTheFirmwareFlagNoControlTransferButTheStartPause)
{
    cUsbArmBench bench(0x95, false);
    COrxCommUSB comm(bench.Options());
    comm.SetDeviceMatch(false, 0, 0);
    const uint32_t before = bench.clock.TickCount();
    ASSERT_TRUE(comm.OpenDevice(nullptr));
    EXPECT_TRUE(bench.TakeControls().empty());
    EXPECT_EQ(bench.clock.TickCount() - before, COrxCommUSB::kStartPauseMs);
}

// Starts each test with an open link and no firmware load. The transport is declared after the
// bench it works on, so it is destroyed while the simulated host and clock still exist.
class OrxCommUsbLinkTest : public testing::Test {
protected:
    OrxCommUsbLinkTest() : bench(0x95, false), comm(bench.Options())
    {
        comm.SetDeviceMatch(false, 0, 0);
        EXPECT_TRUE(comm.OpenDevice(nullptr));
    }

    cUsbArmBench bench;
    COrxCommUSB comm;
};

// Both USB transports read through their ring.
TEST(UsbTransportsTest, OneTransferServesAFramesLengthAndRestAndTooLongReadsAreRefused)
{
    for (eCommType type : {ORX_COMM_USB_CYPRESS, ORX_COMM_USB_JUNGO}) {
        cUsbArmBench bench(0x95, false);
        std::unique_ptr<COrxComm> comm = CreateOrxUsbComm(type, bench.Options());
        // Matching and opening a device are reached through a second interface of the same object.
        // `comm` keeps the ownership, so `device` is valid only as long as `comm` is.
        auto* device = dynamic_cast<IOrxUsbDevice*>(comm.get());
        device->SetDeviceMatch(false, 0, 0);
        ASSERT_TRUE(device->OpenDevice(nullptr)) << type;

        const std::vector<uint8_t> frame = armtest::CountingImage(32);
        bench.board->SendToHost(frame);
        // The 32 bytes arrive in a single transfer. The read of 2 leaves 30 in the ring, and the
        // second read is served from there, so the counter rises by 1 and not by 2.
        const uint32_t before = bench.board->BulkTransfers();
        uint8_t first[2];
        uint8_t rest[30];
        uint32_t count = 0;
        ASSERT_TRUE(comm->Read(first, count));
        EXPECT_EQ(count, 2u);
        ASSERT_TRUE(comm->Read(rest, count));
        EXPECT_EQ(count, 30u);
        EXPECT_EQ(bench.board->BulkTransfers() - before, 1u) << type;
        EXPECT_TRUE(std::equal(first, first + 2, frame.begin()));
        EXPECT_TRUE(std::equal(rest, rest + 30, frame.begin() + 2));

        // A read longer than the ring is refused with its own code and no transfer;
        // what the ring holds stays for the next read.
        bench.board->SendToHost(armtest::CountingImage(10));
        ASSERT_TRUE(comm->Read(first, count));
        // One byte more than the ring can ever hold, so waiting for more data could not satisfy
        // the read.
        std::vector<uint8_t> huge(cUsbReadRing::kCapacity + 1);
        const uint32_t transfers = bench.board->BulkTransfers();
        EXPECT_FALSE(comm->Read(huge, count));
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(comm->GetLastErrorCode(), armcode::kUsbReadRingFull) << type;
        EXPECT_EQ(bench.board->BulkTransfers(), transfers);
        uint8_t remainder[8];
        ASSERT_TRUE(comm->Read(remainder, count));
        // Of the 10 bytes, 2 were read before the refused call. The next read continues with the
        // third, whose value is 3, so the refusal neither dropped nor consumed anything.
        EXPECT_EQ(remainder[0], 3);
    }
}

TEST_F(OrxCommUsbLinkTest, ReadFailuresCarryTheirOwnCodes)
{
    // Nothing arrives: the read fails with the time-out code and no bytes.
    uint8_t buffer[8];
    // Starts at 99 so that the 0 checked below must have been written by the failing read.
    uint32_t count = 99;
    EXPECT_FALSE(comm.Read(buffer, count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(comm.GetLastErrorCode(), armcode::kUsbReceiveWaitTimeout);

    bench.board->SendToHost(armtest::CountingImage(8));
    ASSERT_TRUE(comm.Read(buffer, count));
    // A successful read clears the time-out code left by the one before it.
    EXPECT_EQ(comm.GetLastErrorCode(), 0u);

    // A read that gets part of its bytes delivers them and fails.
    bench.board->SendToHost(armtest::CountingImage(5));
    // Only 5 of the 8 bytes arrive. The call fails, yet the count is 5 and those bytes are handed
    // over, so a caller must look at the count even after a failure.
    EXPECT_FALSE(comm.Read(buffer, count));
    EXPECT_EQ(count, 5u);

    // A closed transport fails at once.
    comm.Close();
    EXPECT_FALSE(comm.Read(buffer, count));
    EXPECT_EQ(comm.GetLastErrorCode(), armcode::kUsbConnectionNotOpen);
    EXPECT_FALSE(comm.Write(buffer, count));
    EXPECT_EQ(comm.GetLastErrorCode(), armcode::kUsbConnectionNotOpen);
    // The time-out can be set only while this transport is open; the second USB transport accepts
    // it when closed too.
    EXPECT_FALSE(comm.SetTimeout(50));
}

TEST_F(OrxCommUsbLinkTest, WritesGoInPiecesAndAFailedOneIsASendTimeout)
{
    const std::vector<uint8_t> data(150, 0x20);
    uint32_t count = 0;
    const uint32_t before = bench.board->BulkTransfers();
    ASSERT_TRUE(comm.Write(data, count));
    EXPECT_EQ(count, 150u);
    EXPECT_EQ(bench.board->BulkTransfers() - before, 3u);  // 64 + 64 + 22

    bench.board->FailBulk(0x01, platform::usb::UsbStatus::Stall);
    EXPECT_FALSE(comm.Write(data, count));
    EXPECT_EQ(comm.GetLastErrorCode(), armcode::kUsbSendWaitTimeout);
    // A stalled write is reported but does not close the link, in contrast to a pulled plug that
    // stays out.
    EXPECT_TRUE(comm.IsOpen());
    // Only the older board resets its endpoint after a failure.
    EXPECT_TRUE(bench.board->ClearedHalts().empty());
}

TEST(OrxCommUsbTest, TheOlderBoardResetsItsWriteEndpointAfterAFailedTransfer)
{
    cUsbArmBench bench(0x93, false);
    COrxCommUSB comm(bench.Options());
    comm.SetDeviceMatch(false, 0, 0);
    ASSERT_TRUE(comm.OpenDevice(nullptr));
    uint8_t buffer[4];
    uint32_t count = 0;
    EXPECT_FALSE(comm.Read(buffer, count));
    // The older board writes through endpoint 0x02, where the newer one uses 0x01.
    bench.board->FailBulk(0x02, platform::usb::UsbStatus::Stall);
    EXPECT_FALSE(comm.Write(buffer, count));
    // Two failed calls, two resets, both of the write endpoint: the read that timed out resets
    // 0x02 as well, not the endpoint it read from.
    EXPECT_EQ(bench.board->ClearedHalts(), (std::vector<uint8_t>{0x02, 0x02}));
}

TEST(OrxCommUsbTest, APulledPlugIsReopenedWithItsFirmwareWhenItComesBack)
{
    cUsbArmBench bench;
    bench.WriteFirmware("FX2n.bix", armtest::CountingImage(100));
    COrxCommUSB comm(bench.Options());
    comm.SetDeviceMatch(true, 0, 0);
    const std::string path = "FX2n.bix";
    ASSERT_TRUE(comm.OpenDevice(&path));
    // Discards the transfers of the first load, so the count after the reopen covers the second
    // load alone.
    bench.TakeControls();

    testsupport::GlobalLogCapture log;
    ASSERT_TRUE(bench.host.Unplug(bench.board));
    // The board returns after 1000 ms of simulated time, which passes while the transport waits
    // inside the read below.
    bench.host.PlugAfter(bench.board, 1000);
    const uint32_t before = bench.clock.TickCount();
    uint8_t buffer[2];
    uint32_t count = 0;
    // The read fails even though the reopen succeeds: the answer it waited for is lost with the
    // old connection. The caller has to send its request again, as the write and read at the end
    // do.
    EXPECT_FALSE(comm.Read(buffer, count));
    EXPECT_EQ(comm.GetLastErrorCode(), armcode::kUsbDisconnected);
    EXPECT_TRUE(log.HasLine("Info|USB plug pulled"));
    EXPECT_TRUE(log.HasLine("Info|USB Reopen successful"));
    EXPECT_TRUE(comm.IsOpen());
    EXPECT_GE(bench.clock.TickCount() - before, 1000u);
    // The fresh board got its firmware again and carries the link.
    EXPECT_EQ(bench.TakeControls().size(), 4u);
    EXPECT_TRUE(bench.board->FirmwareRunning());
    const uint8_t request[] = {4, 0, 'i', 1};
    EXPECT_TRUE(comm.Write(request, count));
    EXPECT_TRUE(comm.Read(buffer, count));
}

TEST(OrxCommUsbTest, APlugThatStaysOutEndsTheReopenAfter45Tries)
{
    cUsbArmBench bench(0x95, false);
    COrxCommUSB comm(bench.Options());
    comm.SetDeviceMatch(false, 0, 0);
    ASSERT_TRUE(comm.OpenDevice(nullptr));
    testsupport::GlobalLogCapture log;
    bench.host.Unplug(bench.board);
    const uint32_t before = bench.clock.TickCount();
    uint32_t count = 0;
    const uint8_t data[4] = {4, 0, 'i', 1};
    EXPECT_FALSE(comm.Write(data, count));
    // A write reports its own time-out code when the plug is out, while the read above reports the
    // disconnection.
    EXPECT_EQ(comm.GetLastErrorCode(), armcode::kUsbSendWaitTimeout);
    EXPECT_FALSE(comm.IsOpen());
    // Every try costs one pause and nothing else, so the blocked time is exactly 45 pauses. The
    // write does not return before they have passed, and the transport is closed afterwards.
    EXPECT_EQ(bench.clock.TickCount() - before, 45u * COrxCommUSB::kReopenPauseMs);
    EXPECT_TRUE(log.HasLine("Error|Cannot reopen USB"));
}

}  // namespace
