// The arm's specs: where they come from, handing them out, storing new ones,
// probe updates, profiles and camera specs, against the simulated arm.
#include <gmock/gmock.h>

#include <cstring>
#include <fstream>

#include "arm/mover/specs/specs_component_text.h"
#include "arm/mover/specs/specs_source.h"
#include "movers/kinetra_kinematics.h"
#include "tests/arm/mover/orx_fixture.h"
#include "vendorlibs/kinematics/kinetra.h"
#include "vendorlibs/kinematics/model/geometry_vars.h"

namespace orxtest {
namespace {

using ::testing::HasSubstr;

// A missing block becomes an empty vector, so comparing it with real specs fails instead of
// reading an empty optional.
std::vector<std::byte> Bytes(const std::optional<std::vector<uint8_t>>& data)
{
    std::vector<std::byte> bytes;
    if (data)
        bytes.assign(reinterpret_cast<const std::byte*>(data->data()),
                     reinterpret_cast<const std::byte*>(data->data()) + data->size());
    return bytes;
}

TEST(SpecsSourceTest, SourceTable)
{
    // The path alone decides. A file ending in .sb, in either letter case and with either kind of
    // separator, is a blob file. The same letters in a folder name, or followed by more, do not
    // count, and an empty path means the arm's own memory.
    const std::pair<const char*, eSpecsSource> cases[] = {
        {"", eSpecsSource::ArmMemory},
        {"C:\\Specs\\Arm.sb", eSpecsSource::BlobFile},
        {"C:\\Specs\\ARM.SB", eSpecsSource::BlobFile},
        {"/var/lib/kelt/Factory.sb", eSpecsSource::BlobFile},
        {"C:\\Specs.sb\\Arm", eSpecsSource::FilesFolder},
        {"C:\\Specs\\Arm.sbx", eSpecsSource::FilesFolder},
        {"C:\\Specs\\Arm.sb.bak", eSpecsSource::FilesFolder},
        {"C:\\Specs\\Arm", eSpecsSource::FilesFolder},
    };
    for (const auto& [path, source] : cases) EXPECT_EQ(SpecsSourceOf(path), source) << path;
}

class OrxSpecsTest : public OrxFixture {
protected:
    // A fatal failure in SetUp skips the test body, so the tests below can rely on specs loaded
    // from the arm.
    void SetUp() override { ASSERT_EQ(Prepare(), 0u); }

