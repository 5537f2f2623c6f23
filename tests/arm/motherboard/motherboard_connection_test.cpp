// The link to a simulated arm on loopback TCP: opening it wired and over the Wi-Fi
// bridge, the whole initialisation, the arm-access mutex, reset, events streamed
// from the moving arm, and the bridge following the probe management.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <numbers>
#include <string>
#include <vector>

#include "arm/arm_result_codes.h"
#include "arm/motherboard/motherboard.h"
#include "arm/transport/orx_comm_tcp.h"
#include "platform/win32_error.h"
#include "tests/arm/support/arm_fixtures.h"

namespace {

using armtest::cLoopbackArm;
using armtest::kArmAccessMutex;
using armtest::sLoopbackOptions;
using simarm::eSimRole;
using Bytes = std::vector<uint8_t>;

// Turns a conversation into one string of message letters, so that a test can compare kinds and
// order of requests at a glance. The letter is byte 2, after the two length bytes; a frame shorter
// than that must not be passed in.
std::string Letters(const std::vector<Bytes>& frames)
{
    std::string letters;
    for (const Bytes& frame : frames) letters += static_cast<char>(frame[2]);
    return letters;
}

// Picks the text commands meant for the Wi-Fi bridge itself out of all that the server recorded,
// in the order they came. Frames of the arm protocol are left out.
std::vector<std::string> BridgeTexts(simarm::cSimArmServer& server)
{
    std::vector<std::string> texts;
    for (const auto& frame : server.Frames())
        if (frame.bridgeText) texts.emplace_back(frame.bytes.begin(), frame.bytes.end());
    return texts;
}

// With login set, the simulated bridge gets a user and a password of its own, which the link must
// then send. Otherwise both keep their defaults. The feature pack is given to the link, which
// decides by it whether to log in at all.
sLoopbackOptions WiFiArm(std::vector<eSimRole> roles, bool login, eFeaturePack pack = FEATURE_PACK_FP3)
{
    sLoopbackOptions options;
    options.roles = std::move(roles);
    options.featurePack = pack;
    if (login) {
        options.config.bridgeUser = "simuser";
        options.config.bridgePassword = "simpass";
    }
    return options;
}

// Besides the order of the requests, this holds the state on both sides of a link's life: the
// mutex has one holder while it is open, and Close undoes everything that opening and initialising
// built up.
TEST(ArmLinkTest, WholeInitialisationOverWiredTcp)
{
    cLoopbackArm fixture;
    ASSERT_TRUE(fixture.OpenWired());
    COrxMotherboard& board = fixture.Board();
    EXPECT_TRUE(board.IsConnected());
    EXPECT_EQ(board.GetConnectionType(), ORX_COMM_WIRED_TCP);
    EXPECT_EQ(board.GetComm()->GetTimeout(), 600u);
    EXPECT_EQ(fixture.mutexes.Holders(kArmAccessMutex), 1);

    // Initialisation, then the user registers of the seven ZT encoders, the status
    // and the memory-block index (its header, then its 224 bytes in four datagrams).
    // The last acknowledgement has no answer; the answer to one more request shows
    // that the arm has it.
    ASSERT_TRUE(board.GetStatus());
    // In the letters, "t" asks for a memory read and each "X" acknowledges one datagram: "tX" for
    // the index header, "tXXXX" for its 224 bytes. The last "s" is the status request just made.
    const auto frames = fixture.server.ProtocolFrames();
    EXPECT_EQ(Letters(frames), "icdddddddstXtXXXXs");
    EXPECT_EQ(frames[0], (Bytes{4, 0, 'i', 1}));
    EXPECT_EQ(frames[1], (Bytes{4, 0, 'c', 0}));

    EXPECT_EQ(board.GetBoardCount(), 12u);
    EXPECT_EQ(board.GetNumberOfBoards(BOARD_ENCODER), 7u);
    EXPECT_EQ(board.GetEncoderBoardData(0)->encoder.dwUserRegister, 0xA5000001u);
    EXPECT_EQ(board.GetSMARTBoardData(0)->byAddress, 0x1A);
    EXPECT_EQ(board.GetMotherBoardData()->mother.wBatteryLevel, 800);
    // On the scale from 704 to 818, 800 gives 96 / 114, cut to 84.
    EXPECT_EQ(board.GetBatteryPercentage(), 84);
    EXPECT_TRUE(board.IsMemoryBlocksIndexOK());
    EXPECT_EQ(board.GetMemoryBlockIndex(MEMORY_BLOCK_SMART_2), 4);
    EXPECT_TRUE(board.AreAllEncodersReset());
    board.LogArmStatus();

    // Close drops the transport, the board table and the memory index together, as they describe
    // an arm that may be another one at the next open. It also gives the mutex back, or no other
    // board could open the arm.
    board.Close();
    EXPECT_FALSE(board.IsConnected());
    EXPECT_EQ(board.GetBoardCount(), 0u);
    EXPECT_FALSE(board.IsMemoryBlocksIndexOK());
    EXPECT_EQ(fixture.mutexes.Holders(kArmAccessMutex), 0);
    EXPECT_EQ(board.GetComm(), nullptr);
}

TEST(ArmLinkTest, FirmwareWithoutTheVersionOneInitGetsVersionZero)
{
    sLoopbackOptions options;
    // The arm turns down the version 1 request, and the link must go on with version 0 rather than
    // give up.
    options.config.rejectInitVersion1 = true;
    cLoopbackArm fixture(options);
    ASSERT_TRUE(fixture.OpenWired());
    EXPECT_EQ(fixture.RequestsOf('i'), (std::vector<Bytes>{{4, 0, 'i', 1}, {4, 0, 'i', 0}}));
}

TEST(ArmLinkTest, OneProgramAtATimeHoldsTheArm)
{
    cLoopbackArm fixture;
    ASSERT_TRUE(fixture.OpenWired());
    COrxMotherboard& first = fixture.Board();

    // Opening a board that is already open is refused and leaves the running link alone.
    EXPECT_FALSE(first.OpenWiredTCP("127.0.0.1"));
    EXPECT_EQ(first.GetLastErrorCode(), armcode::kAlreadyConnected);
    EXPECT_TRUE(first.IsConnected());

    // The second board uses the fixture's mutexes too. Its refused open must leave it with no
    // transport and no hold on the mutex, and must not disturb the first board, which still gets
    // its status.
    auto second = fixture.NewBoard();
    EXPECT_FALSE(second->OpenWiredTCP("127.0.0.1"));
    EXPECT_EQ(second->GetLastErrorCode(), armcode::kAlreadyConnected);
    EXPECT_FALSE(second->HoldsArmAccessMutex());
    EXPECT_EQ(second->GetComm(), nullptr);
    EXPECT_TRUE(first.GetStatus());
    EXPECT_EQ(fixture.mutexes.Holders(kArmAccessMutex), 1);

    first.Close();
    EXPECT_TRUE(second->OpenWiredTCP("127.0.0.1"));
    EXPECT_TRUE(second->Initialize());
}

// Each way an open can fail has its own code, and after each network failure the mutex must be
// free again. A holder left behind would lock the arm for every later open.
TEST(ArmLinkTest, FailedOpenLeavesNoTransportAndReleasesTheArm)
{
    sLoopbackOptions options;
    options.roles = {};  // nothing answers
    cLoopbackArm fixture(options);
    COrxMotherboard& board = fixture.Board();
    EXPECT_FALSE(board.OpenWiredTCP("127.0.0.1"));
    EXPECT_EQ(board.GetLastErrorCode(), armcode::kTcpCannotConnect);
    EXPECT_EQ(board.GetComm(), nullptr);
    EXPECT_FALSE(board.HoldsArmAccessMutex());
    EXPECT_EQ(fixture.mutexes.Holders(kArmAccessMutex), 0);

    EXPECT_FALSE(board.OpenWiredTCP("no such host.invalid"));
    EXPECT_EQ(board.GetLastErrorCode(), armcode::kTcpInvalidIpAddress);
    // A host name of 260 characters is refused as an argument; it is not shortened and tried.
    EXPECT_FALSE(board.OpenWiredTCP(std::string(260, 'h')));
    EXPECT_EQ(board.GetLastErrorCode(), armcode::kBadArgument);
    EXPECT_EQ(fixture.mutexes.Holders(kArmAccessMutex), 0);

    // A failure to create the mutex ends the open, and the system's own error code is passed on as
    // it is.
    fixture.mutexes.FailNext(platform::kErrorAccessDenied);
    EXPECT_FALSE(board.OpenWiredTCP("127.0.0.1"));
    EXPECT_EQ(board.GetLastErrorCode(), platform::kErrorAccessDenied);
    EXPECT_EQ(fixture.mutexes.Names().back(), kArmAccessMutex);
}

TEST(ArmLinkTest, WiFiBridgeLoginOnPort23)
{
    cLoopbackArm fixture(WiFiArm({eSimRole::WifiBridge}, true));
    ASSERT_TRUE(fixture.OpenWiFi());
    COrxMotherboard& board = fixture.Board();
    EXPECT_TRUE(board.IsConnected());
    EXPECT_EQ(board.GetConnectionType(), ORX_COMM_WIFI_TCP);
    auto* tcp = dynamic_cast<COrxCommTCP*>(board.GetComm());
    ASSERT_NE(tcp, nullptr);
    EXPECT_EQ(tcp->GetPortChoice(), ORX_PORT_23);
    EXPECT_EQ(tcp->GetTimeout(), 800u);
    // The login comes first, then "pass" switches the bridge to pass-through. Only after that do
    // bytes reach the arm, so the first protocol requests, "ic", must follow it.
    EXPECT_EQ(BridgeTexts(fixture.server), (std::vector<std::string>{"auth simuser simpass\r", "pass\r"}));
    EXPECT_EQ(Letters(fixture.server.ProtocolFrames()).substr(0, 2), "ic");
}

TEST(ArmLinkTest, WiFiLoginRefusedEndsTheOpen)
{
    cLoopbackArm fixture(WiFiArm({eSimRole::WifiBridge}, true));
    // The link takes the login from this key source when it opens, so the wrong password has to be
    // in place before the call. The socket does connect, hence "cannot communicate" and not
    // "cannot connect", and the mutex is released.
    fixture.keys.keys[std::string(kKeyArmWiFiBridgePassword)] = "wrong";
    EXPECT_FALSE(fixture.Board().OpenWiFiTCP("127.0.0.1", nullptr, nullptr));
    EXPECT_EQ(fixture.Board().GetLastErrorCode(), armcode::kTcpCannotCommunicate);
    EXPECT_EQ(fixture.mutexes.Holders(kArmAccessMutex), 0);
}

TEST(ArmLinkTest, WiFiPortChoices)
{
    struct {
        const char* name;
        sLoopbackOptions options;
        eOrxPortChoice choice;
        // How many text commands the bridge should get. It is 0 in the three cases: the direct
        // ports and the plus feature pack do without a login.
        std::size_t bridgeTexts;
    } cases[] = {
        {"plus feature pack needs no login", WiFiArm({eSimRole::WifiBridge}, false, FEATURE_PACK_FP3_PLUS),
         ORX_PORT_23, 0},
        {"port 4000 first", WiFiArm({eSimRole::WifiBridge, eSimRole::WifiDirect}, true), ORX_PORT_4000, 0},
        {"port 8023 before 23",
         [] {
             auto o = WiFiArm({eSimRole::WifiBridge, eSimRole::WifiDirect}, true);
             o.directOn8023 = true;
             return o;
         }(),
         ORX_PORT_8023, 0},
    };
    // Where the arm offers both ways in, the direct port must win over the bridge on port 23, as
    // the port choice shows.
    for (auto& c : cases) {
        cLoopbackArm fixture(c.options);
        ASSERT_TRUE(fixture.OpenWiFi()) << c.name;
        auto* tcp = dynamic_cast<COrxCommTCP*>(fixture.Board().GetComm());
        ASSERT_NE(tcp, nullptr);
        EXPECT_EQ(tcp->GetPortChoice(), c.choice) << c.name;
        EXPECT_EQ(BridgeTexts(fixture.server).size(), c.bridgeTexts) << c.name;
    }
}

TEST(ArmLinkTest, BridgeInputSizeFollowsTheProbeManagement)
{
    cLoopbackArm fixture(WiFiArm({eSimRole::WifiBridge}, true));
    ASSERT_TRUE(fixture.OpenWiFi());
    COrxMotherboard& board = fixture.Board();
    // Forgets the login of the opening, so that the texts compared below are those of the
    // reconfiguration alone.
    fixture.server.ClearFrames();
    // 7 ZT encoders, one event board, one probe board, trigger counter on:
    // 1 x (9 + 42 + 1 + 1) + 6.
    ASSERT_TRUE(board.ForceProbeManagement(0, 0x21, 1, 0, 1, false, true));
    EXPECT_EQ(fixture.server.BridgeInputSize(), 59);
    // The order matters: leave pass-through, log in again, set the size, apply it, and go back to
    // pass-through last. Without the final "pass" the bridge would take the next arm request for a
    // command.
    EXPECT_EQ(BridgeTexts(fixture.server),
              (std::vector<std::string>{"~~~ds", "auth simuser simpass\r", "input-size 59\r",
                                        "apply-cfg serial\r", "pass\r"}));
    // Without the trigger counter an event is four bytes shorter, 49 + 6 = 55, and the bridge must
    // be told again.
    ASSERT_TRUE(board.ForceProbeManagement(0, 0x20, 1, 0, 0, false, true));
    EXPECT_EQ(fixture.server.BridgeInputSize(), 55);
    // Back in pass-through: requests go on.
    EXPECT_TRUE(board.GetStatus());
    EXPECT_TRUE(board.IsConnected());
}

TEST(ArmLinkTest, PlusFeaturePackBridgeKeepsItsInputSize)
{
    cLoopbackArm fixture(WiFiArm({eSimRole::WifiBridge}, false, FEATURE_PACK_FP3_PLUS));
    ASSERT_TRUE(fixture.OpenWiFi());
    ASSERT_TRUE(fixture.Board().ForceProbeManagement(0, 0x20, 1, 0, 0, false, true));
    // No command at all may go out here, and the size 0 means that the server was given none.
    EXPECT_TRUE(BridgeTexts(fixture.server).empty());
    EXPECT_EQ(fixture.server.BridgeInputSize(), 0);
}

TEST(ArmLinkTest, ProbeManagementOnPort8023ReopensTheSocket)
{
    auto options = WiFiArm({eSimRole::WifiDirect}, false);
    options.directOn8023 = true;
    cLoopbackArm fixture(options);
    ASSERT_TRUE(fixture.OpenWiFi());
    const uint16_t port = fixture.server.Port(eSimRole::WifiDirect);
    // Counted before the change, so that exactly one new connection can be shown. On this port the
    // socket is reopened where the port 23 bridge gets text commands.
    const uint32_t before = fixture.server.Connections(port);
    ASSERT_TRUE(fixture.Board().ForceProbeManagement(0, 0x20, 1, 0, 0, false, true));
    // The arm answers on the new connection (so it has accepted it).
    EXPECT_TRUE(fixture.Board().GetStatus());
    EXPECT_EQ(fixture.server.Connections(port), before + 1);
}

// Reset(false) looks at the encoders first: when all are reset it does nothing, otherwise it
// leaves the matter to the dialog and returns by its answer. Reset(true) sends the request to the
// arm and asks nobody.
TEST(ArmLinkTest, ResetAsksTheDialogOnlyWhenAnEncoderIsNotReset)
{
    int dialogs = 0;
    // The dialog reads this variable by reference, so the test can change the user's answer
    // between two resets.
    int answer = kDialogOk;
    sLoopbackOptions options;
    options.resetDialog = [&](COrxMotherboard& board, int32_t armType) {
        ++dialogs;
        EXPECT_EQ(armType, 7);
        EXPECT_TRUE(board.GetStatus());  // the dialog's own requests re-enter the lock
        return answer;
    };
    cLoopbackArm fixture(options);
    ASSERT_TRUE(fixture.OpenWired());
    COrxMotherboard& board = fixture.Board();

    ASSERT_TRUE(board.Reset(false, 7));
    EXPECT_TRUE(fixture.RequestsOf('r').empty());
    EXPECT_EQ(dialogs, 0);

    // Only the arm changes here; the board's table still says that all encoders are reset. That
    // the dialog comes up shows that Reset reads a new status before it decides.
    fixture.arm.SetEncodersReset(false);
    ASSERT_TRUE(board.Reset(false, 7));
    EXPECT_EQ(dialogs, 1);
    answer = kDialogCancel;
    EXPECT_FALSE(board.Reset(false, 7));
    EXPECT_EQ(board.GetLastErrorCode(), armcode::kAbortedByUser);

    // The reset request resets the encoders without a dialog.
    ASSERT_TRUE(board.Reset(true, 7));
    EXPECT_EQ(fixture.RequestsOf('r'), (std::vector<Bytes>{{4, 0, 'r', 0}}));
    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(board.AreAllEncodersReset());
}

// With nobody to ask, a needed reset must not pass for done: it ends as if the user had cancelled.
TEST(ArmLinkTest, ResetWithoutADialogFails)
{
    cLoopbackArm fixture;
    ASSERT_TRUE(fixture.OpenWired());
    fixture.arm.SetEncodersReset(false);
    EXPECT_FALSE(fixture.Board().Reset(false, 7));
    EXPECT_EQ(fixture.Board().GetLastErrorCode(), armcode::kAbortedByUser);
}

TEST(ArmLinkTest, DeadSocketErrorMeansNotConnected)
{
    platform::FakeClock clock;
    simarm::cSimArm sim(simarm::DefaultSimArmConfig(), clock);
    armtest::cScriptedLink link(&sim);
    ASSERT_TRUE(link.Open());
    ASSERT_TRUE(link.Board().Initialize());
    EXPECT_TRUE(link.Board().IsConnected());
    // A request is sent once and tried again twice, so three writes must fail for the error to
    // reach the caller. The transport still calls itself open afterwards, and IsConnected has to
    // go by the error as well.
    link.Comm().FailWrites(3, platform::kWsaeNotSock);
    EXPECT_FALSE(link.Board().GetStatus());
    EXPECT_TRUE(link.Comm().IsOpen());
    EXPECT_FALSE(link.Board().IsConnected());
}

// The mover asks IsConnected every cycle: it must answer while another thread holds
// the command lock for a long memory transfer (or the arm reset dialog).
TEST(ArmLinkTest, IsConnectedAnswersWhileATransferHoldsTheCommandLock)
{
    platform::FakeClock clock;
    simarm::cSimArm sim(simarm::DefaultSimArmConfig(), clock);
    armtest::cScriptedLink link(&sim);
    ASSERT_TRUE(link.Open());
    ASSERT_TRUE(link.Board().Initialize());
    // The future is declared outside the callback on purpose. One made by std::async waits in its
    // destructor, so inside the callback a blocked IsConnected would hang the test for good: the
    // transfer could not go on to free the lock.
    std::future<bool> asked;
    bool answered = false;
    std::vector<uint8_t> data(100);
    ASSERT_TRUE(link.Board().ReadMemory(2, 0, data, [&](uint32_t step, uint32_t) {
        // Asks once, at the first step. The wait ends after five seconds, so a blocked call shows
        // up as a failed check.
        if (step != 0) return;
        // Asked from another thread while this one holds the lock for the transfer.
        asked = std::async(std::launch::async, [&] { return link.Board().IsConnected(); });
        answered = asked.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    }));
    EXPECT_TRUE(answered);
    EXPECT_TRUE(asked.get());
}

// Events from the moving arm: every decoded reading is the arm's joint angle at the
// reading's time stamp; buttons, probe change and power-off come through.
TEST(ArmLinkTest, StreamsAndDecodesEventsOfTheMovingArm)
{
    sLoopbackOptions options;
    options.config.eventRate = 500;
    cLoopbackArm fixture(options);
    ASSERT_TRUE(fixture.OpenWired());
    COrxMotherboard& board = fixture.Board();
    ASSERT_TRUE(board.ForceProbeManagement(0, 0x21, 1, 0, 1, false, true));
    // What the arm gathered while the link was being set up.
    do {
        // One answer is limited in size, so a single GetEvents may leave events in the arm. The
        // loop goes on until its buffer is empty, or old events would spoil the counts below.
        ASSERT_TRUE(board.GetEvents());
        ASSERT_TRUE(board.ClearEventsQueue(false));
    } while (fixture.arm.BufferedEvents() > 0);

    // At 500 events a second, 200 ms and 100 ms give 100 + 50 = 150 events. The button is pressed
    // between them, so the last 50 carry it.
    fixture.clock.Advance(std::chrono::milliseconds(200));
    fixture.arm.SetButtons(0x01);
    fixture.clock.Advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(board.GetEvents());
    // An event takes 53 bytes here: 77 x 53 + 6 = 4087 still fits, 78 would need 4140. The second
    // call fetches the other 73 and adds them to the queue.
    EXPECT_EQ(board.GetNumberOfQueuedEvents(false), 77u);  // a 4096-byte answer holds 77 of these events
    ASSERT_TRUE(board.GetEvents());
    EXPECT_EQ(board.GetNumberOfQueuedEvents(false), 150u);

    uint32_t decoded = 0;
    uint32_t lastTrigger = 0;
    bool newPosition = false, powerOff = false;
    while (board.GetNumberOfQueuedEvents(false) > 0) {
        ASSERT_TRUE(board.DequeueEvents(newPosition, powerOff));
        ASSERT_TRUE(newPosition);
        const sEventHeader header = board.GetLastPositionEventHeader();
        // A rising counter shows that no event comes twice or out of order, also across the border
        // between the two answers; the count of 150 shows that none is lost.
        EXPECT_GT(header.dwTriggerCounter, lastTrigger);
        lastTrigger = header.dwTriggerCounter;
        for (uint32_t axis = 0; axis < 7; ++axis) {
            const sEncoderReading& reading = board.GetEncoderBoardData(axis)->encoder.readings[0];
            EXPECT_EQ(reading.dwTime, header.Timestamp());
            const double expected = fixture.arm.Motion().Angle(axis, reading.dwTime);
            // A full turn is 2^29 steps, so a raw angle of 2^27 is a quarter turn. One step is
            // about 1.2e-8 rad, well inside the tolerance of 1e-6.
            const double decodedAngle = reading.dwRawAngle * 2 * std::numbers::pi / (1u << 29);
            EXPECT_NEAR(decodedAngle, expected, 1e-6) << axis;
        }
        ++decoded;
    }
    EXPECT_EQ(decoded, 150u);
    EXPECT_EQ(board.GetEventBoardData(0)->other.byEventBoardData, 0x01);

    // Neither event holds a position. One DequeueEvents call goes through both, so it reports no
    // new position, sets the power-off flag and has already stored the new probe ID.
    fixture.arm.ChangeProbe(12, 0xABCDEF);
    fixture.arm.PowerOff();
    ASSERT_TRUE(board.GetEvents());
    ASSERT_EQ(board.GetNumberOfQueuedEvents(false), 2u);
    ASSERT_TRUE(board.DequeueEvents(newPosition, powerOff));
    EXPECT_FALSE(newPosition);
    EXPECT_TRUE(powerOff);
    EXPECT_EQ(board.GetProbeID(), 0xABCDEFu);
    EXPECT_TRUE(board.IsPowerOffReceived());
}

TEST(ArmLinkTest, MemoryBlocksMelodiesAndVariablesOverTcp)
{
    cLoopbackArm fixture;
    ASSERT_TRUE(fixture.OpenWired());
    COrxMotherboard& board = fixture.Board();
    Bytes specs(5000);
    // Neighbouring bytes differ, and the pattern repeats only every 256 bytes, so a lost or
    // swapped piece of the transfer shows in the comparison.
    for (std::size_t i = 0; i < specs.size(); ++i) specs[i] = static_cast<uint8_t>(i * 13 + 5);
    ASSERT_TRUE(board.WriteMemoryBlock(specs, MEMORY_BLOCK_USER_SPECS));
    Bytes read;
    ASSERT_TRUE(board.ReadMemoryBlock(MEMORY_BLOCK_USER_SPECS, read));
    EXPECT_EQ(read, specs);
    // The vector still holds the 5000 bytes of the first block: reading must replace its contents,
    // not add to them.
    ASSERT_TRUE(board.ReadMemoryBlock(MEMORY_BLOCK_BACKUP_SPECS, read));
    EXPECT_EQ(read, simarm::FixedTestBlock(MEMORY_BLOCK_BACKUP_SPECS));

    const uint8_t light = 1;
    ASSERT_TRUE(board.SetVariable(2, std::span(&light, 1)));
    EXPECT_EQ(fixture.arm.Variable(2), Bytes{1});
    const uint32_t notes[2] = {0x01020304, 0x05060708};
    ASSERT_TRUE(board.PlayCustomMelody(2, notes, 100, true));
    ASSERT_EQ(fixture.arm.Played().size(), 1u);
    // The notes must arrive as the same 32-bit values; their four bytes all differ, so a wrong
    // byte order would show.
    EXPECT_EQ(fixture.arm.Played()[0].customNotes, (std::vector<uint32_t>{0x01020304, 0x05060708}));
}

}  // namespace
