/*
 * Runs a real mover object against a simulated arm within one test process and lets the tests see
 * into both. An sArmSetup describes the arm, LoopbackFor turns it into link options whose memory
 * blocks come from generated specs, and OrxFixture starts the link, fills settings and context,
 * and builds the TestOrx on first use. So a test changes settings, context or doubles first, then
 * connects with Prepare, then reads samples. Results are read back from the simulated arm, from
 * the recording doubles, or from the mover's own members through TestOrx.
 */
#pragma once
// The current arm mover against a simulated arm on loopback: the simulated 7-axis
// arm serves the generated specs of the simulated arm (its security identifier
// matching the arm's), listens on a free loopback port, and the Arm settings point
// the mover at it (wired TCP, 127.0.0.1). Every service the mover uses is a
// recording double; the clock is fake, so time-based rules run without sleeping.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arm/mover/orx.h"
#include "foundation/translation/trans_engine.h"
#include "monitoring/arm_monitoring.h"
#include "platform/desktop/sound_output.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "sim/specs/simulated_arm_specs.h"
#include "sim/specs/specs_memory_blocks.h"
#include "tests/arm/support/arm_fixtures.h"
#include "tests/movers/mover_doubles.h"
#include "tests/support/test_translations.h"
#include "vendorlibs/kinematics/model/pose_block.h"
#include "vendorlibs/kinematics/model/specs_blob.h"
#include "vendorlibs/kinematics/model/vars_block.h"

namespace orxtest {

// Texts "T<id>"; those formatted by the mover carry their argument.
inline void LoadOrxTranslations()
{
    // The fixture's constructor calls this for every test, so the flag keeps the table from being
    // loaded again in the same process.
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    testsupport::LoadTestTranslations(
        {10003u, 10014u, 10046u, 10080u, 10094u, 10163u, 10164u, 10165u, 30000u, 30001u,
         30023u, 30024u, 30025u, 30026u, 30027u, 30029u, 30030u, 30031u, 30042u, 30043u,
         30052u, 30053u, 30054u, 30057u, 30059u, 30071u, 30076u, 30077u, 30091u, 30092u,
         30093u, 30099u, 30103u, 30107u, 30128u, 60032u, 60033u, 60036u, 60037u, 60042u},
        "orx_test.trn", {{30043, "T30043 axis %c"}, {30059, "T30059 byte %u"}, {30093, "T30093 profile %s"}});
}

// Gives the expected text of an id without its own format, such as "T30031" for 30031. The texts
// of 30043, 30059 and 30093 take an argument, so tests spell those out.
inline std::string T(uint32_t id)
{
    return "T" + std::to_string(id);
}

// Both PushIndicator overloads store their arguments in this one shape, so a test need not know
// which of them the mover called.
struct sIndicator {
    uint32_t id;
    double value;
    uint32_t kind;
    uint16_t parameter1;
    uint16_t parameter2;
};

// Self-monitoring that records what the arm mover asks of it.
class RecordingMonitoring : public IArmMonitoring {
public:
    bool IsInitialized() const override { return initialized; }
    ResultCode PushIndicator(uint32_t id, double value, uint32_t kind, uint16_t p1, uint16_t p2) override
    {
        // The values are matched to the fields of sIndicator by position, so a new or moved field
        // there has to be followed here and in the overload below.
        indicators.push_back({id, value, kind, p1, p2});
        return 0;
    }
    ResultCode PushIndicator(const sSMARTIndicatorSample& sample) override
    {
        indicators.push_back({sample.IndicatorID, sample.Value, static_cast<uint32_t>(sample.Kind),
                              sample.Parameter1, sample.Parameter2});
        return 0;
    }
    ResultCode PushArmStatus(uint32_t, uint32_t) override { return 0; }
    int32_t GetMonitoringLoggingLevel() const override { return 0; }
    uint32_t GetSampleStackCount() override { return 0; }
    ResultCode GetMinThresholdValue(uint32_t, int32_t, int32_t, double&) override
    {
        // Reports that no threshold exists and leaves the output argument as the caller set it.
        return ORX_ERROR_NOT_FOUND;
    }
    ResultCode ExportToArmMemoryBlock(std::vector<uint8_t>& block, bool processStack) override
    {
        // The flag is recorded as part of the name, so a test that compares the call list also
        // checks whether a flush was asked for.
        calls.push_back(processStack ? "ExportToArmMemoryBlock(flush)" : "ExportToArmMemoryBlock");
        block = emptyBlock;
        return 0;
    }
    int32_t GetDestinationBlock() const override { return destinationBlock; }
    void SetDestinationBlock(int32_t block) override { destinationBlock = block; }
    // Returns the count with this write included, so the first call gives 1.
    uint32_t CountBlockWrite() override { return ++blockWrites; }
    ResultCode SelectArm(const sSMARTArmRecord& record, const sSMARTArmComponents& set) override
    {
        calls.push_back("SelectArm");
        // Only the latest selection is kept; how often an arm was selected shows in the call list.
        arm = record;
        components = set;
        return 0;
    }
    ResultCode SelectEnvironment() override { return Call("SelectEnvironment"); }
    ResultCode StartSession() override { return Call("StartSession"); }
    ResultCode StopSession() override { return Call("StopSession"); }
    ResultCode UnselectArm() override { return Call("UnselectArm"); }
    // Stays false even after SelectArm, because this double keeps no selection state.
    bool IsArmSelected() const override { return false; }
    ResultCode FlushIndicatorSamplesToDB() override { return Call("FlushIndicatorSamplesToDB"); }
    ResultCode ImportArmMemoryBlocks(std::span<const uint8_t> block4,
                                     std::span<const uint8_t> block5) override
    {
        calls.push_back("ImportArmMemoryBlocks");
        // Keeps just the sizes, block 4 first, because the spans only view memory that belongs to
        // the caller.
        imported = {block4.size(), block5.size()};
        return 0;
    }
    ResultCode CreateEmptyMemoryBlock(std::vector<uint8_t>& block) override
    {
        calls.push_back("CreateEmptyMemoryBlock");
        block = emptyBlock;
        return 0;
    }
    void GetSummary(uint32_t& word, std::string& text) override
    {
        word = summaryWord;
        text = summaryText;
    }

