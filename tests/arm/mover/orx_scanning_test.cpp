// The current arm's side of the scanner loop against the simulated arm: the
// probe management that switches triggering, the arm's frames and buttons, the
// scanner's part in the status text, the cycle rate and the sensor status.
#include <gmock/gmock.h>

#include "scanners/scanner_factory.h"
#include "scanners/settings/scanning_settings.h"
#include "sim/scanner/scripted_scanner.h"
#include "tests/arm/mover/orx_fixture.h"

namespace orxtest {
namespace {

// A scripted scanner that records the switches of its sensor.
class SwitchingScanner : public cScriptedScanner {
public:
    // Keeps a reference to the test's list, so the recorded switches outlive a scanner that the
    // mover makes for one call and then drops.
    SwitchingScanner(const sScannerServices& services, std::vector<uint32_t>& switches)
        : cScriptedScanner(services), m_switches(switches)
    {
    }
    // Records the value and reports success without calling the base class, so the list shows
    // exactly what the mover sent.
    ResultCode SensorOnOff(uint32_t on) override
    {
        m_switches.push_back(on);
        return 0;
    }

private:
    std::vector<uint32_t>& m_switches;
};

// Joins the simulated arm to a scripted scanner, without a real sensor. Tests attach the scanner
// to the mover, feed it frames through Offer, and then read from the mover how its rate, sample
// period or status text responds.
class OrxScanningTest : public OrxFixture {
protected:
    void SetUp() override
    {
        // Set before Prepare, so the mover has the scanning settings from the start.
        context.pScanningSettings = &scanningSettings;
        ASSERT_EQ(Prepare(), 0u);
        ASSERT_EQ(scanningSettings.ReadMoverScanner(MOVER_ORX_TCP, 12), 0u);
    }
    // A scripted scanner attached to the mover, its camera running.
    cScriptedScanner& AttachScanner()
    {
        auto made = std::make_unique<cScriptedScanner>(
            sScannerServices{.clock = link.clock, .settings = scanningSettings, .serviceLevel = level});
        // Taken before the pointer is moved. The mover then owns the scanner, and the reference
        // stays valid only as long as it keeps it.
        cScriptedScanner& scanner = *made;
        EXPECT_EQ(scanner.Init(), 0u);
        scanner.StartMode(SCANNER_MODE_PREVIEW);
        Mover().SetScanner(std::move(made));
        return scanner;
    }
    // Queues the given number of frames, with trigger numbers from 1 in each call, and has the
    // scanner take them in. They stay waiting there until FlushScannerFrames is called.
    void Offer(cScriptedScanner& scanner, int count)
    {
        std::vector<sScriptedFrame> frames;
        for (int i = 0; i < count; ++i)
            frames.push_back({.lTriggerNumber = i + 1, .points = {}, .fExposureTime = 1});
        scanner.AddScannerFrames(std::move(frames));
        ASSERT_EQ(scanner.GetScannerStripes(false), 0u);
    }

