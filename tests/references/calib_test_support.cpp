/*
 * Builds calibration scan lines with predictable values, derives from them what a binary body of a
 * given version or a text row should give back, and compares two results field by field. A test
 * takes lines from MakeScanLine or FillSampleBody, passes them through KeptByVersion or KeptByText
 * for the expected side, and hands both sides to the Expect functions. The Kept functions start
 * from a default-constructed line and fill in what survives, so a field they leave alone is
 * expected to come back at its default. Scan lines own their points through a unique pointer, so
 * copies go through CopyScanLine. A new scan-line field has to be added to the maker, the copier,
 * the Kept functions and the comparison together.
 */
#include "tests/references/calib_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace calibtest {

namespace {

// Fills all latches and encoders but leaves bValid and dwExtra to the caller. `index` separates
// positions within one line: MakeScanLine passes 1 upwards for the intermediate positions and 20
// for the main one. With seed 1, index 20, latch 1 and encoder 2, the angle is 1 + 0.125 +
// 0.015625 + 20 = 21.140625.
void FillArmPos(sCalibArmPos& pos, uint32_t seed, uint32_t index)
{
    // Dyadic values: exact in binary and in the 8 decimals of the text body.
    for (std::size_t h = 0; h < kCalibMaxLatches; ++h)
        for (std::size_t k = 0; k < kCalibMaxEncoders; ++k) {
            pos.Angles[h][k] = seed + 0.125 * h + 0.0078125 * k + index;
            pos.Directions[h][k] = -(seed + 0.25 * h + 0.015625 * k + index);
        }
    for (std::size_t j = 0; j < 3; ++j) pos.XYZ[j] = seed * 10.0 + index + 0.5 * j + 0.25;
    // The sum starts as a double, so subtracting the unsigned seed goes negative instead of
    // wrapping: seed 3, index 1, element 0 gives -2.
    for (std::size_t j = 0; j < 9; ++j) pos.Matrix[j] = 0.25 * j + index - seed;
}

// Copies everything but dwExtra and the latches after the first, which keep what `to` already
// holds. KeptByVersion adds dwExtra itself where the version has it.
void CopyArmPosLatch0(const sCalibArmPos& from, sCalibArmPos& to)
{
    to.bValid = from.bValid;
    to.Angles[0] = from.Angles[0];
    to.Directions[0] = from.Directions[0];
    to.XYZ = from.XYZ;
    to.Matrix = from.Matrix;
}

// Takes the whole first latch, including both carried words. KeptByVersion overrides the valid
// flag and the trigger index afterwards for versions 1 and 2.
void CopyRawLatch0(const sCalibRawArmPos& from, sCalibRawArmPos& to)
{
    to.bValid = from.bValid;
    to.EncoderReadings[0] = from.EncoderReadings[0];
    to.dwTimeStamp = from.dwTimeStamp;
    to.dwTriggerIndex = from.dwTriggerIndex;
}

// Walks the latches and encoders one at a time so that a failure names the exact reading, for
// example "RawArmPositions[2].EncoderReadings[0][3].wSin".
void ExpectReadingsEqual(const tCalibEncoderLatches& actual, const tCalibEncoderLatches& expected,
                         const std::string& what)
{
    for (std::size_t h = 0; h < kCalibMaxLatches; ++h)
        for (std::size_t k = 0; k < kCalibMaxEncoders; ++k) {
            const sCalibEncoderReading& a = actual[h][k];
            const sCalibEncoderReading& e = expected[h][k];
            const std::string where = what + "[" + std::to_string(h) + "][" + std::to_string(k) + "]";
            EXPECT_EQ(a.lPosition, e.lPosition) << where << ".lPosition";
            EXPECT_EQ(a.wCarried1, e.wCarried1) << where << ".wCarried1";
            EXPECT_EQ(a.wSin, e.wSin) << where << ".wSin";
            EXPECT_EQ(a.wCos, e.wCos) << where << ".wCos";
            EXPECT_EQ(a.wCarried2, e.wCarried2) << where << ".wCarried2";
        }
}

// The doubles are compared exactly, without a tolerance, so expected values must already have gone
// through the same rounding as the actual ones. Non-fatal checks let one run report every
// differing member.
void ExpectArmPosEqual(const sCalibArmPos& a, const sCalibArmPos& e, const std::string& what)
{
    EXPECT_EQ(a.bValid, e.bValid) << what << ".bValid";
    EXPECT_EQ(a.Angles, e.Angles) << what << ".Angles";
    EXPECT_EQ(a.Directions, e.Directions) << what << ".Directions";
    EXPECT_EQ(a.XYZ, e.XYZ) << what << ".XYZ";
    EXPECT_EQ(a.Matrix, e.Matrix) << what << ".Matrix";
    EXPECT_EQ(a.dwExtra, e.dwExtra) << what << ".dwExtra";
}

}  // namespace