    // Counts the 't' requests sent so far. Tests compare the count before and after a call to see
    // whether it transferred arm memory.
    std::size_t Transfers() { return link.RequestsOf('t').size(); }
    sim::specs::SimulatedArmSpecs Specs()
    {
        sim::specs::SimulatedArmIdentity identity;
        // The specs must carry the arm's own security ID, or loading them is refused as specs of
        // another arm.
        identity.securityID = arm.Config().mother.securityId;
        return TestArmSpecs(identity);
    }
};

struct sGetSpecsCase {
    uint32_t flags;
    uint64_t probeId;
    uint32_t kind;
    uint8_t block;  // the arm memory block handed out; 0: none
};

TEST_F(OrxSpecsTest, GetSpecsTable)
{
    // The highest flag set decides: 3 gives the same as 2, and 6 the same as 4. The kind reported
    // is that flag's value, while the probe specs of flag 4 lie in block 3.
    const sGetSpecsCase cases[] = {
        {0, 0, 0, 0}, {1, 0, 1, 1}, {2, 0, 2, 2}, {3, 0, 2, 2}, {4, 4401, 4, 3}, {6, 4401, 4, 3},
    };
    for (const sGetSpecsCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "flags " << c.flags);
        Mover().Probe().qwProbeId = c.probeId;
        // The outputs start with a byte and a kind of 99, so the row with flags 0 shows that they
        // are really reset and not just left alone.
        std::vector<std::byte> blob{std::byte{1}};
        uint32_t kind = 99;
        EXPECT_EQ(Mover().GetSpecs(c.flags, blob, kind, 0), 0u);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(blob, c.block == 0 ? std::vector<std::byte>{} : Bytes(arm.ValidBlock(c.block)));
    }
}

TEST_F(OrxSpecsTest, GetSpecsHandsOutCopies)
{
    std::vector<std::byte> blob;
    uint32_t kind = 0;
    ASSERT_EQ(Mover().GetSpecs(2, blob, kind, 0), 0u);
    const std::vector<std::byte> original = blob;
    // Overwrites the caller's copy. If the mover shared its buffer, the second call would hand out
    // zeros.
    std::fill(blob.begin(), blob.end(), std::byte{0});
    ASSERT_EQ(Mover().GetSpecs(2, blob, kind, 0), 0u);
    EXPECT_EQ(blob, original);
    EXPECT_EQ(Mover().UserSpecs(), original);
}

TEST_F(OrxSpecsTest, NominalsOfAProbeWithoutMemoryComeFromItsTemplate)
{
    const auto folder = platform::KeltRoot() / "FactorySpecs";
    std::string error;
    // The nominals are looked up in these files, so they must exist before GetSpecs is called.
    ASSERT_EQ(sim::specs::WriteSpecsFiles(Specs(), folder, error), 0u) << error;
    settings.m_Directories.sFactorySpecs = folder.string();
    context.makeKinematics = MakeKinetraKinematics;
    // With probe ID 0 there are no specs in block 3 to hand out, unlike the table's rows for probe
    // 4401.
    Mover().Probe().qwProbeId = 0;
    // The probe's name sits in a 32-byte ANSI field at offset 112 of its data and leads to the
    // matching template.
    platform::WriteAnsiField("Ball 6 mm x 50", std::span(Mover().Probe().ProbeData.bytes).subspan(112, 32));
    std::vector<std::byte> blob;
    uint32_t kind = 0;
    ASSERT_EQ(Mover().GetSpecs(4, blob, kind, 0), 0u);
    EXPECT_EQ(kind, 4u);
    // The nominals arrive as text and not as a binary blob, so they can be searched for the
    // template's identifier.
    const std::string text(reinterpret_cast<const char*>(blob.data()), blob.size());
    EXPECT_THAT(text, HasSubstr("P6-4401"));
}

TEST_F(OrxSpecsTest, ArmSpecsOnlyFromTheArm)
{
    // Changes the mode after a normal load from the arm, so the mode alone makes both calls fail:
    // flag 1, which otherwise hands out block 1, and the storing of new specs.
    Mover().SetSpecsMode(SPECS_MODE_BLOB_FILE);
    std::vector<std::byte> blob;
    uint32_t kind = 0;
    EXPECT_EQ(Mover().GetSpecs(1, blob, kind, 0), ORX_ERROR_UNKNOWN);
    EXPECT_TRUE(blob.empty());
    EXPECT_EQ(Mover().SetNewSpecs(Specs().userSpecs, 2, 0), ORX_ERROR_UNKNOWN);
}

TEST_F(OrxSpecsTest, NewSpecsAreCheckedBeforeTheyReachTheArm)
{
    const std::size_t transfers = Transfers();
    std::vector<std::byte> damaged = Mover().UserSpecs();
    // Half a blob cannot pass the check, which must happen before any transfer, because the arm
    // would otherwise be left holding broken specs.
    damaged.resize(damaged.size() / 2);
    EXPECT_NE(Mover().SetNewSpecs(damaged, 2, 0), 0u);
    EXPECT_EQ(Transfers(), transfers) << "nothing written to the arm";
    EXPECT_EQ(Bytes(arm.ValidBlock(2)), Mover().UserSpecs());
    EXPECT_EQ(Mover().GetSpecsMode(), SPECS_MODE_USER);
    // The user is told about the refusal as well as the caller.
    ASSERT_FALSE(messageBox.shown.empty());
}

TEST_F(OrxSpecsTest, NewSpecsThatFailToLoadAreUndone)
{
    const std::vector<std::byte> old = Mover().UserSpecs();
    // Sound specs, but of another arm: the reload refuses them.
    sim::specs::SimulatedArmIdentity other;
    // An ID other than the arm's. The blob itself is sound, so it passes the first check, reaches
    // the arm and fails only on the reload. That is the path on which the old specs must be
    // written back.
    other.securityID = 0x4242;
    const std::vector<std::byte> foreign = TestArmSpecs(other).userSpecs;
    EXPECT_EQ(Mover().SetNewSpecs(foreign, 2, 0), kOrxSpecsOfAnotherArm);
    EXPECT_EQ(Mover().UserSpecs(), old);
    EXPECT_EQ(Bytes(arm.ValidBlock(2)), old) << "the arm holds the previous specs again";
    EXPECT_EQ(Mover().GetSpecsMode(), SPECS_MODE_USER);
    // Reading a solved pose shows that the model works again after the undo, which comparing bytes
    // alone would not prove.
    sMachineState state{};
    Mover().Probe().nProbeType = PROBE_TYPE_CONTACT;
    EXPECT_TRUE(ReadSample(state));
    // The unary plus hands the macro a copy of the value instead of a reference to the field.
    EXPECT_EQ(+state.Position.stCurrentPose.dwSolved, 1u);
}

TEST_F(OrxSpecsTest, NewSpecsAreStoredAndLoaded)
{
    // A separate model edits the specs, so the mover's own model changes only through SetNewSpecs.
    kinematics::cKinetra model(clock);
    ASSERT_EQ(model.InitUsingSpecsBlob(Mover().UserSpecs()), 0u);
    // Removing one probe gives a valid blob that differs from the stored one, and a probe count
    // that is easy to check afterwards.
    ASSERT_EQ(model.DeleteProbeComponent(sim::specs::kBall10ProbeID), 0u);
    std::vector<std::byte> changed;
    ASSERT_EQ(model.GetSpecsBlob(changed), 0u);
    Mover().Probe().qwProbeId = 4401;
    EXPECT_EQ(Mover().SetNewSpecs(changed, 2, 0), 0u);
    EXPECT_EQ(Bytes(arm.ValidBlock(2)), changed);
    EXPECT_EQ(Mover().UserSpecs(), changed);
    uint32_t probes = 0;
    // Held to the end of the test, because the model is used directly here and not through a call
    // of the mover.
    std::lock_guard modelLock(Mover().ModelLock());
    Mover().Kinetra().GetNumberOfProbes(probes);
    // The count comes from the running model, so it proves that the new specs were loaded and not
    // just stored.
    EXPECT_EQ(probes, sim::specs::MakeSimulatedArmSpecs().probes.size() - 1);
}

// New specs run beside the data read, which owns the mounted probe: the next read
// forgets it, remembering its id as just qualified when the caller keeps it so.
TEST_F(OrxSpecsTest, TheNextReadForgetsTheProbeOfNewSpecs)
{
    // The last argument of SetNewSpecs decides whether the forgotten probe's ID is remembered;
    // both values run in one test.
    for (const uint32_t keep : {0u, 1u}) {
        SCOPED_TRACE(keep);
        Mover().Probe().qwProbeId = 4401;
        // Storing the current specs again is enough, since it is the reload and not a change in
        // content that makes the next read drop the probe.
        ASSERT_EQ(Mover().SetNewSpecs(Mover().UserSpecs(), 2, keep), 0u);
        EXPECT_EQ(Mover().Probe().qwProbeId, 4401u) << "the request leaves the read's probe alone";
        sMachineState state{};
        // The result is ignored: only what the read does to the mounted probe matters.
        ReadSample(state);
        EXPECT_NE(Mover().Probe().qwProbeId, 4401u) << "the probe is identified again";
        EXPECT_EQ(Mover().JustQualifiedProbe(), keep != 0 ? 4401u : 0u);
    }
}

// The probe specs record of a client's probe update.
std::array<std::byte, kOrxProbeSpecsRecordSize> ProbeUpdate(int32_t operation, uint32_t mask,
                                                            uint64_t probeId, const std::string& name = {})
{
    // The fields are the operation at byte 0, the mask of changes at 4, the probe ID at 24 and the
    // name at 118. Everything else stays zero.
    std::array<std::byte, kOrxProbeSpecsRecordSize> record{};
    std::memcpy(record.data(), &operation, 4);
    std::memcpy(record.data() + 4, &mask, 4);
    std::memcpy(record.data() + 24, &probeId, 8);
    // The field of 82 bytes has room for 41 UTF-16 units.
    platform::WriteUtf16Field(name, std::span(record).subspan(118, 82));
    return record;
}

TEST_F(OrxSpecsTest, AProbeUpdateWithoutChangesWritesNothing)
{
    Mover().Probe().qwProbeId = sim::specs::kBall6ProbeID;
    const std::size_t transfers = Transfers();
    // A mask of 0 marks no field as changed, so the call succeeds without touching the arm.
    EXPECT_EQ(Mover().UpdateProbeSpecs(ProbeUpdate(1, 0, sim::specs::kBall6ProbeID)), 0u);
    EXPECT_EQ(Transfers(), transfers);
}

TEST_F(OrxSpecsTest, AProbeUpdateIsStoredInTheUserSpecs)
{
    Mover().Probe().qwProbeId = sim::specs::kBall6ProbeID;
    EXPECT_EQ(Mover().UpdateProbeSpecs(ProbeUpdate(1, 1, sim::specs::kBall6ProbeID, "Renamed")), 0u);
    // A fresh model loaded from the arm's block 2 shows that the name was really stored there, and
    // not only changed in the mover's memory.
    kinematics::cKinetra model(clock);
    ASSERT_EQ(model.InitUsingSpecsBlob(Bytes(arm.ValidBlock(2))), 0u);
    // Must come before GetProbeData, where -1 asks for the selected probe.
    ASSERT_EQ(model.SelectProbeUsingID(sim::specs::kBall6ProbeID), 0u);
    kinematics::sProbeData data;
    ASSERT_EQ(model.GetProbeData(-1, data), 0u);
    EXPECT_STREQ(data.szName, "Renamed");
}

TEST_F(OrxSpecsTest, AProbeUpdateOfAnotherProbeIsRefused)
{
    // The mounted probe differs from the one named in the record, so the update must not go
    // through.
    Mover().Probe().qwProbeId = sim::specs::kBall3ProbeID;
    EXPECT_NE(Mover().UpdateProbeSpecs(ProbeUpdate(1, 1, sim::specs::kBall6ProbeID, "Renamed")), 0u);
    ASSERT_FALSE(messageBox.shown.empty());
    EXPECT_EQ(messageBox.shown.back().text, T(10014));
    const auto shortRecord = ProbeUpdate(1, 0, 4401);
    // 100 bytes end before the name at byte 118, so a record this short is refused for its size.
    EXPECT_EQ(Mover().UpdateProbeSpecs(std::span(shortRecord).first(100)), ORX_ERROR_BAD_ARGUMENT_SIZE);
}

TEST_F(OrxSpecsTest, ProfileSelection)
{
    // Valid indexes are 0 to 2, so 3 is the first one outside.
    EXPECT_EQ(Mover().SelectProfile(3), ORX_ERROR_INDEX_OVER_LIMIT);  // three assemblies
    EXPECT_EQ(Mover().SelectProfile(1), 0u);
    // The live state is checked after a data read that follows the selection. It carries the
    // profile name twice, as narrow and as wide text.
    ASSERT_TRUE(Mover().GetMoverData());
    const sMachineState& state = Mover().Live();
    EXPECT_EQ(+state.PrivArmInfo.nSelectedProfile, 1);
    EXPECT_STREQ(+state.PrivArmInfo.szProfileName, "Warm");
    EXPECT_EQ(platform::ReadUtf16Field(std::as_bytes(std::span(state.ArmInfo.wszProfileName))), "Warm");
    EXPECT_EQ(+state.PrivArmInfo.stProfileCalculationDate.wYear, 2024);
}

TEST_F(OrxSpecsTest, ProfileRecordGoldens)
{
    std::vector<sCalibrationProfileW> wide;
    ASSERT_EQ(Mover().GetProfileRecordsW(wide), 0u);
    ASSERT_EQ(wide.size(), 3u);
    // Points into the vector, which must stay unchanged up to the last comparison in this test.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&wide[1]);
    // 80 bytes of name, two 2-byte flags, three 16-byte dates at 84, 100 and 116, and 200 zero
    // bytes make 332.
    EXPECT_EQ(sizeof wide[1], 332u);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 10),
              (std::vector<uint8_t>{'W', 0, 'a', 0, 'r', 0, 'm', 0, 0, 0}));
    EXPECT_EQ(bytes[80], 0);
    EXPECT_EQ(bytes[82], 1);
    // Created 2024-03-01 09:30 (year, month, day of week, day, hour, minute...).
    EXPECT_EQ(std::vector<uint8_t>(bytes + 84, bytes + 94),
              (std::vector<uint8_t>{0xE8, 0x07, 3, 0, 5, 0, 1, 0, 9, 0}));
    // 2024 is 0x07E8 and is stored low byte first, so 0xE8 is the first byte of each date.
    EXPECT_EQ(bytes[100], 0xE8);  // updated
    EXPECT_EQ(bytes[116], 0xE8);  // calculated
    EXPECT_TRUE(std::all_of(bytes + 132, bytes + 332, [](uint8_t b) { return b == 0; }));
    // The first profile's name is a translated text, while the other two carry the names from the
    // specs.
    EXPECT_EQ(platform::ReadUtf16Field(std::as_bytes(std::span(wide[0].wszName))), T(60042));
    EXPECT_EQ(platform::ReadUtf16Field(std::as_bytes(std::span(wide[2].wszName))), "Cold");

    std::vector<sCalibrationProfileA> narrow;
    ASSERT_EQ(Mover().GetProfileRecordsA(narrow), 0u);
    ASSERT_EQ(narrow.size(), 3u);
    const auto* a = reinterpret_cast<const uint8_t*>(&narrow[1]);
    // The narrow record halves the name to 40 bytes and the flags to one byte each: 40 + 2 + 48 +
    // 200 = 290.
    EXPECT_EQ(sizeof narrow[1], 290u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a)), "Warm");
    EXPECT_EQ(a[40], 0);
    EXPECT_EQ(a[41], 1);
    EXPECT_EQ(std::vector<uint8_t>(a + 42, a + 48), (std::vector<uint8_t>{0xE8, 0x07, 3, 0, 5, 0}));
    EXPECT_EQ(a[58], 0xE8);
    EXPECT_EQ(a[74], 0xE8);
    EXPECT_TRUE(std::all_of(a + 90, a + 290, [](uint8_t b) { return b == 0; }));

    // Through the mover interface: one record's bytes per entry.
    uint32_t count = 0;
    std::vector<std::string> entries;
    ASSERT_EQ(Mover().GetAvailableProfilesW(count, entries), 0u);
    ASSERT_EQ(count, 3u);
    // The length is given because the record is full of zero bytes, at which a plain C string
    // would end.
    EXPECT_EQ(entries[1], std::string(reinterpret_cast<const char*>(bytes), 332));
}

