// The QBK mover's probe change to the tracker-mounted scanner: the specs from the
// path set, the sensor's memory or the sensor type's default file; the first
// custom trigger profile; the delayed change away from the scanner.
#include <fstream>

#include "tests/trackers/qbk/probe_change_fixture.h"

namespace qbktest {
namespace {

// Covers the probe change that brings up the tracker-mounted scanner and the one that leaves it.
// The helper turns the fixture's specs into the byte type of the scripted sensor's memory. The
// fixture's sensor counts reads and collects writes, which shows whether the specs came from a
// file or from the sensor, and whether a default was written back. Leaving is time-based: a
// deselection is recorded as pending and later carried out, held back during a capture, or
// cancelled by selecting the scanner again. Time moves only when a test advances the fixture's
// clock.
std::vector<uint8_t> QBKScannerBytes(const std::vector<std::byte>& blob)
{
    std::vector<uint8_t> bytes(blob.size());
    for (size_t i = 0; i < blob.size(); ++i) bytes[i] = static_cast<uint8_t>(blob[i]);
    return bytes;
}

TEST_F(QBKProbeChangeTest, TheScannerStartsWithTheSensorsSpecsAndTheFirstCustomProfile)
{
    Ready();
    // Three profiles, but the log expected at the end has Item=0 and Item=1 alone: the search
    // stops at the first custom trigger profile, index 1, and does not ask for index 2.
    profiles = 3;
    ChangeToScanner();
    const sCurrentProbe probe = Mover().Probe();
    EXPECT_EQ(probe.nProbeType, PROBE_TYPE_TRACKER_SCANNER);
    EXPECT_EQ(probe.strProbeName, "WVN");
    EXPECT_TRUE(probe.bScannerPresent);
    EXPECT_NE(Mover().Scanner(), nullptr);
    // The settings requests reach that scanner.
    EXPECT_EQ(Mover().HoldSettingsScanner().get(), Mover().Scanner());
    // One read and no write: valid specs in the sensor are taken as they are.
    EXPECT_EQ(sensor.reads, 1);
    EXPECT_TRUE(sensor.writes.empty());
    EXPECT_EQ(Mover().SpecsMode(), cVentrelTrackerMoverQBK::kQBKSpecsModeSensor);
    EXPECT_TRUE(mover->Sink(QBK_SINK_CUSTOM_TRIGGER_PROFILE).IsAdvised());
    EXPECT_TRUE(mover->Sink(QBK_SINK_PROBE_FACE_COLLECTION).IsAdvised());
    EXPECT_EQ(Mover().sounds, std::vector<uint32_t>{7});
    EXPECT_TRUE(mover->GetData(nullptr)) << mover->LastError();
    // The first profile that is a custom trigger profile; its options in order.
    EXPECT_EQ(CallsStartingWith({"Profiles.Item", "Profile."}),
              (std::vector<std::string>{"Profiles.Item=0", "Profiles.Item=1", "Profile.Option1",
                                        "Profile.Option1=1", "Profile.Option2", "Profile.Option2=0",
                                        "Profile.NumericOption", "Profile.NumericOption=1.000000",
                                        "Profile.Option3", "Profile.Option3=0"}));
}

struct sSpecsSourceCase {
    const char* what;
    bool pathSet;
    // What the sensor answers to a read. The path set case gives an error here, so the test would
    // notice if the sensor were asked after all.
    ResultCode readResult;
    int32_t sensorType;
    // 0 when the path is set, since the file then replaces the read; 1 in the other cases,
    // including those where the read fails.
    int expectedReads;
    const char* defaultFile;  // written into the sensor; null: nothing written
    // Stays the sensor mode when a default file is used, because the default is written into the
    // sensor and its specs are in use from then on.
    uint32_t mode;
};

TEST_F(QBKProbeChangeTest, SpecsComeFromThePathSetThenTheSensorThenTheDefaultFile)
{
    const sSpecsSourceCase cases[] = {
        {"path set", true, ORX_ERROR_INVALID_SPECS, 51, 0, nullptr,
         cVentrelTrackerMoverQBK::kQBKSpecsModeFile},
        {"sensor memory", false, 0, 51, 1, nullptr, cVentrelTrackerMoverQBK::kQBKSpecsModeSensor},
        {"invalid memory, 12.4 sensor", false, ORX_ERROR_INVALID_SPECS, 51, 1, "ZX410+WVN.sb",
         cVentrelTrackerMoverQBK::kQBKSpecsModeSensor},
        {"invalid memory, 27.90 sensor", false, ORX_ERROR_INVALID_SPECS, 61, 1, "ZX410+WVN-XL.sb",
         cVentrelTrackerMoverQBK::kQBKSpecsModeSensor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before Ready. It is emptied for the other cases, so the path of the first one does
        // not carry over.
        settings.m_Directories.sArmSpecsFiles = c.pathSet ? DefaultSpecsFile("ZX410+WVN.sb").string() : "";
        sensor = sProbeChangeSensor{};
        sensor.sensorType = c.sensorType;
        sensor.readResult = c.readResult;
        // The default file of the other sensor type is not a specs file: taking it fails.
        for (const char* name : {"ZX410+WVN.sb", "ZX410+WVN-XL.sb"}) {
            // For sensor type 61, the XL file gets real specs and the other is left empty by
            // trunc, so a mover that picks the wrong file fails. Cases that expect no default get
            // two valid files.
            const bool valid = c.defaultFile == nullptr || std::string(name) == c.defaultFile || c.pathSet;
            std::ofstream file(DefaultSpecsFile(name), std::ios::binary | std::ios::trunc);
            if (valid)
                file.write(reinterpret_cast<const char*>(specs.data()),
                           static_cast<std::streamsize>(specs.size()));
        }
        if (!c.pathSet && c.readResult == 0) sensor.memory = QBKScannerBytes(specs);
        // The box belongs to the fixture and outlives each case, so old notices would spoil the
        // exact comparison below.
        box.notices.clear();
        Ready();
        ChangeToScanner();
        EXPECT_EQ(sensor.reads, c.expectedReads);
        EXPECT_EQ(Mover().SpecsMode(), c.mode);
        if (c.defaultFile == nullptr) {
            EXPECT_TRUE(sensor.writes.empty());
            continue;
        }
        ASSERT_EQ(sensor.writes.size(), 1u);
        EXPECT_FALSE(sensor.writes[0].empty());
        // The change succeeded, yet there is a notice to show: the user is told that the sensor's
        // memory was overwritten.
        ASSERT_TRUE(mover->GetData(nullptr));
        const std::string model = c.sensorType == 51 ? "Corvane-12.4" : "Corvane-27.90";
        EXPECT_EQ(box.notices, std::vector<std::string>{"Invalid specs, initializing sensor memory with \"" +
                                                        model + "\" Ventrel default"});
    }
}

// Specs from the path set (mode 1) are not the sensor's: neither handed out as
// user specs nor replaced, and the sensor is not written.
TEST_F(QBKProbeChangeTest, SpecsFromThePathSetAreNeitherHandedOutNorReplaced)
{
    settings.m_Directories.sArmSpecsFiles = DefaultSpecsFile("ZX410+WVN.sb").string();
    Ready();
    ChangeToScanner();
    ASSERT_EQ(Mover().SpecsMode(), cVentrelTrackerMoverQBK::kQBKSpecsModeFile);
    std::vector<std::byte> blob;
    // An unlikely start value, so the 0 expected below proves that GetSpecs sets it even when it
    // refuses.
    uint32_t kind = 9;
    EXPECT_EQ(mover->GetSpecs(cVentrelTrackerMoverQBK::kQBKSpecsUser, blob, kind, 0), 0x25145E00u);
    EXPECT_EQ(kind, 0u);
    EXPECT_TRUE(blob.empty());
    box.notices.clear();
    EXPECT_EQ(mover->SetNewSpecs(specs, cVentrelTrackerMoverQBK::kQBKSpecsUser, 0), 0x25145E00u);
    // This notice is expected straight after the call, with no GetData in between.
    EXPECT_EQ(box.notices, std::vector<std::string>{
                               "Impossible to continue. Service is not using specs coming from the sensor."});
    EXPECT_TRUE(sensor.writes.empty());
    EXPECT_EQ(Mover().SpecsMode(), cVentrelTrackerMoverQBK::kQBKSpecsModeFile);
}

TEST_F(QBKProbeChangeTest, AnInvalidMemoryOfAnotherSensorTypeFailsTheChange)
{
    Ready();
    // Neither 51 nor 61, the types with a default file, so there is nothing to write and the
    // change has to fail.
    sensor.sensorType = 41;
    sensor.readResult = ORX_ERROR_INVALID_SPECS;
    // The single profile is a custom trigger profile, so the failure can be put down to the specs
    // and not to a missing profile.
    library.setProfiles(1, 0);
    AddTarget(QBKTestTarget(PROBE_TYPE_TRACKER_SCANNER, u"{scanner}", u"WVN"));
    EXPECT_FALSE(SelectAndChange(u"{scanner}"));
    EXPECT_TRUE(sensor.writes.empty());
    EXPECT_EQ(Mover().sounds.back(), 11u);
    ASSERT_TRUE(mover->GetData(nullptr));
    EXPECT_EQ(box.notices, std::vector<std::string>{"Probe type 41 is not supported"});
}

TEST_F(QBKProbeChangeTest, AnUnreadableSensorMemoryFailsTheChange)
{
    Ready();
    // A read error other than invalid specs. The defaults are for readable but invalid memory, so
    // here the change fails and the error is shown.
    sensor.readResult = ORX_ERROR_DEVICE_NOT_AVAILABLE;
    library.setProfiles(1, 0);
    AddTarget(QBKTestTarget(PROBE_TYPE_TRACKER_SCANNER, u"{scanner}", u"WVN"));
    EXPECT_FALSE(SelectAndChange(u"{scanner}"));
    ASSERT_TRUE(mover->GetData(nullptr));
    ASSERT_EQ(box.notices.size(), 1u);
    // rfind with position 0 is a prefix test: the text must begin with the failed call, while the
    // code after "0x" is left open.
    EXPECT_EQ(box.notices[0].rfind("m_pScanner->GetSensorMemoryContent -> 0x", 0), 0u) << box.notices[0];
}

TEST_F(QBKProbeChangeTest, WithoutACustomTriggerProfileTheChangeFails)
{
    Ready();
    // Two profiles, neither of them custom. No profile option may be touched and no profile sink
    // set up.
    library.setProfiles(2, -1);
    AddTarget(QBKTestTarget(PROBE_TYPE_TRACKER_SCANNER, u"{scanner}", u"WVN"));
    EXPECT_FALSE(SelectAndChange(u"{scanner}"));
    EXPECT_FALSE(mover->Sink(QBK_SINK_CUSTOM_TRIGGER_PROFILE).IsAdvised());
    EXPECT_EQ(CallsStartingWith({"Profile."}).size(), 0u);
}

TEST_F(QBKProbeChangeTest, LeavingTheScannerWaitsMoreThanTheDelay)
{
    Ready();
    ChangeToScanner();
    Mover().sounds.clear();
    // Null stands for no target. Leaving the scanner is not done at once; the selection is just
    // recorded as pending.
    ASSERT_EQ(mover->Targets().Select(nullptr, true), eQBKSelection::PendingRecorded);
    // Exactly the delay is still too early. The change comes one millisecond later, so the
    // comparison is strictly greater than the delay.
    clock.Advance(std::chrono::milliseconds(cQBKTargets::kTargetChangeDelayMs));
    ASSERT_TRUE(RunProbeChange());
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(Mover().Probe().nProbeType, PROBE_TYPE_TRACKER_SCANNER);
    clock.Advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(RunProbeChange());
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(Mover().Probe().nProbeType, PROBE_TYPE_NONE);
    EXPECT_EQ(Mover().Scanner(), nullptr);
    EXPECT_FALSE(mover->Sink(QBK_SINK_CUSTOM_TRIGGER_PROFILE).IsAdvised());
    EXPECT_EQ(Mover().sounds, std::vector<uint32_t>{8});
}

TEST_F(QBKProbeChangeTest, WhileTheScannerCapturesTheChangeWaits)
{
    for (const uint32_t mode : {SCANNER_MODE_CAPTURE, SCANNER_MODE_END_OF_CAPTURE}) {
        SCOPED_TRACE(mode);
        Ready();
        ChangeToScanner();
        Mover().Scanner()->SetScannerMode(mode);
        ASSERT_EQ(mover->Targets().Select(nullptr, true), eQBKSelection::PendingRecorded);
        clock.Advance(std::chrono::milliseconds(60000));
        // A value that a probe change would not leave, so finding 7 afterwards shows that the
        // output was not touched, not even set to 0.
        changed = 7;
        ASSERT_TRUE(mover->ManageProbeChange(changed));
        // Left as it was: the cycle stops before the probe change.
        EXPECT_EQ(changed, 7);
        EXPECT_EQ(Mover().Probe().nProbeType, PROBE_TYPE_TRACKER_SCANNER);
        // The pending change was kept through the capture. Its delay has long passed, so the next
        // run makes it without moving the clock further.
        Mover().Scanner()->SetScannerMode(SCANNER_MODE_IDLE);
        ASSERT_TRUE(RunProbeChange());
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(Mover().Probe().nProbeType, PROBE_TYPE_NONE);
    }
}

TEST_F(QBKProbeChangeTest, SelectingTheScannerAgainCancelsThePendingChange)
{
    Ready();
    ChangeToScanner();
    ASSERT_EQ(mover->Targets().Select(nullptr, true), eQBKSelection::PendingRecorded);
    clock.Advance(std::chrono::milliseconds(1000));
    // Select takes a pointer to the key, so the key needs a variable that lives through the call.
    const std::u16string scanner = u"{scanner}";
    ASSERT_EQ(mover->Targets().Select(&scanner, true), eQBKSelection::PendingCancelled);
    // Far more time than before, to show that the pending change was really dropped and not just
    // put off.
    clock.Advance(std::chrono::milliseconds(10000));
    ASSERT_TRUE(RunProbeChange());
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(Mover().Probe().nProbeType, PROBE_TYPE_TRACKER_SCANNER);
}

}  // namespace
}  // namespace qbktest
