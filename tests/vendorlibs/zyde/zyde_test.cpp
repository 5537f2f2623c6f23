/*
 * Runs the zyde library on small text files written into a temporary folder, so the expected
 * numbers can be traced back to lines of those files. The fixture opens the folder before each
 * test and closes it afterwards, because the library's calls take no handle and share one open
 * state. From there the tests follow the data: specs and header out of the arm file, values out of
 * a loaded probe file, encoder readings into angles, and angles into frames along the arm.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "tests/support/temp_folder.h"
#include "vendorlibs/zyde/zyde.h"

namespace {

class ZydeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(folder.Path() / "armdata");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // ZydeOpen reads it. The lines before "$$" are the header, which ArmSpecsAndHeader expects
        // back without the marker.
        std::ofstream(folder.Path() / "armdata" / "armspecs")
            << "Tavero 5150-0001\nLastCal=03/02/11\n$$\nTYPE 1\nAXES 6\nARES 1000\nAFAS 3\nASNB 2\nLINK "
               "100\n";
        // The name ends in a space here and is expected without it.
        std::ofstream(folder.Path() / "armdata" / "Probe.12")
            << "Serial Number :\nResult= 0.0100\n$$\nNAME  Tube twelve \nBEAM 16\nPCOD 0 12\nPLTH 1 150\n"
               "BMDR 1 12.5\nB1RX 1 1.5\nB2RX 1 2.5\nPTMX 1 0.25\n";
        std::ofstream(folder.Path() / "armdata" / "probe.ABCD") << "NAME Ball\nBALL 6\nPLTH 1 50\nPDIA 1 6\n";
        std::ofstream(folder.Path() / "armdata" / "probe.7") << "BALL 6\nPLTH 1 50\n";
        std::ofstream(folder.Path() / "armdata" / "probe.8") << "NAME \nBALL 6\nPLTH 1 50\n";
        // A failed ASSERT in SetUp keeps the test body from running on a library that is not open.
        ASSERT_NE(ZydeOpen(folder.Path().string().c_str()), 0);
    }
    void TearDown() override { ZydeClose(); }

    testsupport::TempFolder folder;
};

TEST_F(ZydeTest, ArmSpecsAndHeader)
{
    double value = 0;
    // The second argument selects the spec: 0 gives TYPE, 1 AXES, 23 ARES, 31 AFAS and 39 ASNB. A
    // nonzero return is success.
    ASSERT_NE(ZydeAccessArmSpec(0, 0, 0, 0, 0, &value), 0);
    EXPECT_EQ(value, 1);
    ZydeAccessArmSpec(0, 1, 0, 0, 0, &value);
    EXPECT_EQ(value, 6);
    ZydeAccessArmSpec(0, 23, 0, 0, 0, &value);
    EXPECT_EQ(value, 1000);
    ZydeAccessArmSpec(0, 31, 0, 0, 0, &value);
    EXPECT_EQ(value, 3);
    ZydeAccessArmSpec(0, 39, 0, 0, 0, &value);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(ZydeAccessArmSpec(0, 5, 0, 0, 0, &value), 0);
    char header[64];
    ASSERT_NE(ZydeGetArmspecsHeader(header, sizeof header), 0);
    EXPECT_STREQ(header, "Tavero 5150-0001\nLastCal=03/02/11\n");
    // Seven characters hold the six of "Tavero" and the terminator: a short buffer gets a cut but
    // terminated text.
    char small[7];
    ZydeGetArmspecsHeader(small, sizeof small);
    EXPECT_STREQ(small, "Tavero");
}

TEST_F(ZydeTest, OpeningAFolderWithoutArmspecsFails)
{
    testsupport::TempFolder empty;
    EXPECT_EQ(ZydeOpen(empty.Path().string().c_str()), 0);
    EXPECT_EQ(ZydeOpen(nullptr), 0);
}

TEST_F(ZydeTest, ControlRecordAndScramble)
{
    sZydeControl control;
    ASSERT_NE(ZydeGetControl(&control), 0);
    EXPECT_EQ(control.nMode, 0);
    control.nMode = 1;
    ASSERT_NE(ZydeSetControl(&control), 0);
    sZydeControl read;
    ZydeGetControl(&read);
    EXPECT_EQ(read.nMode, 1);
    EXPECT_NE(ZydeScramble(0, 1, 1, 1), 0);
    // The accepted call switches on the state for 1 and leaves 0 off.
    EXPECT_TRUE(ZydeScrambleState(1));
    EXPECT_FALSE(ZydeScrambleState(0));
    EXPECT_EQ(ZydeScramble(0, 2, 1, 1), 0);
    EXPECT_NE(ZydeLoadArmProfile("DOVALT"), 0);
    EXPECT_EQ(ZydeLoadArmProfile("OTHER"), 0);
}

TEST_F(ZydeTest, KeywordProbeFiles)
{
    ASSERT_EQ(ZydeChangeProbes(12), 1);
    char name[81];
    // A probe value is asked for by keyword, or by number with a null keyword. Texts go to the
    // buffer and numbers to the last argument.
    ASSERT_NE(ZydeAccessProbeSpec(0, 0, "NAME", name, sizeof name, nullptr), 0);
    EXPECT_STREQ(name, "Tube twelve");
    double value = 0;
    // No file has a PTYP line. The value is derived: 2 for this file with BEAM, 1 for the BALL
    // file below.
    ZydeAccessProbeSpec(0, 0, "PTYP", nullptr, 0, &value);
    EXPECT_EQ(value, 2);
    // Number 4 is 12.5 from BMDR here, and 6 for the ball probe further down. Number 5 is the
    // length from PLTH.
    ZydeAccessProbeSpec(0, 4, nullptr, nullptr, 0, &value);
    EXPECT_EQ(value, 12.5);
    ZydeAccessProbeSpec(0, 5, nullptr, nullptr, 0, &value);
    EXPECT_EQ(value, 150);
    ZydeAccessProbeSpec(0, 30, nullptr, nullptr, 0, &value);
    EXPECT_EQ(value, 1.5);
    ZydeAccessProbeSpec(0, 31, nullptr, nullptr, 0, &value);
    EXPECT_EQ(value, 2.5);
    ZydeAccessProbeSpec(0, 0, "PTMX", nullptr, 0, &value);
    EXPECT_EQ(value, 0.25);

    ASSERT_EQ(ZydeChangeProbesEx(0xABCD, "abcd"), 1);
    ZydeAccessProbeSpec(0, 0, "PTYP", nullptr, 0, &value);
    EXPECT_EQ(value, 1);
    ZydeAccessProbeSpec(0, 4, nullptr, nullptr, 0, &value);
    EXPECT_EQ(value, 6);
    // A missing probe, and a probe file whose "NAME" line carries no name.
    EXPECT_EQ(ZydeChangeProbes(13), 0);
    EXPECT_EQ(ZydeChangeProbes(8), 0);
    // A failed change leaves no probe loaded: the length of 50 from probe.ABCD is no longer given.
    EXPECT_EQ(ZydeAccessProbeSpec(0, 5, nullptr, nullptr, 0, &value), 0);
    // A probe file without a "NAME" line (as a one-wire probe's memory gives it)
    // loads with an empty name.
    ASSERT_EQ(ZydeChangeProbes(7), 1);
    ASSERT_NE(ZydeAccessProbeSpec(0, 0, "NAME", name, sizeof name, nullptr), 0);
    // The buffer held "Tube twelve" until now, so an empty text proves that the call wrote it.
    EXPECT_STREQ(name, "");
    ZydeAccessProbeSpec(0, 5, nullptr, nullptr, 0, &value);
    EXPECT_EQ(value, 50);
}

TEST_F(ZydeTest, ReadingsToAnglesWithOverLimitAndToggleBits)
{
    std::array<sZydeReading, 8> readings{};
    readings[1].dCount = 1000;  // a quarter turn of 4 x 1000 counts
    readings[3].dwStatus = kZydeOverLimit;
    std::array<sZydeAngle, 8> angles{};
    int result = ZydeConvertReadingsToAngles(readings.data(), angles.data());
    EXPECT_NEAR(angles[1].dAngle, std::numbers::pi / 2, 1e-12);
    // The low byte has one bit per reading over its limit: index 3 gives 1 << 3 = 0x08.
    EXPECT_EQ(result & 0xFF, 0x08);
    readings[3].dwStatus = 0;
    readings[0].dwStatus = kZydeToggleBits;
    result = ZydeConvertReadingsToAngles(readings.data(), angles.data());
    EXPECT_EQ(result & 0xFF, 0);
    // Toggle bits of reading 0 come out as 0x600, above the low byte, so they cannot be taken for
    // an axis over its limit.
    EXPECT_EQ(result & 0x600, 0x600);
}

TEST_F(ZydeTest, ProbeReferenceFollowsTheChain)
{
    ASSERT_NE(ZydeActivateArmGeometry(), 0);
    ASSERT_EQ(ZydeChangeProbes(12), 1);
    std::array<sZydeAngle, 8> angles{};
    ZydeFrame a{}, b{}, c{};
    ASSERT_NE(ZydeMakeProbeReference(angles.data(), nullptr, 0, &a, &b, nullptr, &c), 0);
    // Straight up: six links of 100 mm, the probe 150 mm further.
    EXPECT_NEAR(a[11], 600, 1e-9);
    EXPECT_NEAR(b[11], 750, 1e-9);
    // With all angles zero the frame is not turned, so its first element is 1. Elements 9 to 11
    // hold the position.
    EXPECT_EQ(a[0], 1);
    // This call leaves the last frame at zero, while the Ex call below fills it with the same
    // values as the probe's frame.
    EXPECT_EQ(c[11], 0);
    angles[1].dAngle = std::numbers::pi / 2;
    ASSERT_NE(ZydeMakeProbeReferenceEx(angles.data(), nullptr, 0, &a, &b, nullptr, &c), 0);
    // A quarter turn at index 1 leaves the first 100 mm link upright and lays the other five along
    // the first axis: 5 x 100 = 500, with height 100.
    EXPECT_NEAR(a[9], 500, 1e-9);
    EXPECT_NEAR(a[11], 100, 1e-9);
    EXPECT_EQ(c, b);
}

}  // namespace
