// The Tavero mover's kinematic model and specs: the user specs blob out and in,
// the probe specs of the mounted probe, and the probe-file conversions that go
// through the model.

#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/legacyarms/armspecs_test_reader.h"
#include "tests/legacyarms/tavero_fixture.h"

namespace taverotest {
namespace {

class TaveroSpecsTest : public TaveroTest {
protected:
    // A connected mover whose current probe is the tube probe 12.
    std::unique_ptr<CTavero> WithTubeProbe()
    {
        sTaveroArmReport report;
        report.nProbeNumber = 12;
        // Queued before connecting, so that the report is waiting when the mover reads the arm and
        // the cycle below identifies probe 12.
        arm->QueueReport(report);
        auto mover = Connected();
        const sMachineState state = Cycle(*mover);
        EXPECT_EQ(+state.ProbeInfo.qwProbeId, 12u);
        return mover;
    }
    // Gives the file unchanged, line endings included. A file that cannot be opened gives an empty
    // string, so a comparison fails instead of throwing.
    std::string Bytes(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    static std::string Text(const std::vector<std::byte>& blob)
    {
        // The length is passed along because the blob need not end with a zero byte.
        return std::string(reinterpret_cast<const char*>(blob.data()), blob.size());
    }
};

TEST_F(TaveroSpecsTest, NoUserSpecsBeforeTheModelIsBuilt)
{
    auto mover = MakeMover();
    // Both outputs start with junk, so the checks below prove that a failed GetSpecs clears them
    // and does not merely leave them alone.
    std::vector<std::byte> blob{std::byte{1}};
    uint32_t kind = 9;
    EXPECT_EQ(mover->GetSpecs(0, blob, kind, 0), 0x25145E00u);
    EXPECT_TRUE(blob.empty());
    EXPECT_EQ(kind, 0u);
    EXPECT_EQ(mover->UpdateSpecsBlobWithProbeFile("", 1), 0x25145E03u);
}

TEST_F(TaveroSpecsTest, UserSpecsAreHandedOutAsCopies)
{
    auto mover = WithTubeProbe();
    std::vector<std::byte> blob;
    uint32_t kind = 0;
    ASSERT_EQ(mover->GetSpecs(0, blob, kind, 0), 0u);
    EXPECT_EQ(kind, 2u);
    ASSERT_FALSE(blob.empty());
    const std::vector<std::byte> first = blob;
    // Spoils the caller's copy. Had GetSpecs handed out the mover's own storage, the second call
    // would return the changed byte.
    blob[0] = ~blob[0];
    ASSERT_EQ(mover->GetSpecs(0, blob, kind, 0), 0u);
    EXPECT_EQ(blob, first);

    // The blob has to be complete enough to build a second, independent model without the mover or
    // its files.
    kinematics::cKinetra check(clock);
    EXPECT_EQ(check.InitUsingSpecsBlob(blob), kinematics::kOk);
    uint32_t probes = 0;
    ASSERT_EQ(check.GetNumberOfProbes(probes), kinematics::kOk);
    EXPECT_EQ(probes, 4u);  // the reference probe, probes 1 and 12 and the other location's reference
}

TEST_F(TaveroSpecsTest, TheMountedProbesSpecsComeAsAVarsBlock)
{
    auto mover = WithTubeProbe();
    std::vector<std::byte> blob;
    uint32_t kind = 0;
    ASSERT_EQ(mover->GetSpecs(4, blob, kind, 0), 0u);
    EXPECT_EQ(kind, 4u);
    const std::string vars = Text(blob);
    // Matches the start of the number only, so the check holds whether the block writes 1.5 or
    // 1.500000.
    EXPECT_NE(vars.find("B1RX\t1.5"), std::string::npos) << vars;
    EXPECT_NE(vars.find("BDiameter\t12"), std::string::npos) << vars;
}

TEST_F(TaveroSpecsTest, NewSpecsNeedTheirFlag)
{
    auto mover = WithTubeProbe();
    std::vector<std::byte> before;
    uint32_t kind = 0;
    ASSERT_EQ(mover->GetSpecs(0, before, kind, 0), 0u);
    // With the flag 0 the call fails and the specs read back afterwards are the old ones; the
    // tests that get specs accepted pass 2.
    EXPECT_EQ(mover->SetNewSpecs({std::byte{1}}, 0, 0), 0x25145E00u);
    std::vector<std::byte> after;
    ASSERT_EQ(mover->GetSpecs(0, after, kind, 0), 0u);
    EXPECT_EQ(after, before);
}

TEST_F(TaveroSpecsTest, SpecsThatCannotBeUsedChangeNothing)
{
    auto mover = WithTubeProbe();
    std::vector<std::byte> before;
    uint32_t kind = 0;
    ASSERT_EQ(mover->GetSpecs(0, before, kind, 0), 0u);
    const std::string probeFile = Bytes(suite / "armdata" / "probe.12");
    std::vector<std::byte> damaged = before;
    // Half a blob with the right flag: the refusal must come from the contents. The checks that
    // follow cover the model, the probe file and the probe list, since a half-applied change could
    // show up in just one of them.
    damaged.resize(damaged.size() / 2);
    EXPECT_NE(mover->SetNewSpecs(damaged, 2, 0), 0u);
    std::vector<std::byte> after;
    ASSERT_EQ(mover->GetSpecs(0, after, kind, 0), 0u);
    EXPECT_EQ(after, before);
    EXPECT_EQ(Bytes(suite / "armdata" / "probe.12"), probeFile);
    uint32_t count = 0;
    std::vector<sProbeInfo> probes;
    ASSERT_EQ(mover->GetAvailableProbesW(count, probes), 0u);
    EXPECT_EQ(count, 4u);
}

TEST_F(TaveroSpecsTest, NewSpecsRewriteTheMountedProbesFile)
{
    // Fixes the day before the file is rewritten, because the LastCal line is taken from this
    // clock: 2009-07-15 becomes 07/15/09.
    clock.SetNow(1247653230000);  // 2009-07-15
    auto mover = WithTubeProbe();
    std::vector<std::byte> blob;
    uint32_t kind = 0;
    ASSERT_EQ(mover->GetSpecs(0, blob, kind, 0), 0u);
    // The mover gets its own specs back, so the probe's values stay the same, and what the file
    // shows is the rewriting itself: the new date and the fixed number formats.
    ASSERT_EQ(mover->SetNewSpecs(blob, 2, 0), 0u);
    const std::string file = Bytes(suite / "armdata" / "probe.12");
    EXPECT_NE(file.find("LastCal=07/15/09\r\n$$\r\nNAME TUBE 12\r\nBEAM 16\r\nPCOD 0 12.00000000000000\r\n"),
              std::string::npos)
        << file;
    EXPECT_NE(file.find("PLTH 1 150.00000000000000\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("B1RX 1  1.50000000000000\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("BMDR 1 12.00000000000000\r\n"), std::string::npos) << file;
    // The arm holds the rewritten file.
    const std::vector<armspecstest::NamedFile> stored = armspecstest::Decode(arm->Armspecs());
    // Name and contents are compared as a pair, so the arm must hold exactly the bytes that are on
    // disk, under a path with backslashes.
    EXPECT_NE(std::find(stored.begin(), stored.end(), armspecstest::NamedFile("\\armdata\\probe.12", file)),
              stored.end());
    // The next cycle identifies the probe again.
    const sMachineState state = Cycle(*mover);
    EXPECT_EQ(+state.ProbeInfo.qwProbeId, 12u);
}

TEST_F(TaveroSpecsTest, NewSpecsThatTheArmDoesNotStoreAreAFailure)
{
    auto mover = WithTubeProbe();
    std::vector<std::byte> blob;
    uint32_t kind = 0;
    ASSERT_EQ(mover->GetSpecs(0, blob, kind, 0), 0u);
    // The blob itself is good, as it comes straight from the mover; only storing it in the arm
    // fails, and that alone must make the whole call fail.
    arm->FailCall("SaveArmspecsToArm");
    EXPECT_EQ(mover->SetNewSpecs(blob, 2, 0), 0x25145E00u);
}

TEST_F(TaveroSpecsTest, AProbeTextTheModelAcceptsBecomesAKeywordFile)
{
    auto mover = Connected();
    const std::filesystem::path source = folder.Path() / "chosen.txt";
    // Keys and values are separated by tabs here, unlike in the keyword file that the translation
    // writes.
    std::ofstream(source, std::ios::binary)
        << "Version\t1\r\nType\t0\r\nPCOD\t5\r\nPLOC\t1\r\nDescription\tBALL 3\r\n"
           "Dx\t0.5\r\nDy\t0\r\nDz\t90\r\nDiameter\t3\r\n";
    const std::string destination = (suite / "armdata" / "probe.5").string();
    ASSERT_EQ(mover->TranslateKeltProbeFileToWinKelt(source.string(), destination), 0u);
    // Dz 90 becomes PLTH, Dx 0.5 PTMX and Diameter 3 PDIA; the 6 after BALL is not the diameter.
    // The result is written as -1, the value with which the probe list shows a probe as not
    // calibrated.
    EXPECT_EQ(Bytes(destination),
              "Serial Number :\r\nResult= -1.0000\r\n$$\r\nNAME BALL 3\r\nBALL 6\r\n"
              "PCOD 0  5.00000000000000\r\nPLOC 0  1.000000\r\n"
              "PDIA 1  3.00000000000000\r\nPLTH 1 90.00000000000000\r\n"
              "PTMX 1  0.50000000000000\r\nPTMY 1  0.00000000000000\r\n");

    std::ofstream(source, std::ios::binary) << "not a probe\r\n";
    // A text the model does not accept must fail before the destination is touched, so the file of
    // the first translation survives.
    EXPECT_NE(mover->TranslateKeltProbeFileToWinKelt(source.string(), destination), 0u);
    EXPECT_NE(Bytes(destination).find("NAME BALL 3"), std::string::npos);  // unchanged
}

TEST_F(TaveroSpecsTest, AProbeComponentIsDumpedAsATabFile)
{
    auto mover = Connected();
    const std::string path = (folder.Path() / "dump.txt").string();
    ASSERT_EQ(mover->DumpProbeComponentToFile(12, path), 0u);
    int32_t pcod = 0, ploc = 0;
    sNonContactProbeValues values;
    // The dump is read back with the mover's own tab reader, which ties the two formats together:
    // keys and separator must match for the values to arrive.
    ASSERT_TRUE(CTavero::ReadNonContactProbeTabValues(path, '\t', pcod, ploc, values));
    EXPECT_EQ(pcod, 12);
    EXPECT_FLOAT_EQ(values.Dz, 150);
    EXPECT_FLOAT_EQ(values.B2RX, 2.5f);
    EXPECT_FLOAT_EQ(values.BDiameter, 12);
}

}  // namespace
}  // namespace taverotest