// `inter` must not exceed the size of InterArmPositions, since its loop is bounded by the argument
// alone. The raw loop stops at kCalibMaxRawArmPos, and slots from `raw` onwards keep their
// defaults.
sCalibScanLine MakeScanLine(uint32_t seed, uint32_t raw, uint32_t inter, const std::vector<bool>& validPoints)
{
    sCalibScanLine line;
    line.dwNbRawArmPos = raw;
    for (uint32_t i = 0; i < kCalibMaxRawArmPos; ++i) {
        sCalibRawArmPos& pos = line.RawArmPositions[i];
        if (i >= raw) continue;
        // The second position is marked invalid, so lines with two or more positions carry both
        // states of the flag.
        pos.bValid = i == 1 ? 0 : 1;
        for (std::size_t h = 0; h < kCalibMaxLatches; ++h)
            for (std::size_t k = 0; k < kCalibMaxEncoders; ++k) {
                // Seed 2, position 3, latch 1, encoder 4 gives n = 2314, hence the reading {-2314,
                // 3314, 42314, 22314, 5314}. The sine word reaches the 16-bit limit first, at n =
                // 25535, so much larger seeds would wrap. Starting at 40000 also puts it above the
                // signed 16-bit range, where a signed read would show.
                const auto n = static_cast<int32_t>(seed * 1000 + 100 * i + 10 * h + k);
                pos.EncoderReadings[h][k] = {
                    -n, static_cast<uint16_t>(1000 + n), static_cast<uint16_t>(40000 + n),
                    static_cast<uint16_t>(20000 + n), static_cast<uint16_t>(3000 + n)};
            }
        pos.dwTimeStamp = 0x80000000u + seed * 100 + i;  // above 2^31: written signed in text rows
        pos.dwTriggerIndex = seed * 100 + 50 + i;
    }
    for (std::size_t j = 0; j < kCalibAuxBlockSize; ++j)
        line.AuxBlock[j] = static_cast<uint8_t>((seed * 7 + j) | 1);
    line.dwNbInterArmPos = inter;
    for (uint32_t i = 0; i < inter; ++i) {
        sCalibArmPos& pos = line.InterArmPositions[i];
        pos.bValid = i == 1 ? 0 : 1;
        FillArmPos(pos, seed, i + 1);
        // Sixteen values are set aside per seed: seed 2 starts at 0xABC00020 and seed 3 at
        // 0xABC00030, so up to 16 positions do not overlap with the next seed's.
        pos.dwExtra = 0xABC00000u + seed * 16 + i;
    }
    line.ArmPos.bValid = 1;
    FillArmPos(line.ArmPos, seed, 20);
    line.ArmPos.dwExtra = 77;
    for (std::size_t j = 0; j < 3; ++j) line.ProbeXYZ[j] = seed + 0.5 + j;
    for (std::size_t j = 0; j < 9; ++j) line.ProbeMatrix[j] = 0.0625 * j - seed;
    line.dwNbScanPoints = static_cast<uint32_t>(validPoints.size());
    // Without points the pointer stays null, and ExpectScanLinesEqual distinguishes null from an
    // allocated array.
    if (!validPoints.empty()) line.pScanPoints = std::make_unique<sCalibScanPoint[]>(validPoints.size());
    for (std::size_t i = 0; i < validPoints.size(); ++i) {
        const double base = seed + i + 0.1;  // not exact in single precision
        // A valid point stores its 1-based place rather than 1: {true, false, true, true} gives 1,
        // 0, 3, 4. A reader that reduced the flag to 0 or 1 would fail the comparison.
        line.pScanPoints[i] = {
            base, base + 1, base + 2, -0.3, 0.4, 0.5 + i, validPoints[i] ? static_cast<int32_t>(i + 1) : 0};
        // Counts up from the default of a new line, so that default must be zero.
        if (validPoints[i]) ++line.dwNbValidScanPoints;
    }
    line.iProbing = static_cast<int32_t>(seed) + 3;
    for (std::size_t j = 0; j < 3; ++j) line.VolXYZ[j] = 100.0 * seed + j + 0.75;
    for (std::size_t j = 0; j < 9; ++j) line.VolMatrix[j] = 0.5 * j - 1.0;
    // Negative for every sample seed (seed 1 gives -2), which exercises the sign of the field.
    line.iProbeFace = -static_cast<int32_t>(seed) - 1;
    line.dwLEDsUsed = 0x10 + seed;
    line.dwLEDsVisible = 0x20 + seed;
    return line;
}

