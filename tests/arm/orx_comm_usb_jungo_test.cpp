// The second USB transport against a simulated arm board: the device list under
// arrivals and departures, Intel HEX download with and without the second-stage
// loader, the open flag, reads, writes and the driver layer's texts.
#include <gtest/gtest.h>

#include <algorithm>

#include "arm/arm_result_codes.h"
#include "arm/transport/usb/orx_comm_usb_jungo.h"
#include "arm/transport/usb/usb_driver_status.h"
#include "tests/arm/support/hex_records.h"
#include "tests/arm/support/usb_bench.h"
#include "tests/foundation/global_log_capture.h"

namespace {

using armtest::CpuReset;
using armtest::cUsbArmBench;
using armtest::HexData;
using armtest::HexEnd;
using armtest::Load;
using simusb::sSimControlTransfer;

// Copies the half-open range from `from` to `from + size`. The caller must keep the range inside
// `bytes`, since nothing is clamped: for 130 bytes the last piece is asked for as (128, 2), not
// (128, 64).
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, std::size_t from, std::size_t size)
{
    return {bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + size)};
}

// Opens with `firmware` (a file of the bench's firmware folder, none: no firmware).
bool OpenWith(COrxCommUSBJungo& comm, const char* firmware)
{
    // The firmware flag and the path pointer are kept in step: with a file both are set, without
    // one the flag is false and the pointer null. The zero ids leave the match to the transport's
    // built-in entry.
    comm.SetDeviceMatch(firmware != nullptr, 0, 0);
    const std::string path = firmware != nullptr ? firmware : "";
    return comm.OpenDevice(firmware != nullptr ? &path : nullptr);
}

TEST(OrxCommUsbJungoTest, ASegmentGoesInPiecesOf64WithTheCpuHeld)
{
    cUsbArmBench bench;
    // 130 bytes split into 64 + 64 + 2, so the load addresses are 0x1000, 0x1040 and 0x1080. The
    // last piece keeps its 2 bytes and is not padded, unlike a .bix image in the first USB
    // transport.
    const std::vector<uint8_t> code = armtest::CountingImage(130);
    bench.WriteFirmware("FX2n.hex", HexData(0x1000, code) + HexEnd());
    COrxCommUSBJungo comm(bench.Options());
    ASSERT_TRUE(OpenWith(comm, "FX2n.hex"));
    // The order matters as much as the content: the first transfer holds the CPU, the loads
    // follow, and only the last transfer lets it run, so it never executes half-written code.
    const std::vector<sSimControlTransfer> expected = {
        CpuReset(0xE600, 1), Load(0xA0, 0x1000, Slice(code, 0, 64)), Load(0xA0, 0x1040, Slice(code, 64, 64)),
        Load(0xA0, 0x1080, Slice(code, 128, 2)), CpuReset(0xE600, 0)};
    EXPECT_EQ(bench.TakeControls(), expected);
    EXPECT_TRUE(bench.board->FirmwareRunning());
    EXPECT_TRUE(comm.IsOpen());
    EXPECT_EQ(bench.board->EndpointCount(0), 2u);  // setting 1 selected
    EXPECT_EQ(comm.GetTimeout(), 400u);
}

TEST(OrxCommUsbJungoTest, CodeAbove0x2000GoesThroughTheLoaderFirst)
{
    const std::vector<uint8_t> loader = armtest::CountingImage(100);
    simusb::sSimUsbArmConfig config = simusb::SimUsbArmConfigFor(kArmUsbVendorId, 0x95);
    // The simulated board is given the same loader bytes that the file below holds.
    config.loaderImage = loader;
    cUsbArmBench bench(config);
    bench.WriteFirmware(kLoaderFileFx2, HexData(0, loader) + HexEnd());
    const std::vector<uint8_t> high = armtest::CountingImage(70);
    const std::vector<uint8_t> low(10, 0xF0);
    // 0x2000 is the first address that needs the loader, so the 70 bytes there take the long way,
    // while the 10 bytes at 0 are loaded directly.
    bench.WriteFirmware("FX2n.hex", HexData(0x2000, high) + HexData(0, low) + HexEnd());
    COrxCommUSBJungo comm(bench.Options());
    ASSERT_TRUE(OpenWith(comm, "FX2n.hex"));
    // Two rounds of hold and run. The loader goes in first as 64 + 36 bytes with request 0xA0 and
    // is started, because it must be running to serve request 0xA3, which carries the high code as
    // 64 + 6 bytes. The CPU is then held again for the low code, which goes to address 0 where the
    // loader was, and released into the firmware.
    const std::vector<sSimControlTransfer> expected = {CpuReset(0xE600, 1),
                                                       Load(0xA0, 0, Slice(loader, 0, 64)),
                                                       Load(0xA0, 64, Slice(loader, 64, 36)),
                                                       CpuReset(0xE600, 0),
                                                       Load(0xA3, 0x2000, Slice(high, 0, 64)),
                                                       Load(0xA3, 0x2040, Slice(high, 64, 6)),
                                                       CpuReset(0xE600, 1),
                                                       Load(0xA0, 0, low),
                                                       CpuReset(0xE600, 0)};
    EXPECT_EQ(bench.TakeControls(), expected);
    // The transfer list shows only what was sent; this shows that the high code also arrived in
    // the board's memory.
    EXPECT_EQ(bench.board->Ram(0x2000, 70), high);
    EXPECT_TRUE(bench.board->FirmwareRunning());
}

