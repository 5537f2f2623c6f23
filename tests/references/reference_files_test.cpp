// The reference files: each kind read and written back byte for byte, the
// leapfrog transform kept exactly, the reference-holder text, and malformed files
// refused with their codes and log lines.

#include <cmath>

#include <gtest/gtest.h>

#include "references/components/leapfrog.h"
#include "references/components/vaq.h"
#include "references/files/reference_factory.h"
#include "references/holder/reference_holder.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/references/reference_test_support.h"

namespace {

using namespace reftest;

// Feeds reference texts to the readers and judges them largely by what ExportVarsBlock writes
// back. Inputs are sample files or literal bytes that WriteInput puts into the temporary folder;
// Init, InitFromText, the factory or the holder then reads them. Refusals are checked from several
// sides: the returned code, the log line, for which a GlobalLogCapture must exist before the call,
// and the state of the object afterwards. The holder tests at the end wrap the same file contents
// in [SOR] and [EOR] blocks and check what survives.
std::string Written(cReference& reference)
{
    std::string text;
    // ASSERT returns without a value and so cannot be used in a function that returns a string;
    // EXPECT reports the failure and goes on.
    EXPECT_EQ(reference.ExportVarsBlock(text, ""), 0u);
    return text;
}

// The bytes given by the caller spell out their own line ends, because several readers' rules and
// the exact comparisons depend on them.
std::filesystem::path WriteInput(std::string_view name, std::string_view bytes)
{
    const std::filesystem::path path = TempFolder() / std::string(name);
    WriteFileBytes(path, bytes);
    return path;
}

TEST(ReferenceFiles, EachKindIsWrittenBackByteForByte)
{
    for (const std::filesystem::path& path :
         {DataReferences() / "DemoGrid.vaq", DataReferences() / "DemoLeapfrog.leap",
          TestReferences() / "Tool.vaq", TestReferences() / "Space.vaq", TestReferences() / "PartLocator.vaq",
          TestReferences() / "TempLeap.leap"}) {
        SCOPED_TRACE(path.filename().string());
        std::unique_ptr<cReference> reference = LoadReference(path);
        ASSERT_NE(reference, nullptr);
        const std::string written = Written(*reference);
        EXPECT_EQ(written, ReadFileBytes(path));
        // And again: writing adds nothing (no line end grows on the point data).
        std::unique_ptr<cReference> again = MakeReferenceOfKind(reference->m_nKind);
        // This pass starts from the text in memory and a fresh object of the same kind, so
        // InitFromText must accept what the writer produced just as the file reader accepted the
        // sample.
        ASSERT_EQ(again->InitFromText(written, 1), 0u);
        EXPECT_EQ(Written(*again), written);
    }
}

TEST(ReferenceFiles, FileKindsAreToldApartByTheirContent)
{
    // Four of the five files share the ending .vaq, so the ending alone cannot decide which class
    // is made.
    const struct {
        const char* file;
        const char* kindName;
        int32_t kind;
    } cases[] = {{"DemoGrid.vaq", "GridVAQ", REFERENCE_GRID_LOCATOR},
                 {"DemoLeapfrog.leap", "Leapfrog", REFERENCE_LEAPFROG},
                 {"Tool.vaq", "TooVAQ", REFERENCE_TOOL_LOCATOR},
                 {"Space.vaq", "SpaceVAQ", REFERENCE_SPACE_LOCATOR},
                 {"PartLocator.vaq", "PartVAQ", REFERENCE_PART_LOCATOR}};
    for (const auto& c : cases) {
        const std::filesystem::path folder =
            std::string(c.file).starts_with("Demo") ? DataReferences() : TestReferences();
        std::unique_ptr<cReference> reference = LoadReference(folder / c.file);
        ASSERT_NE(reference, nullptr) << c.file;
        EXPECT_EQ(reference->GetKindName(), c.kindName);
        EXPECT_EQ(reference->m_nKind, c.kind);
    }
    // The factory reports a file that is not there by a null pointer, not by a code.
    EXPECT_EQ(CreateReferenceFromFile((TempFolder() / "missing.vaq").string()), nullptr);
}

TEST(ReferenceFiles, LeapfrogTransformReloadsExactly)
{
    cLeapfrog leapfrog;
    // Export refuses an object that is not loaded, so a plain text is read first and its transform
    // is then overwritten in memory.
    ASSERT_EQ(leapfrog.InitFromText("257\nMove\n2\n7\n7\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n0 0 0\n1 1 1\n", 1), 0u);
    const double angle = 0.1234567890123;
    leapfrog.m_Transform.R[0] = {std::cos(angle), -std::sin(angle), 0.0};
    leapfrog.m_Transform.R[1] = {std::sin(angle), std::cos(angle), 0.0};
    // These values do not survive short decimal output: six significant digits, as the locator
    // writer uses, would turn 1234.5678901234567 into 1234.57. The leapfrog writer therefore needs
    // nearly the full precision of a double.
    leapfrog.m_Transform.T = {1234.5678901234567, -0.1, 1.0 / 3.0};
    leapfrog.m_Transform.O = {0.30000000000000004, 2e-17, -987.6543210987};
    const std::filesystem::path path = WriteInput("move.leap", Written(leapfrog));

    cLeapfrog reloaded;
    ASSERT_EQ(reloaded.Init(path.string()), 0u);
    const sGeoTransform& a = leapfrog.m_Transform;
    const sGeoTransform& b = reloaded.m_Transform;
    for (int row = 0; row < 3; ++row) {
        // Near 1234 neighbouring doubles lie about 2.3e-13 apart, so 1e-12 allows only some four
        // steps of rounding in the largest value.
        EXPECT_NEAR(a.R[row].x, b.R[row].x, 1e-12);
        EXPECT_NEAR(a.R[row].y, b.R[row].y, 1e-12);
        EXPECT_NEAR(a.R[row].z, b.R[row].z, 1e-12);
        EXPECT_NEAR(a.S[row], b.S[row], 1e-12);
    }
    for (const auto& [p, q] : {std::pair(a.T, b.T), std::pair(a.O, b.O)}) {
        EXPECT_NEAR(p.x, q.x, 1e-12);
        EXPECT_NEAR(p.y, q.y, 1e-12);
        EXPECT_NEAR(p.z, q.z, 1e-12);
    }
    EXPECT_EQ(reloaded.GetId(), 7u);
}

TEST(ReferenceFiles, LocatorReaderRules)
{
    // An empty name becomes customer-location-serial; a tab in the point data reads as
    // two blanks; headers may come in any order, the last of two wins.
    const std::filesystem::path path =
        WriteInput("rules.vaq",
                   "[Customer]\r\nACME\r\n[NAME]\r\n\r\n[GUID]\r\nFIRST\r\n[Location]\r\nHall "
                   "3\r\n[GUID]\r\n0123-4567-89ab\r\n"
                   "[Serial Number]\r\nS9\r\n$$\r\n1 1 0.5 6 2\r\n1\t2 3 0 0 1\r\n");
    cSpaceVAQ locator;
    ASSERT_EQ(locator.Init(path.string()), 0u);
    // The name is put together only once the headers are all read: the empty [NAME] line comes
    // before [Location] and [Serial Number], yet both of their values are in it.
    EXPECT_EQ(locator.m_strName, "ACME-Hall 3-S9");
    EXPECT_EQ(locator.m_strGUID, "0123-4567-89ab");
    // Twelve hex digits remain without the dashes, and they are taken as they are, with no zeros
    // added behind them to make sixteen.
    EXPECT_EQ(locator.GetId(), 0x0123456789abu);
    EXPECT_EQ(locator.GetDescription(), "1  2 3 0 0 1\r\n");
    // The writer keeps the file's tolerance though every check sets the match
    // tolerance, and writes reals with six significant digits.
    locator.m_dReferenceDiameter = 6.123456789;
    // One reading is enough to run a check, which sets m_dTolerance to 0.6 for a stream made with
    // 0.3. The 0.5 from the file has to be kept apart from it, or the values line written below
    // would change with use.
    cProbeStream(locator, 0.3).Reading({0, 0, 0});
    EXPECT_DOUBLE_EQ(locator.m_dTolerance, 0.6);
    const std::string written = Written(locator);
    EXPECT_NE(written.find("$$\r\n1 1 0.5 6.12346 2\r\n"), std::string::npos) << written;
}

// A locator file loads, but a macro line that names no program of the macros
// folder is refused (logged) and not kept, so it is written nowhere either.
TEST(ReferenceFiles, MacrosOutsideTheMacrosFolderAreDroppedAtLoading)
{
    // The arguments after the program belong to the macro line, so the folder check has to look at
    // the program alone and still keep the whole line.
    const std::string allowed = MacroProgram("unlocked.sh").string() + " --plate 4";
    const std::string shell = "/bin/sh -c \"touch /tmp/kelt-never\"";
    const std::filesystem::path path = WriteInput(
        "macros.vaq", "[GUID]\r\n0123-4567\r\n[MacroEngaged]\r\n" + shell + "\r\n[MacroDisengaged]\r\n" +
                          allowed + "\r\n$$\r\n1 1 0.5 6 2\r\n1 2 3 0 0 1\r\n");
    testsupport::GlobalLogCapture log;
    cSpaceVAQ locator;
    // Each macro line is judged by itself: refusing the first neither fails the load nor touches
    // the second.
    ASSERT_EQ(locator.Init(path.string()), 0u);
    EXPECT_EQ(locator.m_strMacroEngaged, "");
    EXPECT_EQ(locator.m_strMacroDisengaged, allowed);
    EXPECT_NE(log.Text().find("Reference macro '" + shell + "' refused"), std::string::npos) << log.Text();
    const std::string written = Written(locator);
    // The [MacroEngaged] header is still written, with an empty line under it, when no macro was
    // kept.
    EXPECT_NE(written.find("[MacroEngaged]\r\n\r\n[MacroDisengaged]\r\n" + allowed + "\r\n"),
              std::string::npos)
        << written;
}

TEST(ReferenceFiles, MalformedFilesAreRefusedWithTheirCodes)
{
    // The code shows how far a locator file got: no GUID is a file access error, while trouble
    // from the values line on is a format error, and there the log text tells the cases apart. "1
    // 2 0.2 6 2" asks for two points of six numbers, so one point ends the stream too early.
    // Counts are judged before point data is read: the cases with 100000 x 100000 and -3 x 3 hold
    // no points and still give the range message.
    const struct {
        const char* name;
        std::string bytes;
        bool leapfrog;
        ResultCode code;
        const char* logged;
    } cases[] = {
        {"no GUID", "[NAME]\r\nx\r\n$$\r\n1 1 0.2 6 2\r\n0 0 0 0 0 1\r\n", false, ORX_ERROR_FILE_ACCESS,
         "cVAQ::Init"},
        {"short values line", "[GUID]\r\n12\r\n$$\r\n1 1 0.2 6\r\n", false, ORX_ERROR_INVALID_FORMAT,
         "Invalid VAQ file: "},
        {"values line missing", "[GUID]\r\n12\r\n$$", false, ORX_ERROR_INVALID_FORMAT, "Invalid VAQ file: "},
        {"too few numbers", "[GUID]\r\n12\r\n$$\r\n1 2 0.2 6 2\r\n0 0 0 0 0 1\r\n", false,
         ORX_ERROR_INVALID_FORMAT, "End of stream reached"},
        {"word that is no number", "[GUID]\r\n12\r\n$$\r\n1 1 0.2 6 1\r\n0 zero 0\r\n", false,
         ORX_ERROR_INVALID_FORMAT, "Error reading double value"},
        {"a number that is not finite", "[GUID]\r\n12\r\n$$\r\n1 1 0.2 6 1\r\n0 nan 0\r\n", false,
         ORX_ERROR_INVALID_FORMAT, "Error reading double value"},
        {"seat count too large", "[GUID]\r\n12\r\n$$\r\n100000 100000 0.2 6 1\r\n", false,
         ORX_ERROR_INVALID_FORMAT, "Seat count 100000 x 100000 out of range"},
        {"negative seat count", "[GUID]\r\n12\r\n$$\r\n-3 3 0.2 6 2\r\n", false, ORX_ERROR_INVALID_FORMAT,
         "Seat count -3 x 3 out of range"},
        {"part feature count too large", "[GUID]\r\n12\r\n$$\r\n5000 1 0.2 6 8\r\n", false,
         ORX_ERROR_INVALID_FORMAT, "Feature count 5000 out of range"},
        {"part point count too large", "[GUID]\r\n12\r\n$$\r\n1 1 0.2 6 8\r\nF\r\n17 2\r\n", false,
         ORX_ERROR_INVALID_FORMAT, "Point count 17 out of range"},
        {"leapfrog first line 258", "258\r\nx\r\n1\r\n1\r\n1\r\n", true, ORX_ERROR_MEMORY_ALLOCATION,
         "cLeapfrog::Init"},
        {"empty leapfrog", "", true, ORX_ERROR_MEMORY_ALLOCATION, "Invalid Leap File"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = WriteInput("malformed.ref", c.bytes);
        // The capture is made inside the loop so that each case is matched against its own log
        // lines.
        testsupport::GlobalLogCapture log;
        // A grid locator serves for the locator cases even where the values line ends in 2 or 8,
        // because the points are read by the kind in the file and not by the class. Both arms are
        // converted to the base pointer, as the conditional operator finds no common type for the
        // two unique_ptrs.
        std::unique_ptr<cReference> reference =
            c.leapfrog ? std::unique_ptr<cReference>(std::make_unique<cLeapfrog>())
                       : std::unique_ptr<cReference>(std::make_unique<cGridVAQ>());
        EXPECT_EQ(reference->Init(path.string()), c.code);
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
        // A failed load must leave the object unloaded, so that export refuses it instead of
        // writing half-read values.
        EXPECT_EQ(reference->m_bLoaded, 0);
        std::string text;
        EXPECT_EQ(reference->ExportVarsBlock(text, ""), ORX_ERROR_NOT_INITIALIZED);
    }
    testsupport::GlobalLogCapture log;
    // The code for a missing file depends on the class: a locator gives the format error, a
    // leapfrog the file access error. Callers cannot test for one code only.
    cGridVAQ missing;
    EXPECT_EQ(missing.Init((TempFolder() / "none.vaq").string()), ORX_ERROR_INVALID_FORMAT);
    EXPECT_NE(log.Text().find("Error opening file: "), std::string::npos);
    cLeapfrog missingLeap;
    EXPECT_EQ(missingLeap.Init((TempFolder() / "none.leap").string()), ORX_ERROR_FILE_ACCESS);
}

TEST(ReferenceFiles, FileWithoutValuesLineFitsNoLocatorClass)
{
    const std::filesystem::path path = WriteInput("novalues.vaq", "[GUID]\r\n12\r\n[NAME]\r\nx\r\n");
    cGridVAQ locator;
    // Preset to true so that the test sees it cleared. The call itself returns 0, and the misfit
    // shows only in this flag and in the kind, which stays 0.
    bool ok = true;
    EXPECT_EQ(locator.LoadAndCheckKind(path.string(), &ok), 0u);
    EXPECT_FALSE(ok);
    EXPECT_EQ(locator.m_nKind, 0);
    EXPECT_EQ(CreateReferenceFromFile(path.string()), nullptr);
}

TEST(ReferenceFiles, GridsTooSmallToLockAreWarnedAbout)
{
    const std::filesystem::path path = WriteInput("small.vaq",
                                                  "[GUID]\r\n12\r\n[NAME]\r\nStrip\r\n$$\r\n2 5 0.2 6 1\r\n"
                                                  "0 0 0\r\n0 1 0\r\n0 2 0\r\n0 3 0\r\n0 4 0\r\n"
                                                  "1 0 0\r\n1 1 0\r\n1 2 0\r\n1 3 0\r\n1 4 0\r\n");
    testsupport::GlobalLogCapture log;
    cGridVAQ locator;
    // The values line "2 5" means two columns and five rows, followed by ten points of three
    // numbers. The grid still loads with code 0, so the warning is the only sign of the problem.
    ASSERT_EQ(locator.Init(path.string()), 0u);
    EXPECT_NE(log.Text().find("Grid locator 'Strip' has 2 columns and 5 rows"), std::string::npos)
        << log.Text();
}

TEST(HolderText, BlocksAreReadAndWrittenBack)
{
    const std::string grid = ReadFileBytes(DataReferences() / "DemoGrid.vaq");
    const std::string leap = ReadFileBytes(DataReferences() / "DemoLeapfrog.leap");
    // A "[SOR]" with blanks before it is still found; a block of kind 3 is skipped.
    const std::string text = "  [SOR]\r\n1\r\n1\r\n0\r\n1\r\n" + grid +
                             "[EOR]\r\n[SOR]\r\n3\r\n1\r\n0\r\n0\r\nodd\r\n[EOR]\r\n" +
                             "[SOR]\r\n257\r\n1\r\n1\r\n0\r\n" + leap + "[EOR]\r\n";
    cReferenceHolder holder(TempFolder() / "KELT_TEMP_REFS.txt");
    // Four lines follow each [SOR]: the kind, then the enabled, locked and excluded flags. The
    // grid block has 1, 1, 0, 1 and the leapfrog block 257, 1, 1, 0, and the checks below pick out
    // flags that are set. They belong to the block, not to the reference's own text.
    ASSERT_EQ(holder.Init(text.data(), text.size()), 0u);
    ASSERT_EQ(holder.GetCount(), 2u);
    cReference* first = nullptr;
    cReference* second = nullptr;
    ASSERT_EQ(holder.GetReferenceByIndex(0, &first), 0u);
    // The skipped block takes no position, so the leapfrog behind it is at index 1 and not 2.
    ASSERT_EQ(holder.GetReferenceByIndex(1, &second), 0u);
    EXPECT_EQ(first->GetKindName(), "GridVAQ");
    EXPECT_EQ(first->m_bEnabled, 1);
    EXPECT_EQ(first->m_bExcluded, 1);
    EXPECT_EQ(second->m_bLocked, 1);

    std::string written;
    ASSERT_EQ(holder.ExportVarsBlock(&written), 0u);
    // The output is the input without the blanks before the first [SOR] and without the skipped
    // block; the texts of the two references go in unchanged.
    EXPECT_EQ(written, "[SOR]\r\n1\r\n1\r\n0\r\n1\r\n" + grid + "[EOR]\r\n[SOR]\r\n257\r\n1\r\n1\r\n0\r\n" +
                           leap + "[EOR]\r\n");
    // The same text read again holds nothing twice.
    ASSERT_EQ(holder.Init(written.data(), written.size()), 0u);
    EXPECT_EQ(holder.GetCount(), 2u);
    // A null target is refused with a code instead of being written to.
    EXPECT_EQ(holder.ExportVarsBlock(nullptr), ORX_ERROR_BAD_ARGUMENT);
}

TEST(HolderText, BrokenBlocksStopOrAreDropped)
{
    const std::string leap = ReadFileBytes(DataReferences() / "DemoLeapfrog.leap");
    {
        // A block that does not load stops the reader with its code.
        const std::string text =
            "[SOR]\r\n257\r\n1\r\n0\r\n0\r\n258\r\n[EOR]\r\n[SOR]\r\n257\r\n1\r\n0\r\n0\r\n" + leap +
            "[EOR]\r\n";
        testsupport::GlobalLogCapture log;
        cReferenceHolder holder(TempFolder() / "KELT_TEMP_REFS.txt");
        // The holder passes on the code that the leapfrog reader gives for a first line of 258.
        // The sound block behind it is not read, which is why the count is 0 and not 1.
        EXPECT_EQ(holder.Init(text.data(), text.size()), ORX_ERROR_MEMORY_ALLOCATION);
        EXPECT_EQ(holder.GetCount(), 0u);
        EXPECT_NE(log.Text().find("cReferenceHolder::Init"), std::string::npos);
        EXPECT_NE(log.Text().find("Error converting reference"), std::string::npos);
    }
    {
        // A block that the text ends before its "[EOR]" is dropped.
        const std::string text = "[SOR]\r\n257\r\n1\r\n0\r\n0\r\n" + leap;
        cReferenceHolder holder(TempFolder() / "KELT_TEMP_REFS.txt");
        // Unlike a block that does not load, this is no error: the code is 0, and a caller can
        // notice the loss only by the count.
        EXPECT_EQ(holder.Init(text.data(), text.size()), 0u);
        EXPECT_EQ(holder.GetCount(), 0u);
    }
}

}  // namespace