// Replaces the scans already in `set` and leaves its header alone, so it can be combined with
// FillSampleHeader in either order.
void FillSampleBody(CCalibDataSet& set)
{
    set.m_LstScans.clear();
    sCalibScan& a = set.m_LstScans.emplace_back();
    a.Name = "Scan A";
    sCalibPass& p1 = a.LstPasses.emplace_back();
    p1.Name = "Pass 1";
    p1.LstPassElts.push_back(MakeScanLine(1, 3, 2, {true, false, true, true}));

    // Adding a scan may reallocate the list and invalidate `a` and `p1`, so the first scan has to
    // be complete before this line.
    sCalibScan& b = set.m_LstScans.emplace_back();
    b.Name = "Scan B";
    sCalibPass& p2 = b.LstPasses.emplace_back();
    p2.Name = "Pass 2";
    p2.LstPassElts.push_back(MakeScanLine(2, 11, 11, {}));
    p2.LstPassElts.push_back(MakeScanLine(3, 1, 0, {true, true}));
    // This may move the passes, so `p2` must not be used after it.
    b.LstPasses.emplace_back().Name = "Pass 3";
}

// Leaves the scans untouched. Values with structure, such as lists, dates and nested variables, go
// through Parse, the simple ones through typed setters. The first component identifier is the
// largest unsigned 64-bit number and the probe ID exceeds 32 bits, so narrower storage would lose
// them.
void FillSampleHeader(CCalibDataSet& set)
{
    cVariableList& vars = set.m_Vars;
    vars.SetString("Type", "ProbeCalibration");
    vars.Get("Script modification date").Parse("03/07/2024 08:05:09");
    vars.SetString("Script name", "probecal.kscript");
    vars.SetString("Computer name", "BENCH-07");
    vars.SetString("User name", "operator");
    vars.SetInt("Arm ID", 4711);
    vars.Get("Components identifiers").Parse("18446744073709551615;42");
    vars.SetInt("Nb encoders", 2);
    vars.Get("Artefact").Parse("Kind = Sphere; Diameter = 25.4");
    vars.SetDouble("Ambient temperature", 20.5);
    vars.Get("Encoders temperatures").Parse("21.25;22.5");
    vars.Get("Probe").Parse("ID = 1234567890123; Name = Ball 6mm");
    vars.Get("Angles calculation method").Parse("1;2;3");
    vars.SetDouble("Base temperature", -3.125);
    // The interpreter name and version are members of the data set itself, not entries of the
    // variable list.
    set.m_sScriptInterpreter = "KeltScript";
    set.m_sScriptInterpreterVersion = "2.4.1";
}

// Copies member by member because the owned point array rules out a default copy. A member missing
// here would silently take its default in the copy.
sCalibScanLine CopyScanLine(const sCalibScanLine& line)
{
    sCalibScanLine copy;
    copy.dwNbRawArmPos = line.dwNbRawArmPos;
    copy.RawArmPositions = line.RawArmPositions;
    copy.AuxBlock = line.AuxBlock;
    copy.dwNbInterArmPos = line.dwNbInterArmPos;
    copy.InterArmPositions = line.InterArmPositions;
    copy.ArmPos = line.ArmPos;
    copy.ProbeXYZ = line.ProbeXYZ;
    copy.ProbeMatrix = line.ProbeMatrix;
    copy.dwNbScanPoints = line.dwNbScanPoints;
    copy.dwNbValidScanPoints = line.dwNbValidScanPoints;
    // dwNbScanPoints is taken as the length of the array, so it must match the allocation. A null
    // array stays null whatever the count says.
    if (line.pScanPoints) {
        copy.pScanPoints = std::make_unique<sCalibScanPoint[]>(line.dwNbScanPoints);
        std::copy(line.pScanPoints.get(), line.pScanPoints.get() + line.dwNbScanPoints,
                  copy.pScanPoints.get());
    }
    copy.iProbing = line.iProbing;
    copy.VolXYZ = line.VolXYZ;
    copy.VolMatrix = line.VolMatrix;
    copy.iProbeFace = line.iProbeFace;
    copy.dwLEDsUsed = line.dwLEDsUsed;
    copy.dwLEDsVisible = line.dwLEDsVisible;
    return copy;
}