    std::vector<uint32_t> IndicatorIds() const
    {
        std::vector<uint32_t> ids;
        for (const sIndicator& indicator : indicators) ids.push_back(indicator.id);
        return ids;
    }

    bool initialized = false;
    std::vector<std::string> calls;
    std::vector<sIndicator> indicators;
    sSMARTArmRecord arm{};
    sSMARTArmComponents components{};
    std::pair<std::size_t, std::size_t> imported{0, 0};
    // Handed out by both ExportToArmMemoryBlock and CreateEmptyMemoryBlock, so a test can
    // recognise these 32 bytes wherever they arrive.
    std::vector<uint8_t> emptyBlock = std::vector<uint8_t>(32, 0x2D);
    uint32_t summaryWord = 0;
    std::string summaryText;
    int32_t destinationBlock = -1;
    uint32_t blockWrites = 0;

private:
    // Serves the methods that carry no data: it records the name and reports success, so calls
    // holds them in the order they were made.
    ResultCode Call(const char* name)
    {
        calls.push_back(name);
        return 0;
    }
};

// The mover with its internals open to the tests.
class TestOrx : public COrx {
public:
    using COrx::COrx;
    // This and the other accessors returning a non-const reference give the mover's own state, not
    // a copy, so a test's write takes effect in the mover at once.
    sMachineState& Live() { return *m_pLive; }
    sCurrentProbe& Probe() { return m_CurrentProbe; }
    uint64_t JustQualifiedProbe() const { return m_qwJustQualifiedProbeId; }
    sStatusMessage& Power() { return m_StatusMessage; }
    kinematics::cKinetra& Kinetra() { return Model(); }
    // The mutex is recursive, so a test thread that holds it can still call mover methods that
    // lock it again.
    std::recursive_mutex& ModelLock() { return m_csKinetra; }
    void SetCommunicationOK(bool ok) { m_bCommunicationOK = ok; }
    void SetStatusSounds(bool on) { m_bStatusSounds = on; }
    // Sets both values together because the limit warning depends on both: GetStatusText reports
    // an exceeded limit with home state 2 but not with home state 1.
    void SetOverLimit(bool over, uint32_t homeState)
    {
        m_bOverLimit = over;
        m_dwHomePositionState = homeState;
    }
    void SetProfile(int32_t index, std::string name)
    {
        m_lSelectedProfile = index;
        m_strProfileName = std::move(name);
    }
    void SetSpecsMode(uint32_t mode) { m_dwSpecsMode = mode; }
    void SetArmModel(int32_t model) { m_nArmModel = model; }
    void SetIdleTime(uint32_t ms) { m_Idle.IdleTime = ms; }
    void SetScanner(std::unique_ptr<scanners::IScanner> scanner) { m_pScanner = std::move(scanner); }
    void StartThread(bool thinning) { StartOrxThread(thinning); }
    void StopThread() { StopOrxThread(); }
    cOrxThread* Thread() { return m_pOrxThread.get(); }
    const std::vector<std::byte>& UserSpecs() const { return m_UserSpecs; }
    const std::vector<std::byte>& FactorySpecs() const { return m_FactorySpecs; }
    int32_t SelectedProfile() const { return m_lSelectedProfile; }
    uint32_t HomePositionState() const { return m_dwHomePositionState; }
};

// Lines a turn of the classic encoders in the tests' specs.
inline constexpr uint32_t kTestEncoderLines = 15000;

// The simulated arm's geometry with line-counting encoders of the classic generation.
inline kinematics::ArmGeometry LineEncoderGeometry()
{
    // Only the encoder kind and resolution are replaced, with the same constant WithLineEncoders
    // writes into the specs. The two functions have to change together, or the geometry and the
    // specs describe different encoders.
    kinematics::ArmGeometry geometry = sim::specs::SimulatedArmGeometry();
    for (kinematics::AxisGeometry& axis : geometry.axes) {
        axis.encoder = kinematics::EncoderKind::Lines;
        axis.resolution = kTestEncoderLines;
    }
    return geometry;
}

// The same specs with line-counting encoders in their arm component.
inline std::vector<std::byte> WithLineEncoders(const std::vector<std::byte>& blob)
{
    kinematics::Specs specs;
    std::string error;
    if (kinematics::ReadSpecsBlob(blob, specs, error) != 0) {
        // ADD_FAILURE is used because the ASSERT macros need a function returning void. The test
        // is marked as failed and the blob goes back unchanged.
        ADD_FAILURE() << error;
        return blob;
    }
    for (kinematics::Component& component : specs.components) {
        // Components other than the arm are written back just as they were read.
        if (component.properties.Type != kinematics::COMPONENT_ARM) continue;
        kinematics::VarsBlock vars;
        kinematics::VarsBlock::Parse(component.vars, vars, error);
        // The keys count axes from 1, so the loop writes "Axis1.Encoder" and "Axis1.Resolution" up
        // to those of axis 7.
        for (std::size_t axis = 1; axis <= 7; ++axis) {
            vars.Set("Axis" + std::to_string(axis) + ".Encoder", "0");
            vars.SetNumber("Axis" + std::to_string(axis) + ".Resolution", kTestEncoderLines);
        }
        // vars is a parsed copy, so the changes reach the specs only when its text is stored back
        // here.
        component.vars = vars.ToText();
    }
    return kinematics::WriteSpecsBlob(specs);
}

// The specs of the simulated arm; with `lineEncoders`, for classic encoders.
inline sim::specs::SimulatedArmSpecs TestArmSpecs(const sim::specs::SimulatedArmIdentity& identity,
                                                  bool lineEncoders = true)
{
    sim::specs::SimulatedArmSpecs specs = sim::specs::MakeSimulatedArmSpecs(identity);
    if (lineEncoders) {
        // Factory and user specs are changed alike; otherwise the encoders would depend on which
        // of the two sets the mover works with.
        specs.factorySpecs = WithLineEncoders(specs.factorySpecs);
        specs.userSpecs = WithLineEncoders(specs.userSpecs);
    }
    return specs;
}

// What a test may change of the simulated arm before it starts.
struct sArmSetup {
    simarm::sSimArmConfig config = VxArmConfig();
    sim::specs::SimulatedArmIdentity identity = {};
    // When false, memory block 2 is served empty, as on an arm without user specs.
    bool userSpecs = true;
    // When false, the identity keeps the security identifier given in it, whatever the mother
    // board reports.
    bool matchSecurityId = true;
    bool lineEncoders = true;  // false for an arm of ZT encoders
    // The roles the arm listens in on loopback.
    std::vector<simarm::eSimRole> roles = {simarm::eSimRole::Wired};