TEST_F(OrxSpecsTest, CameraSpecs)
{
    std::array<std::byte, kOrxCameraSpecsRecordSize> record{};
    ASSERT_EQ(Mover().GetCameraSpecs(record), 0u);
    uint32_t width = 0;
    uint32_t height = 0;
    float frameRate = 0;
    std::memcpy(&width, record.data(), 4);
    std::memcpy(&height, record.data() + 4, 4);
    std::memcpy(&frameRate, record.data() + 48, 4);
    EXPECT_EQ(width, 1280u);
    EXPECT_EQ(height, 960u);
    EXPECT_EQ(frameRate, 30.0f);
    // What follows the known fields must be zero, so that a client reading the whole record finds
    // no stale data.
    EXPECT_TRUE(
        std::all_of(record.begin() + 60, record.end(), [](std::byte b) { return b == std::byte{0}; }));
}

// Has no SetUp that calls Prepare, because the bad index must be in the settings before the arm is
// prepared.
class OrxBadProfileTest : public OrxFixture {};

TEST_F(OrxBadProfileTest, AProfileThatCannotBeSelectedIsForgotten)
{
    settings.m_Arm.lSelectedProfileIndex = 7;
    EXPECT_NE(Prepare(), 0u);
    // Resetting the stored index to -1 keeps the next start with these settings from failing on
    // the same profile.
    EXPECT_EQ(settings.m_Arm.lSelectedProfileIndex, -1);
    EXPECT_EQ(Mover().SelectedProfile(), -1);
    ASSERT_FALSE(messageBox.shown.empty());
    EXPECT_EQ(messageBox.shown.back().text, T(30092));
}