    cScanningSettings scanningSettings;
    cLoggingLevel level;
};

TEST_F(OrxScanningTest, TriggeringFollowsTheScannerProbe)
{
    // The probe's own bytes drive triggering: 107 holds the setting, 108 the kind, 109 the number
    // of readings, and 110 with 111 the 16-bit delay. The arm must report these four values back
    // once triggering is enabled.
    std::span<std::byte> probe(Mover().Probe().ProbeData.bytes);
    probe_bytes::Write<uint8_t>(probe, 107, 0x12);
    probe_bytes::Write<uint8_t>(probe, 108, 4);
    probe_bytes::Write<uint8_t>(probe, 109, 2);
    probe_bytes::Write<uint16_t>(probe, 110, 300);
    ASSERT_EQ(Mover().Scanning_EnableTriggering(), 0u);
    simarm::sSimProbeManagement managed = arm.ProbeManagement();
    EXPECT_EQ(managed.setting, 0x12);
    EXPECT_EQ(managed.kind, 4);
    EXPECT_EQ(managed.readings, 2);
    EXPECT_EQ(managed.delay, 300);
    uint8_t counts = 0;
    ASSERT_EQ(Mover().Scanning_MoverProvidesTriggerCounter(counts), 0u);
    // The flags depend on whether this mover provides a trigger counter, so the expectation
    // follows the mover's own answer: 3 if it does, otherwise 0.
    EXPECT_EQ(managed.flags, counts != 0 ? 3 : 0);

    ASSERT_EQ(Mover().Scanning_DisableTriggering(), 0u);
    // Disabling sends fixed values and not the probe's: kind 33, one reading, and zero for the
    // rest.
    managed = arm.ProbeManagement();
    EXPECT_EQ(managed.setting, 0);
    EXPECT_EQ(managed.kind, 33);
    EXPECT_EQ(managed.readings, 1);
    EXPECT_EQ(managed.delay, 0);
    EXPECT_EQ(managed.flags, 0);
    EXPECT_EQ(Mover().Scanning_FlushMoverEvents(), 0u);
}

TEST_F(OrxScanningTest, FramesAndButtonsOfTheArm)
{
    sMoverFrame frame;
    // No sample has been read yet, so there is no frame to feed.
    EXPECT_EQ(Mover().Scanning_FeedMoverFrame(0, frame), ORX_ERROR_NOT_FOUND);
    // 0x0A is binary 1010. Counted from the lowest bit, buttons 1 to 4 are off, on, off, on, which
    // gives the 0, 1, 0, 1 expected below.
    arm.SetButtons(0x0A);
    sMachineState state{};
    ASSERT_TRUE(ReadSample(state));
    ASSERT_EQ(Mover().Scanning_FeedMoverFrame(0, frame), 0u);
    EXPECT_EQ(frame.MoverInputType, MOVER_INPUT_ARM);
    EXPECT_EQ(frame.ArmInfoWord, 7u);
    EXPECT_EQ(frame.PositionWord, 1u);
    // The frame must carry the same raw sample block as the state just read, byte for byte.
    EXPECT_EQ(std::memcmp(frame.ArmPosition, state.Position.btArmSample, kArmPositionBlockSize), 0);
    // Starts with values that aren't button states, so an entry left unwritten would show.
    uint8_t b[4] = {9, 9, 9, 9};
    ASSERT_EQ(Mover().Scanning_GetButtonStates(b[0], b[1], b[2], b[3]), 0u);
    EXPECT_THAT(b, ::testing::ElementsAre(0, 1, 0, 1));
}

TEST_F(OrxScanningTest, ScannerFramesRaiseTheCycleRate)
{
    cScriptedScanner& scanner = AttachScanner();
    Offer(scanner, 2);
    // Two waiting frames don't raise the rate yet. They aren't flushed, so the next one makes
    // three, and that does.
    EXPECT_FALSE(Mover().BoostFrequency());
    Offer(scanner, 1);
    EXPECT_TRUE(Mover().BoostFrequency());
}

// A scanner that streams faster than the arm's events sets the period at which the
// main loop reads the arm, so that its stripes never wait for the next paced cycle.
TEST_F(OrxScanningTest, AScannerFasterThanTheArmSetsTheSamplePeriod)
{
    using namespace std::chrono_literals;
    arm.QueuePositionSets(30);  // a set every millisecond
    sMachineState state{};
    // Thirty sets one millisecond apart let the mover measure the arm's period as 1000
    // microseconds, the value the scanner is compared with below.
    for (int set = 0; set < 30; ++set) ASSERT_TRUE(Mover().GetData(&state));
    ASSERT_EQ(Mover().GetSamplePeriod(), 1000us);
    cScriptedScanner& scanner = AttachScanner();
    // Each frame arrives one period after the one before and is flushed at once, so the frames
    // don't pile up and only their spacing counts.
    const auto stream = [&](std::chrono::microseconds period, int frames) {
        for (int frame = 0; frame < frames; ++frame) {
            clock.Advance(period);
            Offer(scanner, 1);
            ASSERT_EQ(scanner.FlushScannerFrames(), 0u);
        }
    };
    stream(400us, 30);
    EXPECT_EQ(Mover().GetSamplePeriod(), 400us);
    // The shorter of the two periods wins: 400 microseconds beat the arm's 1000, while 3000 don't.
    stream(3ms, 60);
    EXPECT_EQ(Mover().GetSamplePeriod(), 1000us) << "a slower scanner leaves the arm's period";
    stream(400us, 60);
    // The last measured period is 400 microseconds again, yet after a pause just longer than
    // kStreamGap it no longer counts.
    clock.Advance(cFramePeriod::kStreamGap + 1ms);
    EXPECT_EQ(Mover().GetSamplePeriod(), 1000us) << "a scanner that stopped leaves the arm's period";
}

TEST_F(OrxScanningTest, IdleOrFailedScannerTellsTheStatusText)
{
    sMachineState state{};
    ASSERT_TRUE(ReadSample(state));
    TestOrx& orx = Mover();
    // A known probe with its scanner present and no encoder over its limit, so the arm has no
    // trouble of its own to show in the text.
    orx.Probe().qwProbeId = 7301;
    orx.Probe().bScannerPresent = true;
    orx.Probe().dwStatusFlags = 0x0D;
    orx.SetOverLimit(false, 1);
    cScriptedScanner& scanner = AttachScanner();
    // Asks the mover afresh on each call, so a change of scanner mode shows in the next text.
    const auto status = [&] {
        bool show = false;
        std::string text;
        uint32_t code = 0;
        EXPECT_EQ(orx.GetStatusText(show, text, code), 0u);
        return text;
    };
    EXPECT_EQ(status(), T(30077));  // a working scanner tells nothing
    scanner.m_sStatusText = "Laser broken";
    for (uint32_t mode : {SCANNER_MODE_FAILURE, SCANNER_MODE_LIVE_FAILURE, SCANNER_MODE_OVER_TEMPERATURE}) {
        scanner.SetScannerMode(mode);
        EXPECT_EQ(status(), "Laser broken") << mode;
    }
    scanner.SetScannerMode(SCANNER_MODE_IDLE);
    // When idle, the mover passes on whatever text the scanner itself gives.
    EXPECT_EQ(status(), scanner.GetStatusText());
}

TEST_F(OrxScanningTest, SensorIsSwitchedByTheScannerOrATemporaryOne)
{
    std::vector<uint32_t> switches;
    cScannerFactory factory;
    int made = 0;
    // The factory counts what it makes, which tells a temporary scanner from the attached one.
    factory.Register(13, [&](int32_t, const sScannerServices& services) {
        ++made;
        return std::make_unique<SwitchingScanner>(services, switches);
    });
    // No driver in the program: nothing to switch with.
    EXPECT_NE(Mover().SensorOnOff(true), 0u);
    // The factory is added after Prepare and still takes effect, so the mover looks it up in the
    // context at the time of the call.
    context.pScannerFactory = &factory;
    EXPECT_EQ(Mover().SensorOnOff(true), 0u);
    EXPECT_EQ(made, 1);
    Mover().SetScanner(std::make_unique<SwitchingScanner>(
        sScannerServices{.clock = link.clock, .settings = scanningSettings, .serviceLevel = level},
        switches));
    EXPECT_EQ(Mover().SensorOnOff(false), 0u);
    // Still 1: with a scanner attached, the mover uses that one and has no temporary one made.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(switches, (std::vector<uint32_t>{0, 0}));  // the sensor toggles, whatever was asked
}

TEST_F(OrxScanningTest, SensorStatusOfTheScanner)
{
    uint8_t requested = 0;
    // 7 is neither on nor off, so it shows whether the call wrote to it.
    uint8_t on = 7;
    EXPECT_EQ(Mover().SensorStatus(requested, on), 0u);
    EXPECT_EQ(on, 7);  // nothing asked, nothing told
    requested = 1;
    EXPECT_EQ(Mover().SensorStatus(requested, on), 0u);
    EXPECT_EQ(on, 1);  // no scanner: the sensor is on
}

}  // namespace
}  // namespace orxtest