    // The 7-axis arm of the default configuration with encoders of the classic
    // generation (sub-type 0), which count as the specs' resolution tells them.
    static simarm::sSimArmConfig VxArmConfig()
    {
        simarm::sSimArmConfig config = simarm::DefaultSimArmConfig();
        // Only the boards are changed here. The lineEncoders flag changes only the specs, so a
        // test that clears it has to supply a config with matching encoder boards as well.
        for (simarm::sSimBoard& board : config.boards)
            if (board.type == simarm::SIM_BOARD_ENCODER) board.subType = 0;
        return config;
    }
};

// Takes the setup by value because it completes the identity and then moves the parts into the
// options.
inline armtest::sLoopbackOptions LoopbackFor(sArmSetup setup)
{
    // Has to come before the specs are made, as the generated specs take the identifier from this
    // identity.
    if (setup.matchSecurityId) setup.identity.securityID = setup.config.mother.securityId;
    const sim::specs::SimulatedArmSpecs specs = TestArmSpecs(setup.identity, setup.lineEncoders);
    // The lambda is called long after this function has returned, so it owns copies of the specs
    // and the flag.
    setup.config.blockContents = [specs, userSpecs = setup.userSpecs](uint8_t id) {
        if (id == 2 && !userSpecs) return std::vector<uint8_t>{};
        // Blocks 0 to 3 come from the specs and later ones hold fixed test data: id 3 is a specs
        // block, id 4 is not.
        return id <= 3 ? sim::specs::SpecsMemoryBlock(specs, id) : simarm::FixedTestBlock(id);
    };
    armtest::sLoopbackOptions options;
    options.config = std::move(setup.config);
    options.roles = std::move(setup.roles);
    return options;
}

class OrxFixture : public ::testing::Test {
protected:
    // The link is built in the initialiser list because the members declared after it refer to its
    // clock and arm.
    explicit OrxFixture(sArmSetup setup = {}) : link(LoopbackFor(std::move(setup)))
    {
        LoadOrxTranslations();
        // The sound output is global to the process and points into this object, so the destructor
        // has to take it back.
        platform::SetCurrentSoundOutput(&sounds);
        const auto soundFolder = platform::KeltRoot() / "Sounds";
        std::filesystem::create_directories(soundFolder);
        // NbMelodies has to equal the number of sections MelodySections writes. The file is
        // rewritten for every test, so nothing from an earlier run remains.
        std::ofstream(soundFolder / "Melodies.dat", std::ios::trunc) << "[General]\r\nNbMelodies=12\r\n"
                                                                     << MelodySections();
        settings.m_Directories.sSoundFiles = soundFolder.string();
        settings.m_Directories.sArmSpecsFiles.clear();
        settings.m_Arm.eType = MOVER_ORX_TCP;
        settings.m_Arm.sIPAddress = "127.0.0.1";
        settings.m_Arm.dwPlaybackVolume = 50;
        // The context holds plain addresses. Derived fixtures swap a double in their constructors,
        // before the first Mover call builds the mover from this context.
        context.pPointer = &pointer;
        context.pOSD = &osd;
        context.pMessageBox = &messageBox;
        context.pSMART = &monitoring;
        context.pNewDataFlag = &newData;
        context.bOSD_Enabled = true;
    }
    ~OrxFixture() override
    {
        // The mover ends first, while the link and the doubles it uses still exist. Members of a
        // derived fixture are already gone here, so a fixture that adds its own double has to
        // reset the mover in its own destructor.
        mover.reset();
        platform::SetCurrentSoundOutput(nullptr);
    }