// Specs from files named by the Directories area.
class OrxSpecsFilesTest : public OrxFixture {
protected:
    void WriteFolder(const std::filesystem::path& folder)
    {
        std::filesystem::create_directories(folder);
        kinematics::VarsBlock vars = kinematics::ArmGeometryToVars(LineEncoderGeometry());
        vars.Set("SerialNumber", "70123");
        vars.Set("ArmType", "2");
        vars.Set("Volume", "2500");
        vars.Set("PerformanceLevel", "2");
        vars.Set("ArmBrand", "1");
        vars.Set("ArmVersion", "1");
        vars.Set("SecurityID", "0");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // Prepare looks for it.
        std::ofstream(folder / "arm.txt") << vars.ToText();
    }
};

TEST_F(OrxSpecsFilesTest, ABlobFileIsLoadedWithItsFirstAssembly)
{
    const auto folder = platform::KeltRoot() / "Specs";
    std::string error;
    sim::specs::SimulatedArmIdentity identity;
    ASSERT_EQ(sim::specs::WriteSpecsFiles(TestArmSpecs(identity), folder, error), 0u);
    // The .sb ending selects the blob file mode. It must be set before Prepare, which decides
    // where the specs come from.
    settings.m_Directories.sArmSpecsFiles = (folder / "User.sb").string();
    ASSERT_EQ(Prepare(), 0u);
    EXPECT_EQ(Mover().GetSpecsMode(), SPECS_MODE_BLOB_FILE);
    EXPECT_EQ(+Mover().Live().ArmInfo.dwComponentIdCount, 6u);
    sMachineState state{};
    Mover().Probe().nProbeType = PROBE_TYPE_CONTACT;
    EXPECT_TRUE(ReadSample(state));
    EXPECT_EQ(+state.Position.stCurrentPose.dwSolved, 1u);
}

