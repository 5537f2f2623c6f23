// The small operations of the reference components: ids from GUID texts, status
// texts and item names, the leapfrog from six points and its check, the text
// loading of a locator through a private temporary file.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "references/components/leapfrog.h"
#include "references/components/vaq.h"
#include "references/files/reference_folders.h"
#include "references/geometry/geometry_transforms.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/references/reference_test_support.h"

namespace {

using namespace reftest;

// Drives the components directly, without a holder, and compares each result with literal expected
// values. Locators are mostly filled in field by field, while leapfrogs are built from point text,
// from transforms set by hand or from the file layout passed as a string. The Check test carries
// state from one call to the next through a shared sReferenceReading, so the order of its calls
// matters. The last but one test works on the data folder itself, moves it aside for a while and
// has to put it back.
TEST(ReferenceComponents, IdIsTheGuidsFirstSixteenHexDigits)
{
    // Dashes are skipped and conversion stops at the first other character that is no hex digit,
    // so 12ab-g9 gives 0x12ab and a leading brace gives 0. In the full GUID the digits after
    // 3F2504E0-4F89-11D3 must not push the earlier ones out.
    const struct {
        const char* guid;
        uint64_t id;
    } cases[] = {
        {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", 0x3F2504E04F8911D3u},
        {"{3F2504E0-4F89-11D3-9A0C-0305E82C3301}", 0},
        {"12ab-g9", 0x12ab},
        {"", 0},
        {"ffffffffffffffffff", 0xffffffffffffffffu},
    };
    for (const auto& c : cases) {
        cGridVAQ locator;
        locator.m_strGUID = c.guid;
        EXPECT_EQ(locator.GetId(), c.id) << c.guid;
    }
}

TEST(ReferenceComponents, StatusTextsPerKind)
{
    cGridVAQ grid;
    cSpaceVAQ space;
    cTooVAQ tool;
    cPartVAQ part;
    cLeapfrog leapfrog;
    for (cVAQ* locator : std::initializer_list<cVAQ*>{&grid, &space, &tool, &part}) {
        locator->m_strName = "Plate";
        locator->m_dBestFit = 0.0123;
    }
    tool.m_strItemName = "Drill-A";
    // In these cases the fit line needs result 1, the flag and a grid or space locator; 0.0123 is
    // printed with three decimals as 0.012. With the fit line a blank stays between LOCKED and the
    // line break, and the exact comparison depends on it. The tool locator shows its item name
    // where the others show m_strName.
    const struct {
        cReference* reference;
        int result;
        bool showBestFit;
        const char* text;
    } cases[] = {
        {&grid, 1, true, "Plate\r\nGRIDVAQ - LOCKED \r\nBest Fit:    0.012"},
        {&grid, 1, false, "Plate\r\nGRIDVAQ - LOCKED"},
        {&grid, 2, true, "Plate\r\nGRIDVAQ - UNLOCKED"},
        {&space, 1, true, "Plate\r\nSPACEVAQ - LOCKED \r\nBest Fit:    0.012"},
        {&space, 2, false, "Plate\r\nSPACEVAQ - UNLOCKED"},
        {&part, 1, true, "Plate\r\nPARTVAQ - LOCKED"},
        {&part, 2, true, "Plate\r\nPARTVAQ - UNLOCKED"},
        {&tool, 1, true, "Part: Drill-A\r\nTOOVAQ - LOCKED"},
        {&tool, 2, true, "Part: Drill-A\r\nTOOVAQ - UNLOCKED"},
        {&leapfrog, 1, true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.reference->GetStatusText(c.result, c.showBestFit), c.text) << c.text;
    // Results other than 1 and 2 give an empty text for each kind, even when the fit is asked for.
    for (cReference* reference : std::initializer_list<cReference*>{&grid, &space, &tool, &part, &leapfrog})
        for (int result : {0, 3, 4}) EXPECT_EQ(reference->GetStatusText(result, true), "");
    // Only the tool locator names an item.
    for (cReference* reference : std::initializer_list<cReference*>{&grid, &space, &part, &leapfrog})
        EXPECT_EQ(reference->GetItemName(), "");
    EXPECT_EQ(tool.GetItemName(), "Drill-A");
}

TEST(ReferenceComponents, LockStateFollowsTheFlags)
{
    cLeapfrog leapfrog;
    EXPECT_EQ(leapfrog.GetLockState(), 0);
    leapfrog.m_bEnabled = 1;
    EXPECT_EQ(leapfrog.GetLockState(), 1);
    leapfrog.m_bLocked = 1;
    EXPECT_EQ(leapfrog.GetLockState(), 2);
}

TEST(Leapfrog, SixPointsGiveTheMoveAndTheCreationTime)
{
    // InitFromPoints takes the id from the clock, so a fixed time in Unix milliseconds makes it
    // predictable.
    platform::FakeClock clock(1700000000000);
    cLeapfrog same;
    ASSERT_EQ(same.InitFromPoints("0 0 0\n100 0 0\n0 50 0\n0 0 0\n100 0 0\n0 50 0\n", clock), 0u);
    // 11644473600000 ms lie between 1601 and 1970, and the factor 10000 turns milliseconds into
    // 100 ns ticks, which gives a Windows FILETIME. The GUID text is the same number in decimal.
    const uint64_t fileTime = (1700000000000ull + 11644473600000ull) * 10000ull;
    EXPECT_EQ(same.GetId(), fileTime);
    EXPECT_EQ(same.m_strGUID, std::to_string(fileTime));
    EXPECT_EQ(same.m_nKind, REFERENCE_LEAPFROG);
    EXPECT_EQ(same.m_bLoaded, 1);
    for (int row = 0; row < 3; ++row) {
        EXPECT_NEAR(same.m_Transform.R[row].x, row == 0 ? 1.0 : 0.0, 1e-9);
        EXPECT_NEAR(same.m_Transform.R[row].y, row == 1 ? 1.0 : 0.0, 1e-9);
        EXPECT_NEAR(same.m_Transform.R[row].z, row == 2 ? 1.0 : 0.0, 1e-9);
    }

    // After the move the targets lie 90 degrees further about z and 10 mm higher.
    cLeapfrog moved;
    ASSERT_EQ(moved.InitFromPoints("0 0 0\n100 0 0\n0 50 0\n0 0 10\n0 100 10\n-50 0 10\n", clock), 0u);
    // The transform leads from the positions after the move back to those before it: (-50, 0, 10)
    // is the sixth point and has to land on the third, (0, 50, 0). One span is both input and
    // output, so the points are changed in place.
    sGeoPoint after{-50, 0, 10};
    GeoTransformPoints(std::span(&after, 1), std::span(&after, 1), moved.m_Transform, kGeoScaleNone);
    EXPECT_NEAR(after.x, 0.0, 1e-6);
    EXPECT_NEAR(after.y, 50.0, 1e-6);
    EXPECT_NEAR(after.z, 0.0, 1e-6);

    cLeapfrog shortLine;
    EXPECT_EQ(shortLine.InitFromPoints("0 0 0\n1 0\n0 1 0\n0 0 0\n1 0 0\n0 1 0\n", clock),
              ORX_ERROR_NOT_INITIALIZED);
    // Three points on one line leave the rotation about that line undetermined, so no transform
    // can be given.
    cLeapfrog collinear;
    EXPECT_EQ(collinear.InitFromPoints("0 0 0\n1 0 0\n2 0 0\n0 0 0\n1 0 0\n2 0 0\n", clock),
              ORX_ERROR_NOT_INITIALIZED);
}

TEST(Leapfrog, ActiveLeapfrogCarriesTheReadingByTheAccumulatedMoves)
{
    cLeapfrog first;
    cLeapfrog second;
    first.m_Transform.O = {10, 0, 0};
    second.m_Transform.O = {0, 5, 0};
    // Only second is locked. Checking first leaves the frames alone but adds its (10, 0, 0) to the
    // reading; second then applies both offsets, and (1, 1, 1) becomes (11, 6, 1).
    second.m_bLocked = 1;
    sReferenceReading reading;
    sGeoFrame probe = ProbeFrameAt({1, 1, 1});
    sGeoFrame arm = probe;
    EXPECT_EQ(first.Check(probe, arm, reading), REFERENCE_NO_CHANGE);
    EXPECT_EQ(probe.origin.x, 1.0) << "an inactive leapfrog leaves the reading";
    EXPECT_EQ(second.Check(probe, arm, reading), REFERENCE_ACTIVE);
    EXPECT_NEAR(probe.origin.x, 11.0, 1e-12);
    EXPECT_NEAR(probe.origin.y, 6.0, 1e-12);
    EXPECT_NEAR(arm.origin.y, 6.0, 1e-12);

    // Temporary leapfrogs accumulate apart from the others.
    cLeapfrog temporary;
    temporary.m_nStorage = REFERENCE_STORAGE_TEMPORARY;
    temporary.m_bLocked = 1;
    sReferenceReading other;
    // If temporary and stored leapfrogs shared one sum, this offset would bring x to 100 instead
    // of 0.
    other.StoredLeapfrogs.O = {100, 0, 0};
    sGeoFrame frame = ProbeFrameAt({0, 0, 0});
    EXPECT_EQ(temporary.Check(frame, frame, other), REFERENCE_ACTIVE);
    EXPECT_NEAR(frame.origin.x, 0.0, 1e-12);
}

TEST(ReferenceComponents, TextLoadOfALocatorUsesAPrivateFileThatIsGone)
{
    const std::string text = ReadFileBytes(TestReferences() / "Space.vaq");
    const std::filesystem::path folder = ReferencesDataFolder();
    std::filesystem::create_directories(folder);
    const auto listing = [&] {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
        return files;
    };
    // Comparing two listings, rather than expecting an empty folder, allows for files that were
    // already there.
    const std::vector<std::filesystem::path> before = listing();
    cSpaceVAQ locator;
    ASSERT_EQ(locator.InitFromText(text, 1), 0u);
    EXPECT_EQ(locator.m_strName, "Space frame");
    EXPECT_EQ(listing(), before) << "the temporary file is deleted";

    // It is made in the service's data folder only: without a writable folder
    // the load fails with the file error, and nothing goes elsewhere.
    const std::filesystem::path moved = folder.string() + ".moved";
    std::filesystem::rename(folder, moved);
    // A plain file under the folder's name makes creating anything inside it fail whatever rights
    // the test runs with; taking away write permission would not stop root.
    reftest::WriteFileBytes(folder, "not a folder");
    testsupport::GlobalLogCapture log;
    cSpaceVAQ refused;
    EXPECT_EQ(refused.InitFromText(text, 1), ORX_ERROR_FILE_ACCESS);
    EXPECT_NE(log.Text().find("GetTempFileName -> 3"), std::string::npos) << log.Text();
    // The plain file has to go before the folder can take its name back. The checks above are
    // EXPECTs, so a failed one still gets here.
    std::filesystem::remove(folder);
    std::filesystem::rename(moved, folder);
}

TEST(ReferenceComponents, TextLoadKeepsEveryByteOfMultibyteText)
{
    // In UTF-8 the letters è and à take two bytes each, so a reader that converts byte by byte
    // would change the name. The lines end in a bare line feed here, which the reader must accept
    // as well as CR LF.
    const std::string text = "257\nPièce à régler\n1\n5\n5\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n0 0 0\n1 1 1\n";
    cLeapfrog leapfrog;
    ASSERT_EQ(leapfrog.InitFromText(text, 1), 0u);
    EXPECT_EQ(leapfrog.m_strName, "Pièce à régler");
    EXPECT_EQ(leapfrog.GetId(), 5u);
}

}  // namespace