    // The mover, created on first use with the settings as they stand and `options`
    // (none: those of Options()).
    TestOrx& Mover(std::optional<sOrxOptions> options = std::nullopt)
    {
        // Options count only on the call that creates the mover; later calls return the existing
        // one and ignore them.
        if (mover == nullptr) {
            // Nothing but the simulated arm on loopback is ever dialled.
            EXPECT_EQ(settings.m_Arm.sIPAddress, "127.0.0.1");
            mover = std::make_unique<TestOrx>(context, options ? std::move(*options) : Options());
        }
        return *mover;
    }

    // The mover's options: the simulated arm's link and the recording services.
    sOrxOptions Options()
    {
        sOrxOptions options;
        options.motherboard.pClock = &link.clock;
        options.motherboard.pNamedMutexes = &link.mutexes;
        options.motherboard.tcpPorts = link.ports;
        options.motherboard.pKeys = &link.keys;
        options.pMonitoring = &monitoring;
        // The function is copied as it stands, so a test has to set resetDialog before the mover
        // is created.
        options.motherboard.resetDialog = resetDialog;
        options.pFlags = &flags;
        return options;
    }

    ResultCode Prepare() { return Mover().PreparePCMM(settings); }

    // Queues `sets` position sets and reads them with GetData.
    bool ReadSample(sMachineState& state, uint32_t sets = 1)
    {
        // The sets are queued first so that they are waiting on the arm when GetData asks for
        // them.
        link.arm.QueuePositionSets(sets);
        return Mover().GetData(&state);
    }