// Rebuilds the three levels of scans, passes and lines, in order. The result shares no point array
// with the source, so either may be changed or destroyed independently.
std::vector<sCalibScan> CopyScans(const std::vector<sCalibScan>& scans)
{
    std::vector<sCalibScan> copy;
    for (const sCalibScan& scan : scans) {
        sCalibScan& s = copy.emplace_back();
        s.Name = scan.Name;
        for (const sCalibPass& pass : scan.LstPasses) {
            sCalibPass& p = s.LstPasses.emplace_back();
            p.Name = pass.Name;
            for (const sCalibScanLine& line : pass.LstPassElts) p.LstPassElts.push_back(CopyScanLine(line));
        }
    }
    return copy;
}

// Versions 1 and 2 give the same result, as do 3 and 4. Versions 5 and 6 keep the line's own
// counts, the full auxiliary block and dwExtra of the intermediate positions; 6 adds the probe
// face and LED masks but narrows the points. iProbing and the Vol fields are kept by none of them.
sCalibScanLine KeptByVersion(const sCalibScanLine& line, uint32_t version, bool bValidOnly)
{
    sCalibScanLine out;
    std::size_t auxKept = 0;
    if (version <= 2) {
        out.dwNbRawArmPos = 1;
        CopyRawLatch0(line.RawArmPositions[0], out.RawArmPositions[0]);
        // Versions 1 and 2 are expected to report the position as valid and the trigger index as
        // 0, whatever the source line held.
        out.RawArmPositions[0].bValid = 1;
        out.RawArmPositions[0].dwTriggerIndex = 0;
    } else {
        // Versions 3 and 4 have fixed counts of 3 and 2. A line with only 1 raw position still
        // comes back with 3, the other two copied from its default slots.
        out.dwNbRawArmPos = version <= 4 ? 3 : line.dwNbRawArmPos;
        out.dwNbInterArmPos = version <= 4 ? 2 : line.dwNbInterArmPos;
        for (std::size_t i = 0; i < out.dwNbRawArmPos; ++i)
            CopyRawLatch0(line.RawArmPositions[i], out.RawArmPositions[i]);
        for (std::size_t i = 0; i < out.dwNbInterArmPos; ++i) {
            CopyArmPosLatch0(line.InterArmPositions[i], out.InterArmPositions[i]);
            if (version >= 5) out.InterArmPositions[i].dwExtra = line.InterArmPositions[i].dwExtra;
        }
        auxKept = version <= 4 ? 92 : kCalibAuxBlockSize;
    }
    std::copy_n(line.AuxBlock.begin(), auxKept, out.AuxBlock.begin());
    // dwExtra of the main position is not copied for any version, so the 77 set by MakeScanLine is
    // expected to vanish.
    CopyArmPosLatch0(line.ArmPos, out.ArmPos);
    if (version <= 2) out.ArmPos.bValid = 1;
    out.ProbeXYZ = line.ProbeXYZ;
    out.ProbeMatrix = line.ProbeMatrix;
    if (version == 6) {
        out.iProbeFace = line.iProbeFace;
        out.dwLEDsUsed = line.dwLEDsUsed;
        out.dwLEDsVisible = line.dwLEDsVisible;
    }
    // For versions 1 and 2 every point counts as valid. Otherwise the count comes from the source
    // line and does not depend on bValidOnly.
    out.dwNbValidScanPoints = version <= 2 ? line.dwNbScanPoints : line.dwNbValidScanPoints;
    std::vector<sCalibScanPoint> points;
    for (uint32_t i = 0; i < line.dwNbScanPoints; ++i) {
        sCalibScanPoint p = line.pScanPoints[i];
        // Has to come before the filter below: with the flag forced to 1, bValidOnly drops nothing
        // for versions 1 and 2.
        if (version <= 2) p.bValid = 1;
        if (bValidOnly && p.bValid == 0) continue;
        if (version == 6) {
            // Narrowing to float and widening back reproduces the single-precision rounding, so
            // 1.1 becomes roughly 1.10000002 and the exact comparison can hold.
            for (double* v : {&p.X, &p.Y, &p.Z, &p.I, &p.J, &p.K}) *v = static_cast<float>(*v);
        }
        points.push_back(p);
    }
    out.dwNbScanPoints = static_cast<uint32_t>(points.size());
    if (!points.empty()) {
        out.pScanPoints = std::make_unique<sCalibScanPoint[]>(points.size());
        std::copy(points.begin(), points.end(), out.pScanPoints.get());
    }
    return out;
}