TEST_F(OrxSpecsFilesTest, AFolderGivesEveryProbeAsTheFixedContactProbe)
{
    const auto folder = platform::KeltRoot() / "ArmFiles";
    WriteFolder(folder);
    // Without the .sb ending the path is taken as a folder of text files.
    settings.m_Directories.sArmSpecsFiles = folder.string();
    ASSERT_EQ(Prepare(), 0u);
    EXPECT_EQ(Mover().GetSpecsMode(), SPECS_MODE_FILES_FOLDER);
    sMachineState state{};
    // No probe type is set first, unlike in the blob file test: the folder's fixed probe supplies
    // it.
    ASSERT_TRUE(ReadSample(state));
    EXPECT_EQ(+state.ProbeInfo.qwProbeId, 1u);
    EXPECT_EQ(+state.ProbeInfo.nProbeType, PROBE_TYPE_CONTACT);
    EXPECT_EQ(+state.ProbeInfo.dDiameter, 15.0);
    EXPECT_EQ(platform::ReadUtf16Field(std::as_bytes(std::span(state.ProbeInfo.wszProbeName))),
              "Contact 15 mm");
    EXPECT_EQ(+state.ProbeInfo.dwProbeFlags, 15u);
    // The forced ID is the one reported in the sample above, whatever probe is mounted.
    EXPECT_EQ(Mover().GetForcedProbeID(), 1u);
}