    static std::string MelodySections()
    {
        // For i = 3 this adds the section [Melody3] with the description "Sound 3" and a single
        // note.
        std::string text;
        for (int i = 0; i < 12; ++i)
            text += "[Melody" + std::to_string(i) + "]\r\nDescription=Sound " + std::to_string(i) +
                    "\r\nParameters=1\r\nSounds=440,10,100\r\n";
        return text;
    }

    // Declaration order matters: clock, arm and context refer to the link and come after it, and
    // the mover is last so that it is destroyed before everything it uses.
    armtest::cLoopbackArm link;
    platform::FakeClock& clock = link.clock;
    simarm::cSimArm& arm = link.arm;
    CKeltSettings settings;
    moverstest::RecordingPointer pointer;
    moverstest::RecordingOSD osd;
    moverstest::RecordingMessageBox messageBox;
    RecordingMonitoring monitoring;
    platform::RecordingSoundOutput sounds;
    sOrxServiceFlags flags;
    std::atomic<bool> newData{false};
    std::function<int(COrxMotherboard&, int32_t)> resetDialog;
    sMoverContext context{.clock = link.clock, .settings = settings};
    std::unique_ptr<TestOrx> mover;
};

// The stored melodies the arm was asked to play, in order.
inline std::vector<uint8_t> PlayedSounds(simarm::cSimArm& arm)
{
    std::vector<uint8_t> sounds;
    // Keeps only the index, so a custom sound appears as 255 and its notes have to be read from
    // Played itself.
    for (const simarm::sSimPlayed& played : arm.Played()) sounds.push_back(played.index);
    return sounds;
}

inline std::string StatusText(const sMachineState& state)
{
    // The record stores the text as UTF-16; it is converted so that it can be compared with T().
    return platform::ReadUtf16Field(std::as_bytes(std::span(state.ArmInfo.wszStatusText)));
}

}  // namespace orxtest
