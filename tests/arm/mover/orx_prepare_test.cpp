// Connecting and preparing the current arm, and closing it down, against the
// simulated arm on loopback.
#include <gmock/gmock.h>

#include "tests/arm/mover/orx_fixture.h"
#include "tests/foundation/global_log_capture.h"

namespace orxtest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;

class OrxPrepareTest : public OrxFixture {};

TEST_F(OrxPrepareTest, ConnectsAWiredArm)
{
    // Set before Prepare, because the session calls and indicators checked at the end are recorded
    // while the arm is being prepared.
    monitoring.initialized = true;
    testsupport::GlobalLogCapture log;
    ASSERT_EQ(Prepare(), 0u);

    // The blue LED is switched off on a wired arm.
    EXPECT_EQ(arm.Variable(16), std::vector<uint8_t>{0});
    // Power-off events are asked for.
    EXPECT_EQ(arm.Variable(15), (std::vector<uint8_t>{1, 0}));
    // ElementsAre also fails on an extra sound, so this guarantees that Played() has an entry
    // before front() is read on the next line.
    EXPECT_THAT(PlayedSounds(arm), ElementsAre(KELT_CONNECTED_SOUND));
    EXPECT_EQ(arm.Played().front().volume, 127);  // playback volume 50 %

    // Three lines of exactly 76 characters.
    const std::string stars(76, '*');
    // The word with its two blanks takes 11 characters, so 32 + 11 + 33 = 76; the stars cannot be
    // split evenly and the extra one goes to the right.
    const std::string middle = std::string(32, '*') + " CONNECTED " + std::string(33, '*');
    EXPECT_EQ(middle.size(), 76u);
    const std::vector<std::string> lines = log.Lines();
    const auto at = std::find(lines.begin(), lines.end(), "Info|" + middle);
    ASSERT_NE(at, lines.end());
    // Both neighbours must exist before at - 1 and at + 1 are dereferenced below.
    ASSERT_TRUE(at != lines.begin() && at + 1 != lines.end());
    EXPECT_EQ(*(at - 1), "Info|" + stars);
    EXPECT_EQ(*(at + 1), "Info|" + stars);

    sMachineState state{};
    Mover().GetLiveData(&state);
    // EXPECT_EQ takes its arguments by reference. The unary plus hands it a copy of the value
    // instead of the field itself, which also works when the field belongs to a packed struct.
    EXPECT_EQ(+state.ArmInfo.dwDataStatus, 1u);
    EXPECT_EQ(StatusText(state), T(30128));
    EXPECT_TRUE(Mover().IsConnected());
    EXPECT_EQ(Mover().GetSpecsMode(), SPECS_MODE_USER);
    EXPECT_EQ(+state.ArmInfo.nArmModel, ARM_MODEL_KX7);
    EXPECT_EQ(+state.ArmInfo.dwSerialNumber, 70123u);
    EXPECT_EQ(+state.ArmInfo.dwEncoderBoardCount, 7u);
    EXPECT_EQ(+state.ArmInfo.nMoverType, MOVER_ORX_TCP);
    EXPECT_EQ(+state.ArmInfo.dwComponentIdCount, 7u);
    EXPECT_EQ(+state.ArmInfo.qwComponentIds[0], 0xE000000000000001ull);
    EXPECT_EQ(+state.PrivArmInfo.qwArmSecurityId, arm.Config().mother.securityId);
    EXPECT_EQ(+state.PrivArmInfo.dwAssemblyCount, 3u);

    // Order and further calls do not matter here, unlike in the close-down test, which compares
    // the exact sequence.
    EXPECT_THAT(monitoring.calls,
                IsSupersetOf({"SelectArm", "SelectEnvironment", "StartSession", "ImportArmMemoryBlocks"}));
    // The arm indicators are the arm's variables 10 to 12.
    EXPECT_THAT(monitoring.IndicatorIds(), IsSupersetOf({10400u, 10900u, 30100u, 10100u, 10200u, 10300u}));
}

TEST_F(OrxPrepareTest, AFailedOpenLeavesItsReasonAsStatus)
{
    // With the server stopped before Prepare there is nothing to connect to, so the open itself
    // fails.
    link.server.Stop();
    EXPECT_NE(Prepare(), 0u);
    sMachineState state{};
    Mover().GetLiveData(&state);
    EXPECT_EQ(+state.ArmInfo.dwDataStatus, 0u);
    // The hexadecimal code after the bracket is left open; only the translated text and the form
    // of the message are fixed.
    EXPECT_THAT(StatusText(state), ::testing::StartsWith(T(10164) + " (0x"));
    EXPECT_FALSE(Mover().IsConnected());
    std::string reason;
    // The live data and GetLastErrorText must report the same reason, so a caller may use either
    // one.
    EXPECT_EQ(Mover().GetLastErrorText(reason), StatusText(state));
}