TEST(SpecsComponentTextTest, LineAndBlockForms)
{
    kinematics::SpecsComponent component;
    component.dwVersion = 0x300;
    component.Type = 2;
    component.Engine = 3;
    component.qwComponentID = 4401;
    std::strcpy(component.szName, "Ball");
    component.fCalculationResult = 0.25f;
    // The third number is the day of the week and the fourth the day, so this is 5 March, printed
    // as 2024/03/05.
    component.dtCreationDateTime = {2024, 3, 2, 5, 9, 30, 0, 0};
    component.dtUpdateDateTime = {2024, 3, 2, 5, 9, 30, 0, 0};
    component.dtCalculationDateTime = {2025, 1, 2, 14, 15, 5, 0, 0};
    std::strcpy(component.szCalculationComputerName, "CAL");
    component.QualificationMethod = 1;
    // NaN marks a result as unused. Only entries 0 and 3 are filled below, so the text lists those
    // two with their indexes, and the block form adds Count=2.
    for (float& value : component.CalculationDetailedResults) value = std::numeric_limits<float>::quiet_NaN();
    component.CalculationDetailedResults[0] = 0.5f;
    component.CalculationDetailedResults[3] = 1.5f;
    EXPECT_EQ(FormatSpecsComponent(component, false),
              "    SpecsComponent - dwVersion=0x300, Type=2, Engine=3, qwComponentID=4401, szName=Ball, "
              "fCalculationResult=0.250000, dtCreationDateTime=2024/03/05 09:30:00:000, "
              "dtUpdateDateTime=2024/03/05 09:30:00:000, dtCalculationDateTime=2025/01/14 15:05:00:000, "
              "szCalculationComputerName=CAL, QualificationMethod=1, CalculationDetailedResults=0=0.500000 ; "
              "3=1.500000");
    // The block form uses tabs and CRLF line ends and explains the type and engine numbers; the
    // line form has none of this.
    EXPECT_EQ(
        FormatSpecsComponent(component, true),
        "\t\t<Component>\r\n\t\tVersion\t0x300\r\n\t\tType\t2\t// 1=Arm specs, 2=Probe specs, 3=Reference, "
        "4=Profile, 5=Temp comp, 6=Camera specs, 7=Volume extender\r\n\t\tEngine\t3\t// 1=MatLab, 2=Zyde, "
        "3=ContactProbe, 4=MatLabV2, 5=ScannerProbe, 6=MatLabV3, 7=NonContactProbe, 1000=Dev\r\n"
        "\t\tComponentID\t4401\r\n\t\tName\tBall\r\n\t\tCalculationResult\t0.250000\r\n"
        "\t\tCreationDateTime\t2024/03/05 09:30:00:000\r\n\t\tUpdateDateTime\t2024/03/05 09:30:00:000\r\n"
        "\t\tCalculationDateTime\t2025/01/14 15:05:00:000\r\n\t\tCalculationComputerName\tCAL\r\n"
        "\t\tQualificationMethod\t1\r\n\t\tCalculationDetailedResults\tCount=2 ; 0=0.500000 ; 3=1.500000");
    // A component of this version has no calculation date to show, so both forms leave the field
    // out instead of printing the value still held in the struct.
    component.dwVersion = 0x100;
    EXPECT_EQ(FormatSpecsComponent(component, false).find("dtCalculationDateTime"), std::string::npos);
    EXPECT_EQ(FormatSpecsComponent(component, true).find("CalculationDateTime"), std::string::npos);
}

}  // namespace
}  // namespace orxtest