// Only the first raw position contributes, with its time stamp, position, sine and cosine; carried
// words, trigger index, auxiliary block, counts and points stay at their defaults. Unlike the
// binary forms it keeps iProbing and the Vol fields. Both layout arguments must stay within the
// array sizes.
sCalibScanLine KeptByText(const sCalibScanLine& line, uint32_t nbEncoders, uint32_t nbLatches)
{
    sCalibScanLine out;
    sCalibRawArmPos& raw = out.RawArmPositions[0];
    raw.bValid = 1;
    raw.dwTimeStamp = line.RawArmPositions[0].dwTimeStamp;
    for (uint32_t h = 0; h < nbLatches; ++h)
        for (uint32_t k = 0; k < nbEncoders; ++k) {
            const sCalibEncoderReading& from = line.RawArmPositions[0].EncoderReadings[h][k];
            raw.EncoderReadings[h][k].lPosition = from.lPosition;
            raw.EncoderReadings[h][k].wSin = from.wSin;
            raw.EncoderReadings[h][k].wCos = from.wCos;
            out.ArmPos.Angles[h][k] = line.ArmPos.Angles[h][k];
            out.ArmPos.Directions[h][k] = line.ArmPos.Directions[h][k];
        }
    out.ProbeXYZ = line.ProbeXYZ;
    // Only the last three of the nine matrix elements survive in a row.
    for (std::size_t j = 6; j < 9; ++j) out.ProbeMatrix[j] = line.ProbeMatrix[j];
    out.iProbing = line.iProbing;
    out.VolXYZ = line.VolXYZ;
    out.VolMatrix = line.VolMatrix;
    out.iProbeFace = line.iProbeFace;
    out.dwLEDsUsed = line.dwLEDsUsed;
    out.dwLEDsVisible = line.dwLEDsVisible;
    return out;
}

// Compares the whole fixed arrays, not just the counted entries, so stray data left beyond
// dwNbRawArmPos or dwNbInterArmPos is reported too.
void ExpectScanLinesEqual(const sCalibScanLine& a, const sCalibScanLine& e)
{
    EXPECT_EQ(a.dwNbRawArmPos, e.dwNbRawArmPos) << "dwNbRawArmPos";
    for (std::size_t i = 0; i < kCalibMaxRawArmPos; ++i) {
        const std::string what = "RawArmPositions[" + std::to_string(i) + "]";
        EXPECT_EQ(a.RawArmPositions[i].bValid, e.RawArmPositions[i].bValid) << what << ".bValid";
        ExpectReadingsEqual(a.RawArmPositions[i].EncoderReadings, e.RawArmPositions[i].EncoderReadings,
                            what + ".EncoderReadings");
        EXPECT_EQ(a.RawArmPositions[i].dwTimeStamp, e.RawArmPositions[i].dwTimeStamp)
            << what << ".dwTimeStamp";
        EXPECT_EQ(a.RawArmPositions[i].dwTriggerIndex, e.RawArmPositions[i].dwTriggerIndex)
            << what << ".dwTriggerIndex";
    }
    EXPECT_EQ(a.AuxBlock, e.AuxBlock) << "AuxBlock";
    EXPECT_EQ(a.dwNbInterArmPos, e.dwNbInterArmPos) << "dwNbInterArmPos";
    for (std::size_t i = 0; i < kCalibMaxInterArmPos; ++i)
        ExpectArmPosEqual(a.InterArmPositions[i], e.InterArmPositions[i],
                          "InterArmPositions[" + std::to_string(i) + "]");
    ExpectArmPosEqual(a.ArmPos, e.ArmPos, "ArmPos");
    EXPECT_EQ(a.ProbeXYZ, e.ProbeXYZ) << "ProbeXYZ";
    EXPECT_EQ(a.ProbeMatrix, e.ProbeMatrix) << "ProbeMatrix";
    EXPECT_EQ(a.dwNbScanPoints, e.dwNbScanPoints) << "dwNbScanPoints";
    EXPECT_EQ(a.dwNbValidScanPoints, e.dwNbValidScanPoints) << "dwNbValidScanPoints";
    EXPECT_EQ(a.pScanPoints == nullptr, e.pScanPoints == nullptr) << "pScanPoints";
    // Points are read only if both arrays exist and the counts agree, which keeps the index inside
    // both. The checks above have already reported any mismatch.
    if (a.pScanPoints && e.pScanPoints && a.dwNbScanPoints == e.dwNbScanPoints)
        for (uint32_t i = 0; i < a.dwNbScanPoints; ++i) {
            const sCalibScanPoint& p = a.pScanPoints[i];
            const sCalibScanPoint& q = e.pScanPoints[i];
            const std::string what = "pScanPoints[" + std::to_string(i) + "]";
            EXPECT_EQ(p.X, q.X) << what << ".X";
            EXPECT_EQ(p.Y, q.Y) << what << ".Y";
            EXPECT_EQ(p.Z, q.Z) << what << ".Z";
            EXPECT_EQ(p.I, q.I) << what << ".I";
            EXPECT_EQ(p.J, q.J) << what << ".J";
            EXPECT_EQ(p.K, q.K) << what << ".K";
            EXPECT_EQ(p.bValid, q.bValid) << what << ".bValid";
        }
    EXPECT_EQ(a.iProbing, e.iProbing) << "iProbing";
    EXPECT_EQ(a.VolXYZ, e.VolXYZ) << "VolXYZ";
    EXPECT_EQ(a.VolMatrix, e.VolMatrix) << "VolMatrix";
    EXPECT_EQ(a.iProbeFace, e.iProbeFace) << "iProbeFace";
    EXPECT_EQ(a.dwLEDsUsed, e.dwLEDsUsed) << "dwLEDsUsed";
    EXPECT_EQ(a.dwLEDsVisible, e.dwLEDsVisible) << "dwLEDsVisible";
}