TEST(OrxCommUsbJungoTest, FirmwareThatFailsAChecksIsRefusedBeforeAnythingIsSent)
{
    // Valid data precedes the fault in most of the files, so a transport that sent records while
    // still parsing would leave transfers behind and fail the test.
    const std::string good = HexData(0x0100, armtest::CountingImage(20));
    const struct {
        const char* name;
        std::string text;  // empty: no such file
        std::string logged;
    } cases[] = {
        {"FX2n.bix", good + HexEnd(), "Error|With Jungo driver, only hex files are supported"},
        {"FX2n", good + HexEnd(), "Error|Invalid file name"},
        {"missing.hex", "", ""},
        // A file outside the firmware folder, named by its path.
        {"../outside.hex", good + HexEnd(),
         "Error|Firmware file '../outside.hex' is outside the firmware folder '"},
        {"noend.hex", good, "Error|Error loading file: no end record"},
        {"checksum.hex", good + armtest::HexLine(0, 0x200, {1, 2}, false, 3) + HexEnd(),
         "Error|Error loading file: bad checksum in line 3"},
        {"overflow.hex", good + armtest::HexLine(0, 0xFFFF, {1, 2}) + HexEnd(),
         "Error|Error loading file: address out of range"},
        // Code above the on-chip memory without the loader's file.
        {"high.hex", HexData(0x2000, {1, 2, 3}) + good + HexEnd(), "Error|Error loading file: cannot open '"},
    };
    // Each case gets its own bench, so files and transfers of one case cannot influence the next.
    for (const auto& c : cases) {
        cUsbArmBench bench;
        if (!c.text.empty()) bench.WriteFirmware(c.name, c.text);
        COrxCommUSBJungo comm(bench.Options());
        testsupport::GlobalLogCapture log;
        EXPECT_FALSE(OpenWith(comm, c.name)) << c.name;
        EXPECT_FALSE(comm.IsOpen()) << c.name;
        // All these refusals share one result code; only the log line tells the causes apart.
        EXPECT_EQ(comm.GetLastErrorCode(), armcode::kUsbLoadingFirmware) << c.name;
        EXPECT_TRUE(bench.TakeControls().empty()) << c.name;
        const auto lines = log.Lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            // Compared by prefix because some of the expected texts stop at an opening quote,
            // where a path that depends on the bench's folder follows.
            return line.starts_with(c.logged);
        })) << c.name;
        // The watch was given up: a later open works.
        bench.WriteFirmware("ok.hex", good + HexEnd());
        EXPECT_TRUE(OpenWith(comm, "ok.hex")) << c.name;
    }
}

TEST(OrxCommUsbJungoTest, TheTransportIsOpenOnlyWhenTheInterfaceWasSelected)
{
    platform::FakeClock clock;
    simusb::cSimUsbHost host(clock);
    // A device of the arm's ids without the bulk setting.
    host.Plug(std::make_shared<simusb::cSimUsbDevice>(kArmUsbVendorId, 0x95));
    sOrxUsbOptions options;
    options.pClock = &clock;
    options.pHost = &host;
    COrxCommUSBJungo comm(options);
    testsupport::GlobalLogCapture log;
    // The device matches by its ids, so the open gets as far as selecting the interface and fails
    // there. The driver's status is kept as the last error instead of being replaced by an arm
    // code.
    EXPECT_FALSE(OpenWith(comm, nullptr));
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_EQ(comm.GetLastErrorCode(), usbdriver::kNotFound);
    EXPECT_TRUE(
        log.HasLine("Error|DeviceDiagMenu: WDU_SetInterface() failed: error 0x20000019 (Not found)\n"));
}

TEST(OrxCommUsbJungoTest, WithoutAnArmTheOpenFailsAfterOneSecond)
{
    cUsbArmBench bench(0x95, false);
    // The bench starts with its board plugged in, so it has to be pulled before the open for the
    // wait to run out.
    bench.host.Unplug(bench.board);
    // Devices of other ids are not taken.
    bench.host.Plug(
        std::make_shared<simusb::cSimUsbArm>(simusb::SimUsbArmConfigFor(kArmUsbVendorId, 0x94), bench.arm));
    COrxCommUSBJungo comm(bench.Options());
    const uint32_t before = bench.clock.TickCount();
    EXPECT_FALSE(OpenWith(comm, nullptr));
    // The clock is simulated, so the wait can be compared exactly and costs no real time.
    EXPECT_EQ(bench.clock.TickCount() - before, kAttachWaitMs);
    EXPECT_EQ(comm.GetLastErrorCode(), usbdriver::kTimeout);
    EXPECT_EQ(comm.GetErrorText(comm.GetLastErrorCode()), "Time-out expired");
    // The device with product id 0x94 is passed over by its ids alone, without being opened.
    EXPECT_EQ(bench.host.Opens(), 0u);
}