TEST_F(OrxPrepareTest, CloseDownSwitchesTheLedsOffAndEndsTheSession)
{
    monitoring.initialized = true;
    ASSERT_EQ(Prepare(), 0u);
    // Drops what Prepare recorded, so that the exact call list below holds the calls of
    // CloseDownArm alone.
    monitoring.calls.clear();
    monitoring.indicators.clear();
    testsupport::GlobalLogCapture log;
    EXPECT_TRUE(Mover().CloseDownArm());
    EXPECT_EQ(arm.Leds(), (std::array<uint8_t, 3>{0, 0, 0}));
    // The last usage and arm indicators, then the flush, the last block (with the
    // queue evaluated), the end of the session.
    EXPECT_THAT(monitoring.IndicatorIds(), IsSupersetOf({10900u, 10100u, 10200u, 10300u}));
    // The order matters: the samples are flushed before the last block is exported, and both
    // happen before the session is stopped and the arm unselected.
    EXPECT_THAT(monitoring.calls, ElementsAre("FlushIndicatorSamplesToDB", "ExportToArmMemoryBlock(flush)",
                                              "StopSession", "UnselectArm"));
    EXPECT_EQ(arm.ValidBlock(MEMORY_BLOCK_SMART_2), monitoring.emptyBlock);
    EXPECT_FALSE(Mover().IsConnected());
    EXPECT_FALSE(Mover().Motherboard().IsConnected());
    // This line is as wide as the connect banner: 31 + 14 + 31 = 76.
    EXPECT_THAT(log.Text(), HasSubstr(std::string(31, '*') + " DISCONNECTED " + std::string(31, '*')));
}

struct sSecurityCase {
    const char* name;
    uint8_t motherBoardHardware;  // above 9: the arm has a security identifier
    // When true, the specs carry the simulated arm's own identifier and specsId plays no part.
    bool specsOfThisArm;
    uint64_t specsId;  // when not this arm's
    bool unreadableId;
    // What Prepare returns; 0 means that the arm was prepared.
    ResultCode expected;
};

class OrxSecurityTest : public OrxFixture, public ::testing::WithParamInterface<sSecurityCase> {
protected:
    // The arm's setup has to be known before the base fixture is built, so the case is turned into
    // a setup in the initializer list. ArmSetup is static because no object exists yet at that
    // point, and GetParam can be called there for the same reason.
    OrxSecurityTest() : OrxFixture(ArmSetup(GetParam())) {}
    static sArmSetup ArmSetup(const sSecurityCase& c)
    {
        sArmSetup setup;
        setup.config.mother.hardwareVersion = c.motherBoardHardware;
        setup.matchSecurityId = c.specsOfThisArm;
        setup.identity.securityID = c.specsId;
        return setup;
    }
};

TEST_P(OrxSecurityTest, SpecsMustBelongToTheArm)
{
    const sSecurityCase& c = GetParam();
    // The third variable request reads the arm's security identifier (after the
    // blue LED and the power-off events).
    if (c.unreadableId)
        arm.AddFault({.kind = simarm::eSimFault::ReturnCode, .letter = 'v', .returnCode = 4, .skip = 2});
    EXPECT_EQ(Prepare(), c.expected);
    sMachineState state{};
    Mover().GetLiveData(&state);
    // The refusal is shown as two texts on separate lines, not as an error code.
    if (c.expected == kOrxSpecsOfAnotherArm) {
        EXPECT_EQ(StatusText(state), T(60032) + "\r\n" + T(60033));
    }
    if (c.expected == kOrxSecurityIdUnreadable) {
        EXPECT_THAT(StatusText(state), HasSubstr("GetArmSecurityID -> 0x"));
    }
    // Any refusal leaves the data status at 0. UnreadableId, for example, has matching specs and
    // still ends with 0, because the match could not be established.
    EXPECT_EQ(+state.ArmInfo.dwDataStatus, c.expected == 0 ? 1u : 0u);
}