// Size mismatches are fatal because the loops use one index for both sides. A fatal check only
// leaves this function; the calling test continues. The traces add the scan, pass and line numbers
// to failures raised in ExpectScanLinesEqual.
void ExpectScansEqual(const std::vector<sCalibScan>& actual, const std::vector<sCalibScan>& expected)
{
    ASSERT_EQ(actual.size(), expected.size()) << "number of scans";
    for (std::size_t s = 0; s < actual.size(); ++s) {
        SCOPED_TRACE("scan " + std::to_string(s));
        EXPECT_EQ(actual[s].Name, expected[s].Name);
        ASSERT_EQ(actual[s].LstPasses.size(), expected[s].LstPasses.size()) << "number of passes";
        for (std::size_t p = 0; p < actual[s].LstPasses.size(); ++p) {
            SCOPED_TRACE("pass " + std::to_string(p));
            const sCalibPass& a = actual[s].LstPasses[p];
            const sCalibPass& e = expected[s].LstPasses[p];
            EXPECT_EQ(a.Name, e.Name);
            ASSERT_EQ(a.LstPassElts.size(), e.LstPassElts.size()) << "number of scan lines";
            for (std::size_t l = 0; l < a.LstPassElts.size(); ++l) {
                SCOPED_TRACE("scan line " + std::to_string(l));
                ExpectScanLinesEqual(a.LstPassElts[l], e.LstPassElts[l]);
            }
        }
    }
}

// The end is measured from the file size, not searched for, so a binary body may itself contain
// the closing bytes. The file must end exactly with the closing tag and CR LF, which is not
// verified. With 20 bytes of header and a 3-byte body the file has 20 + 8 + 3 + 11 = 42 bytes, and
// 42 - 11 - 28 = 3 are returned. A missing opening tag or a file that is too short gives an empty
// string, as does an empty body.
std::string BodyOf(const std::string& file)
{
    const std::string open = "<Body>\r\n";
    const std::string close = "\r\n</Body>\r\n";
    const std::size_t start = file.find(open);
    if (start == std::string::npos || file.size() < start + open.size() + close.size()) return {};
    const std::size_t from = start + open.size();
    return file.substr(from, file.size() - close.size() - from);
}

// KELT_CALIB_GOLDEN_DIR has to be defined as a string literal when this file is compiled.
std::filesystem::path GoldenFolder()
{
    return std::filesystem::path(KELT_CALIB_GOLDEN_DIR);
}

// Only the presence of the variable counts; setting it to 0 also turns updating on.
bool UpdatingGolden()
{
    return std::getenv("KELT_UPDATE_GOLDEN") != nullptr;
}

}  // namespace calibtest