TEST(OrxCommUsbJungoTest, ConfiguredIdsAreMatchedExactly)
{
    simusb::sSimUsbArmConfig config = simusb::SimUsbArmConfigFor(0x1234, 0x77);
    // Lets the open succeed without a firmware file, so the test depends on the ids only.
    config.needsFirmware = false;
    cUsbArmBench bench(config);
    COrxCommUSBJungo comm(bench.Options());
    comm.SetDeviceMatch(false, 0x1234, 0x77);
    EXPECT_EQ(comm.MatchEntry().productText, "Halvik FX2n (Factory)");
    ASSERT_TRUE(comm.OpenDevice(nullptr));
    // Zero ids bring back the built-in entry. The entry changes at once, even though the transport
    // is still open on the board matched before.
    comm.SetDeviceMatch(false, 0, 0);
    EXPECT_EQ(comm.MatchEntry().productText, "Halvik FX2n");
    EXPECT_EQ(comm.MatchEntry().vendorId, kArmUsbVendorId);
}

// Starts each test with an open transport on a board that needs no firmware. `bench` is declared
// before `comm` so that it is built first and destroyed last: the transport's options point to the
// bench's clock and host.
class OrxCommUsbJungoLinkTest : public testing::Test {
protected:
    OrxCommUsbJungoLinkTest() : bench(0x95, false), comm(bench.Options())
    {
        // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
        // used in a constructor.
        EXPECT_TRUE(OpenWith(comm, nullptr));
    }

    cUsbArmBench bench;
    COrxCommUSBJungo comm;
};

TEST_F(OrxCommUsbJungoLinkTest, AFailedReadKeepsTheDriverStatusAndFlushDrainsTheBoard)
{
    uint8_t buffer[30];
    uint32_t count = 0;
    EXPECT_FALSE(comm.Read(buffer, count));
    EXPECT_EQ(comm.GetLastErrorCode(), usbdriver::kTimeout);
    // 100 bytes are more than one transfer of 64 can take, so Flush has to keep reading until the
    // board has nothing left.
    bench.board->SendToHost(armtest::CountingImage(100));
    comm.Flush();
    EXPECT_EQ(bench.board->PendingInBytes(), 0u);
}

TEST_F(OrxCommUsbJungoLinkTest, APulledBoardLeavesTheTransportOpenWithoutABoard)
{
    uint32_t count = 0;
    const uint8_t request[] = {4, 0, 'i', 1};
    ASSERT_TRUE(comm.Write(request, count));
    EXPECT_EQ(comm.GetDeviceState(), ORX_DEVICE_PRESENT);
    bench.host.Unplug(bench.board);
    // The loss shows in the device state without a transfer having failed first, while IsOpen
    // keeps reporting true until Close. Callers that need to know whether a board is there must
    // ask for the device state.
    EXPECT_EQ(comm.GetDeviceState(), ORX_DEVICE_GONE);
    EXPECT_TRUE(comm.IsOpen());
    EXPECT_FALSE(comm.Write(request, count));
    EXPECT_EQ(comm.GetLastErrorCode(), usbdriver::kDeviceNotFound);
    uint8_t buffer[4];
    EXPECT_FALSE(comm.Read(buffer, count));
    EXPECT_EQ(comm.GetLastErrorCode(), usbdriver::kDeviceNotFound);
    EXPECT_FALSE(comm.Reset());
    // No reopen by this transport: a board plugged in again is not taken.
    bench.host.Plug(bench.board);
    EXPECT_EQ(comm.GetDeviceState(), ORX_DEVICE_GONE);
    EXPECT_TRUE(comm.Close());
    EXPECT_FALSE(comm.IsOpen());
    // The gone state belongs to the open connection: closing clears it, and the transport reports
    // the same state as a fresh one.
    EXPECT_EQ(comm.GetDeviceState(), ORX_DEVICE_PRESENT);
}

TEST(OrxCommUsbJungoTest, ErrorTextsAreValuesOfTheirOwn)
{
    cUsbArmBench bench;
    COrxCommUSBJungo comm(bench.Options());
    const std::string stall = comm.GetErrorText(usbdriver::kStall);
    const std::string gone = comm.GetErrorText(usbdriver::kDeviceNotFound);
    EXPECT_EQ(stall, "Endpoint stalled");
    EXPECT_EQ(gone, "Device not found");
    EXPECT_EQ(comm.GetErrorText(0), "No error");
    // One lookup serves both number ranges, the driver's statuses and the arm codes. A value in
    // neither, such as 0x20000099, is reported with its number in hex, so the cause is not lost.
    EXPECT_EQ(comm.GetErrorText(armcode::kUsbLoadingFirmware), "Loading usb firmware file");
    EXPECT_EQ(comm.GetErrorText(0x20000099), "Unrecognized status 0x20000099");
    // A closed transport still accepts its time-out.
    EXPECT_TRUE(comm.SetTimeout(50));
    EXPECT_EQ(comm.GetTimeout(), 50u);
}

}  // namespace