// Hardware 10 has an identifier, so specs with identifier 0 are refused like those with 0x1111.
// Hardware 9 has none, so there 0 is the accepted value and 0x1111 is refused as belonging to
// another arm.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrxSecurityTest,
    ::testing::Values(sSecurityCase{"SameId", 10, true, 0, false, 0},
                      sSecurityCase{"OtherId", 10, false, 0x1111, false, kOrxSpecsOfAnotherArm},
                      sSecurityCase{"NoIdInSpecs", 10, false, 0, false, kOrxSpecsOfAnotherArm},
                      sSecurityCase{"UnreadableId", 10, true, 0, true, kOrxSecurityIdUnreadable},
                      sSecurityCase{"WithoutSupportSpecsZero", 9, false, 0, false, 0},
                      sSecurityCase{"WithoutSupportSpecsNotZero", 9, false, 0x1111, false,
                                    kOrxSpecsOfAnotherArm}),
    [](const auto& param) { return std::string(param.param.name); });

class OrxNoUserSpecsTest : public OrxFixture {
protected:
    OrxNoUserSpecsTest() : OrxFixture(ArmSetup()) {}
    static sArmSetup ArmSetup()
    {
        sArmSetup setup;
        setup.userSpecs = false;
        return setup;
    }
};

TEST_F(OrxNoUserSpecsTest, RunsOnFactorySpecsAfterAWarning)
{
    // Missing user specs are no error: Prepare still returns 0, and only the specs mode and the
    // message tell the difference.
    ASSERT_EQ(Prepare(), 0u);
    EXPECT_EQ(Mover().GetSpecsMode(), SPECS_MODE_FACTORY);
    // Guards the front() calls below, which are undefined on an empty container.
    ASSERT_FALSE(messageBox.shown.empty());
    EXPECT_EQ(messageBox.shown.front().text, T(30001));
    EXPECT_EQ(messageBox.shown.front().flags, 0x10030u);
}

// An arm whose memory index does not list the monitoring blocks yet.
class OrxMonitoringMemoryTest : public OrxFixture {
protected:
    OrxMonitoringMemoryTest() : OrxFixture(ArmSetup()) {}
    static sArmSetup ArmSetup()
    {
        sArmSetup setup;
        setup.config.smartBlocksInIndex = false;
        return setup;
    }
};

TEST_F(OrxMonitoringMemoryTest, BlocksAreSetUpWithTheEmptyBlock)
{
    ASSERT_EQ(Prepare(), 0u);
    // The flag reports that the monitoring blocks are usable; here Prepare has to create them
    // first, as the index did not list them.
    EXPECT_TRUE(flags.bMemoryReady);
    EXPECT_EQ(arm.ValidBlock(MEMORY_BLOCK_SMART_1), monitoring.emptyBlock);
    EXPECT_EQ(arm.ValidBlock(MEMORY_BLOCK_SMART_2), monitoring.emptyBlock);
}

TEST_F(OrxMonitoringMemoryTest, MemoryIsNotReadyWhenTheWritesFail)
{
    // Larger than the room the index keeps for a monitoring block.
    monitoring.emptyBlock.assign(9000, 0x2D);
    // A failed write of the monitoring blocks does not fail the preparation. The arm stays usable,
    // and bMemoryReady is the only sign checked here.
    ASSERT_EQ(Prepare(), 0u);
    EXPECT_FALSE(flags.bMemoryReady);
}

TEST_F(OrxMonitoringMemoryTest, AbsentMonitoringWritesNothing)
{
    sOrxOptions options;
    // The new mover gets the clock, mutexes and ports of the fixture's link, so that it reaches
    // the same simulated arm as the one it replaces.
    options.motherboard.pClock = &link.clock;
    options.motherboard.pNamedMutexes = &link.mutexes;
    options.motherboard.tcpPorts = link.ports;
    options.pFlags = &flags;
    context.pSMART = nullptr;  // no self-monitoring in the context either
    // Built only after the context and the options are complete. The assignment destroys the
    // fixture's previous mover, and options must not be used after the move.
    mover = std::make_unique<TestOrx>(context, std::move(options));
    ASSERT_EQ(Prepare(), 0u);
    EXPECT_FALSE(flags.bMemoryReady);
    // ValidBlock returns an optional; an empty one means that the arm holds no such block, which
    // differs from a block holding the empty content.
    EXPECT_FALSE(arm.ValidBlock(MEMORY_BLOCK_SMART_1).has_value());
}

}  // namespace
}  // namespace orxtest
