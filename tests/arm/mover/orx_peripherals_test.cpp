// The current arm's peripherals and status texts against the simulated arm.
#include <gmock/gmock.h>

#include <numbers>

#include "arm/mover/remote_mouse_position.h"
#include "tests/arm/mover/orx_fixture.h"

namespace orxtest {
namespace {

using ::testing::ElementsAre;

class OrxPeripheralsTest : public OrxFixture {
protected:
    // The arm is connected before each test body, so requests, sounds and indicators from
    // connecting are already recorded when the body starts.
    void SetUp() override { ASSERT_EQ(Prepare(), 0u); }
    std::vector<uint32_t> HeadLightIndicators()
    {
        std::vector<uint32_t> ids;
        // Picks out the indicators for switching the light on (80400) and for the time it was lit
        // (80300), so others pushed meanwhile do not disturb the comparison.
        for (const sIndicator& indicator : monitoring.indicators)
            if (indicator.id == 80400 || indicator.id == 80300) ids.push_back(indicator.id);
        return ids;
    }
};

TEST_F(OrxPeripheralsTest, HeadLightByArmModel)
{
    const std::pair<int32_t, bool> models[] = {{ARM_MODEL_TRI_VANE, false},
                                               {ARM_MODEL_KX7, true},
                                               {ARM_MODEL_KX7SI, false},
                                               {ARM_MODEL_SPINDREL, true},
                                               {ARM_MODEL_KX7SEI, false}};
    for (const auto& [model, hasLight] : models) {
        SCOPED_TRACE(model);
        // The model is changed on a connected mover, which works because the light methods look at
        // it on each call.
        Mover().SetArmModel(model);
        const uint8_t off[1] = {0};
        // Variable 2 is written first because the check below expects a stored 0 for models
        // without a light, and a variable that was never written reads back as empty.
        ASSERT_TRUE(Mover().Motherboard().SetVariable(2, off));
        EXPECT_EQ(Mover().PowerOnOffHeadLight(true), hasLight ? 0u : ORX_ERROR_NOT_SUPPORTED_BY_ARM);
        EXPECT_EQ(arm.Variable(2), std::vector<uint8_t>{static_cast<uint8_t>(hasLight ? 1 : 0)});
        // The live record shows the new light state only after this call has refreshed it.
        ASSERT_TRUE(Mover().GetMoverData());
        EXPECT_EQ(+Mover().Live().ArmInfo.bHeadLight, hasLight ? 1 : 0);
        EXPECT_EQ(Mover().PowerOnOffHeadLight(false), hasLight ? 0u : ORX_ERROR_NOT_SUPPORTED_BY_ARM);
    }
}

TEST_F(OrxPeripheralsTest, HeadLightTime)
{
    ASSERT_EQ(Mover().PowerOnOffHeadLight(true), 0u);
    // Switching on a light that is already on succeeds but counts nothing, hence the single 80400
    // below.
    ASSERT_EQ(Mover().PowerOnOffHeadLight(true), 0u);
    EXPECT_THAT(HeadLightIndicators(), ElementsAre(80400u)) << "switched on once";
    clock.Advance(std::chrono::milliseconds(90000));
    ASSERT_EQ(Mover().PowerOnOffHeadLight(false), 0u);
    // The second switch-off adds no indicator either, so the last one recorded is still the lit
    // time.
    ASSERT_EQ(Mover().PowerOnOffHeadLight(false), 0u);
    EXPECT_THAT(HeadLightIndicators(), ElementsAre(80400u, 80300u));
    // The time is reported in seconds: 90,000 ms on the fake clock give 90.0.
    EXPECT_EQ(monitoring.indicators.back().value, 90.0);
}

TEST_F(OrxPeripheralsTest, BlueLedAndCamera)
{
    EXPECT_EQ(Mover().PowerOnOffBlueLED(true), 0u);
    EXPECT_EQ(arm.Variable(16), std::vector<uint8_t>{1});
    // The arm's camera is powered over USB only.
    EXPECT_EQ(Mover().PowerOnOffUSBCamera(true), ORX_ERROR_NOT_SUPPORTED_BY_ARM);
    // The refused call must not have touched the arm: variable 1 was never written.
    EXPECT_TRUE(arm.Variable(1).empty());
}

TEST_F(OrxPeripheralsTest, SoundVolume)
{
    // A percentage becomes a byte as percent * 255 / 100 with the fraction dropped: 20 gives 51,
    // and 50 gives 127.5 and so 127.
    const std::pair<uint32_t, uint8_t> volumes[] = {{0, 0}, {20, 51}, {50, 127}, {100, 255}};
    for (const auto& [percent, byte] : volumes) {
        // The same mover picks up each new volume without reconnecting.
        settings.m_Arm.dwPlaybackVolume = percent;
        EXPECT_EQ(Mover().SpeakerSound(KELT_PROBE_IDENTIFIED_SOUND, 0), 0u);
        EXPECT_EQ(arm.Played().back().index, KELT_PROBE_IDENTIFIED_SOUND);
        EXPECT_EQ(arm.Played().back().volume, byte) << percent;
    }
    EXPECT_EQ(Mover().SpeakerCustomSound(880, 30, 40, 0), 0u);
    const simarm::sSimPlayed custom = arm.Played().back();
    // Index 255 marks a custom sound. Its note is packed into 32 bits: the frequency in the low
    // 16, the 30 in the next 8 and the volume in the top 8, so here 0x661E0370.
    EXPECT_EQ(custom.index, 255);
    // 880 Hz, 30, then 40 % as 102.
    EXPECT_THAT(custom.customNotes, ElementsAre(880u | 30u << 16 | 102u << 24));
}

TEST_F(OrxPeripheralsTest, ResetDirectCommandAndTriggerCounter)
{
    // Counted beforehand because connecting may already have sent resets; only the difference
    // belongs to this call.
    const std::size_t resets = link.RequestsOf('r').size();
    EXPECT_TRUE(Mover().ResetArm());
    EXPECT_EQ(link.RequestsOf('r').size(), resets + 1);

    const uint8_t command[2] = {0x59, 0x07};
    std::array<uint8_t, 16> answer{};
    uint32_t length = 0;
    // The length tells how many of the 16 bytes in the buffer were filled, here 4, and the answer
    // begins with the command's own first byte.
    ASSERT_TRUE(Mover().DirectCommand(1, command, answer, &length));
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(answer[0], 0x59);

    // Only a probe of the external trigger may reset the trigger counter.
    EXPECT_EQ(Mover().ResetTriggerCounter(), ORX_ERROR_NOT_SUPPORTED_BY_ARM);
    std::span<std::byte> probeBytes(Mover().Probe().ProbeData.bytes);
    // Byte 108 of the probe data makes this an external trigger probe for the mover. The arm needs
    // the same 0x21 through ForceProbeManagement below, as the reset involves both sides.
    probe_bytes::Write<uint8_t>(probeBytes, 108, 0x21);
    // The arm manages the events of the external trigger probe (as a probe change sets up).
    ASSERT_TRUE(Mover().Motherboard().ForceProbeManagement(0, 0x21, 1, 0, 0, false, true));
    EXPECT_EQ(Mover().ResetTriggerCounter(), 0u);
    EXPECT_EQ(arm.ProbeManagement().flags, 3);

    // The mode flags are a 32-bit value at offset 184 of the same data, so the 5 written here
    // comes straight back.
    probe_bytes::Write<uint32_t>(probeBytes, 184, 0x5);
    EXPECT_EQ(Mover().GetProbeModeFlags(), 5u);
}

TEST_F(OrxPeripheralsTest, NoHapticOnAnArmWithoutIt)
{
    EXPECT_FALSE(Mover().SupportsHapticFeedback());
    // Without haptic hardware the call still reports success, so callers need not ask first; the
    // empty variable 13 shows that nothing was sent.
    EXPECT_EQ(Mover().HapticFeedback(250), 0u);
    EXPECT_TRUE(arm.Variable(13).empty());
}

class OrxHapticArmTest : public OrxFixture {
protected:
    // The setup function is static because it runs before the base class, and so the object, has
    // been constructed.
    OrxHapticArmTest() : OrxFixture(HapticArm()) {}
    static sArmSetup HapticArm()
    {
        sArmSetup setup;
        for (simarm::sSimBoard& board : setup.config.boards)
            if (board.type == simarm::SIM_BOARD_EVENT) board.subType = 4;  // 7 axis haptic
        return setup;
    }
};

TEST_F(OrxHapticArmTest, HapticFeedback)
{
    ASSERT_EQ(Prepare(), 0u);
    EXPECT_TRUE(Mover().SupportsHapticFeedback());
    // The value goes to variable 13 unchanged, as a single byte.
    EXPECT_EQ(Mover().HapticFeedback(250), 0u);
    EXPECT_EQ(arm.Variable(13), std::vector<uint8_t>{250});
}

// An arm of an older mother board, which plays no melodies.
class OrxNoMelodyTest : public OrxFixture {
protected:
    // This fixture has no SetUp that connects, because its test also checks a sound asked for
    // before the connection.
    OrxNoMelodyTest() : OrxFixture(OldMotherBoard()) {}
    static sArmSetup OldMotherBoard()
    {
        sArmSetup setup;
        setup.config.mother.hardwareVersion = 9;
        setup.config.mother.firmwareMajor = 16;
        setup.matchSecurityId = false;  // no security identifier on this board
        return setup;
    }
};

TEST_F(OrxNoMelodyTest, SoundsComeFromTheDefaultFile)
{
    EXPECT_NE(Mover().SpeakerSound(KELT_CONNECTED_SOUND, 0), 0u) << "nothing before the connection";
    EXPECT_TRUE(sounds.Played().empty());
    ASSERT_EQ(Prepare(), 0u);
    // Connecting plays a sound, which on this board comes from the computer's output instead of
    // the arm.
    ASSERT_FALSE(sounds.Played().empty());
    EXPECT_EQ(sounds.Played().front().filename(), "Default sound.wav");
    EXPECT_TRUE(arm.Melodies().empty());
    // A custom sound has no file to fall back on, so it fails even when connected.
    EXPECT_NE(Mover().SpeakerCustomSound(880, 30, 40, 0), 0u);
}

// Angles are in radians; x and y run from 0 to 65535 across the screen.
struct sMouseCase {
    double a2;
    double a4;
    double a5;
    int quadrant;
    int32_t x;
    int32_t y;
};

TEST(RemoteMousePositionTest, OneCasePerQuadrant)
{
    constexpr double kPi = std::numbers::pi;
    // The quadrant decides how U and V become x and y. In quadrant 1, V 0.2 gives x = 0.8 * 65535
    // = 52428 and U 0 gives y = 0. In quadrant 2, U 1 gives x = 65535 and V 0.6 gives y = 39321.
    // In quadrant 3, V 0.2 gives x = 13107, and in quadrant 4, U 1 gives x = 0.
    const sMouseCase cases[] = {
        {0.0, 0.0, 1.27, 1, 32767, 32767},           // U = V = 0.5
        {kPi / 2, 0.0, 1.27, 2, 32767, 32767},       //
        {kPi, 0.0, 1.27, 3, 32767, 32767},           //
        {-kPi / 2, 0.0, 1.27, 4, 32767, 32767},      //
        {0.0, -0.3, 1.6, 1, 52428, 0},               // U 0, V 0.2
        {kPi / 2, 0.1, 0.94, 2, 65535, 39321},       // U 1, V 0.6
        {kPi, kPi - 0.3, -1.27, 3, 13107, 32767},    // wrist below: V = a4 - (pi - 0.5) = 0.2, U 0.5
        {-kPi / 2, -kPi, -0.94, 4, 0, 32767},        // a4 + 2 pi gives V 0.5; U 1
        {kPi / 4, 0.0, 1.27, 1, 32767, 32767},       // pi/4 still quadrant 1
        {-3 * kPi / 4, 0.0, 1.27, 4, 32767, 32767},  // -3 pi/4 still quadrant 4
    };
    for (const sMouseCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a2 << ", " << c.a4 << ", " << c.a5);
        const sRemoteMousePosition position = RemoteMousePosition(c.a2, c.a4, c.a5);
        EXPECT_EQ(position.quadrant, c.quadrant);
        // A tolerance of 1 leaves room for rounding, as half of 65535 is 32767.5.
        EXPECT_NEAR(position.x, c.x, 1);
        EXPECT_NEAR(position.y, c.y, 1);
    }
}

TEST_F(OrxPeripheralsTest, RemoteMouseFollowsTheWrist)
{
    constexpr double kWristDegree = std::numbers::pi / 180.0;
    // Angles count from 0, so a2, a4 and a5 are the third, fifth and sixth entries. The other
    // joints are not zero, so reading a wrong one would move the pointer.
    arm.HoldPose(
        {10 * kWristDegree, 20 * kWristDegree, 0.0, 40 * kWristDegree, 0.0, 1.27, 70 * kWristDegree});
    sMachineState state{};
    ASSERT_TRUE(ReadSample(state));
    Mover().UpdateRemoteMousePosition();
    // The tolerance is wider than in the table test because this pose reaches the mover as encoder
    // counts, which only come in whole steps.
    EXPECT_NEAR(Mover().RemoteMouse().m_nX, 32767, 40);
    EXPECT_NEAR(Mover().RemoteMouse().m_nY, 32767, 40);
}

// The remote mouse reads the record's joint angles in radians: a2 = 0, a4 = 0 and
// a5 = 1.27 point at the middle of the screen.
TEST_F(OrxPeripheralsTest, RemoteMouseReadsRadians)
{
    sMachineState state{};
    ASSERT_TRUE(ReadSample(state));
    const double angles[7] = {0.3, 0.4, 0.0, 0.6, 0.0, 1.27, 0.9};
    // Overwrites the first 56 bytes of the solver output, seven doubles, in the live record. It
    // has to follow ReadSample, which would otherwise replace the angles again.
    std::memcpy(Mover().Live().Position.stCurrentPose.btSolverOutput1, angles, sizeof angles);
    Mover().UpdateRemoteMousePosition();
    EXPECT_NEAR(Mover().RemoteMouse().m_nX, 32767, 1);
    EXPECT_NEAR(Mover().RemoteMouse().m_nY, 32767, 1);
}

// The status text for the user: the first rule that applies wins.
TEST_F(OrxPeripheralsTest, StatusTextPrecedence)
{
    sMachineState state{};
    ASSERT_TRUE(ReadSample(state));  // the snapshot knows the arm is reset
    TestOrx& orx = Mover();
    // Collects all three outputs for one comparison and checks on every call that the query itself
    // succeeded.
    const auto status = [&] {
        bool show = false;
        std::string text;
        uint32_t code = 0;
        EXPECT_EQ(orx.GetStatusText(show, text, code), 0u);
        return std::tuple(show, text, code);
    };
    // Everything fine: a qualified probe, user specs, no profile.
    orx.Probe().qwProbeId = 4401;
    orx.Probe().bScannerPresent = true;
    orx.Probe().dwStatusFlags = 0x0D;
    orx.SetOverLimit(false, 2);
    EXPECT_EQ(status(), std::tuple(false, std::string(), 0u));
    // From here conditions are added from the weakest rule to the strongest, and earlier ones
    // mostly stay in place. A new text therefore shows that its rule beats those before it, so the
    // steps cannot be reordered freely.
    orx.SetProfile(1, "Warm");
    EXPECT_EQ(status(), std::tuple(true, std::string("T30093 profile Warm"), 0u));
    // Home state 1 is the one step up to the power message that also sets a code, 20142.
    orx.SetOverLimit(false, 1);
    EXPECT_EQ(status(), std::tuple(true, T(30077), 20142u));
    orx.SetSpecsMode(SPECS_MODE_BLOB_FILE);
    EXPECT_EQ(status(), std::tuple(true, T(30026), 0u));
    orx.SetSpecsMode(SPECS_MODE_FACTORY);
    EXPECT_EQ(status(), std::tuple(true, T(30025), 0u));
    orx.SetForcedProbeID(4401);
    EXPECT_EQ(status(), std::tuple(true, T(30024), 0u));
    orx.SetOverLimit(true, 1);
    EXPECT_EQ(status(), std::tuple(true, T(30024), 0u)) << "in the home position the limits tell nothing";
    orx.SetOverLimit(true, 2);
    EXPECT_EQ(status(), std::tuple(true, T(30027), 0u));
    // Starting from 0x0D, clearing 0x08 gives T60037, and clearing 0x04 as well gives T60036,
    // which wins over it.
    orx.Probe().dwStatusFlags = 0x05;
    EXPECT_EQ(status(), std::tuple(true, T(60037), 0u));
    orx.Probe().dwStatusFlags = 0x01;
    EXPECT_EQ(status(), std::tuple(true, T(60036), 0u));
    // This is the good value 0x0D with 0x20 added, so that one bit alone brings up T30099.
    orx.Probe().dwStatusFlags = 0x2D;
    EXPECT_EQ(status(), std::tuple(true, T(30099), 0u));
    orx.Probe().bScannerPresent = false;
    EXPECT_EQ(status(), std::tuple(true, T(30057), 0u));
    // With btByte set, the low value 0x12 is shown in decimal, as 18, while 0x99 below selects a
    // text of its own.
    orx.Probe().btByte = 1;
    orx.Probe().wWord = 0x12;
    EXPECT_EQ(status(), std::tuple(true, std::string("T30059 byte 18"), 0u));
    orx.Probe().wWord = 0x99;
    EXPECT_EQ(status(), std::tuple(true, T(30076), 0u));
    orx.Probe().qwProbeId = 0;
    EXPECT_EQ(status(), std::tuple(true, T(30023), 0u));
    orx.Power().bShown = true;
    orx.Power().strText = T(30030);
    EXPECT_EQ(status(), std::tuple(true, T(30030), 113u));
    // The change travels in two steps: GetStatus brings it from the arm to the mother board
    // object, and GetData carries it into the snapshot that GetStatusText reads.
    arm.SetEncodersReset(false);
    ASSERT_TRUE(orx.Motherboard().GetStatus());
    ASSERT_TRUE(orx.GetData(&state));  // the snapshot learns it
    EXPECT_EQ(status(), std::tuple(true, T(30042), 0u));
    EXPECT_EQ(+state.ArmInfo.dwDataStatus, 2u);

    // Without communication the query fails instead of giving a text, so it is called directly
    // here and not through the lambda, which expects success.
    orx.SetCommunicationOK(false);
    bool show = false;
    std::string text;
    uint32_t code = 0;
    EXPECT_EQ(orx.GetStatusText(show, text, code), ORX_ERROR_NOT_INITIALIZED);
}

}  // namespace
}  // namespace orxtest
