// The Tavero probe lists: reference probes that make the armspecs valid, the
// probe files listed from "armdata" and "armdata.s6x", and the list entries.

#include <fstream>

#include <gtest/gtest.h>

#include "foundation/error_raising.h"
#include "legacyarms/tavero_folder_search.h"
#include "platform/text.h"
#include "tests/foundation/raised_text.h"
#include "tests/legacyarms/tavero_fixture.h"

namespace taverotest {
namespace {

// The refusal tests compare the raised text with this string as a whole, so even a change of
// punctuation in the message makes them fail.
constexpr const char* kRefused = "Armspecs is not valid: cannot find reference probe(s)";

class TaveroProbeListTest : public TaveroTest {
protected:
    // Takes away the fixture's own references but leaves other probes such as probe.12, so the
    // armspecs stand or fall with the probe file a test writes next. A file that is already absent
    // is no error for std::filesystem::remove.
    void RemoveReferences()
    {
        for (const char* name : {"probe.50", "probe.51", "probe.00000000000000A1"})
            std::filesystem::remove(suite / "armdata" / name);
    }
    // Writes the text byte for byte: binary mode keeps the \r\n endings as given, and an existing
    // file of that name is replaced. The stream is a temporary, so the file is complete and closed
    // before the next statement reads it.
    void Raw(const std::string& name, const std::string& text, const char* subfolder = "armdata")
    {
        std::filesystem::create_directories(suite / subfolder);
        std::ofstream(suite / subfolder / name, std::ios::binary) << text;
    }
    static std::vector<uint64_t> Ids(CTavero& mover)
    {
        uint32_t count = 0;
        std::vector<sProbeInfo> probes;
        EXPECT_EQ(mover.GetAvailableProbesW(count, probes), 0u);
        std::vector<uint64_t> ids;
        // The unary plus makes a temporary value, so push_back does not bind a reference to the
        // field itself. The order of the list is kept, because the tests check it too.
        for (const sProbeInfo& probe : probes) ids.push_back(+probe.qwProbeId);
        return ids;
    }
    static std::string NameOf(const sProbeInfo& probe)
    {
        return platform::ReadUtf16Field(std::as_bytes(std::span(probe.wszProbeName)));
    }
};

// The smallest text accepted as a reference here: no Result line, a BALL, diameter 15, code 1 and
// length 40. The refusal cases further down each break one of these properties.
const char* const kReferenceOne = "$$\r\nNAME Ref\r\nBALL 6\r\nPDIA 1 15\r\nPCOD 0 1\r\nPLTH 1 40\r\n";

TEST_F(TaveroProbeListTest, AnUncalibratedFifteenMillimetreBallIsTheCentreReference)
{
    RemoveReferences();
    Raw("probe.1", kReferenceOne);
    auto mover = Connected();
    EXPECT_EQ(mover->ReferenceProbe1(), 1u);
    uint32_t count = 0;
    std::vector<sProbeInfo> wide;
    ASSERT_EQ(mover->GetAvailableProbesW(count, wide), 0u);
    ASSERT_EQ(count, 2u);  // the reference probe first, then probe 12
    EXPECT_EQ(+wide[0].qwProbeId, 1u);
    EXPECT_EQ(NameOf(wide[0]), "Center reference probe");
    // The file has no Result line, yet the reference's entry carries the result 0, and its listed
    // name replaces the "Ref" of the file.
    EXPECT_FLOAT_EQ(taveroentry::GetResult(wide[0].dwProbeWord), 0);
    EXPECT_EQ(+wide[1].qwProbeId, 12u);
    std::vector<sProbeInfoA> narrow;
    ASSERT_EQ(mover->GetAvailableProbesA(count, narrow), 0u);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(narrow[0].szProbeName, "Center reference probe");
    // The place numbers start at 0 with the reference, so probe 12 follows at 1.
    EXPECT_EQ(+narrow[1].nProbeWord2, 1);
}

TEST_F(TaveroProbeListTest, WithoutTheirReferenceProbesTheArmspecsAreRefused)
{
    // The mover connects while the fixture's references are still there; they go afterwards. Each
    // ListProbeFiles call then reads the folder again and finds only the probe.1 of the current
    // case as a candidate.
    auto mover = Connected();
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"calibrated", std::string("Result= 0.0100\r\n") + kReferenceOne},
        {"another diameter", "$$\r\nBALL 6\r\nPDIA 1 6\r\nPCOD 0 1\r\nPLTH 1 40\r\n"},
        {"too long", "$$\r\nBALL 6\r\nPDIA 1 15\r\nPCOD 0 1\r\nPLTH 1 60\r\n"},
        {"another code", "$$\r\nBALL 6\r\nPDIA 1 15\r\nPCOD 0 2\r\nPLTH 1 40\r\n"},
        {"no ball", "$$\r\nBEAM 16\r\nPDIA 1 15\r\nPCOD 0 1\r\nPLTH 1 40\r\n"},
    };
    RemoveReferences();
    for (const Case& c : cases) {
        Raw("probe.1", c.text);
        EXPECT_EQ(RaisedText([&] { mover->ListProbeFiles(); }), kRefused) << c.what;
        // A refused listing also leaves no reference behind: the id reads 0, not that of the probe
        // found while connecting.
        EXPECT_EQ(mover->ReferenceProbe1(), 0u) << c.what;
    }
    // The last case's probe.1 is still on disk, so the model cannot be built either; here the
    // refusal comes back as an error code, not as a raised text.
    EXPECT_EQ(mover->Kinetra_Init(), 0x25145E00u);
}

TEST_F(TaveroProbeListTest, ASevenAxisArmNeedsBothReferenceProbes)
{
    WriteArmspecs("Tavero 5150-0001\nLastCal=03/02/11\n", 1, 7);
    auto mover = Connected();
    EXPECT_EQ(mover->ReferenceProbe1(), 50u);
    EXPECT_EQ(mover->ReferenceProbe2(), 51u);
    // Numbered 0, 2, 3, 4: the second reference probe has its own place.
    uint32_t count = 0;
    std::vector<sProbeInfo> probes;
    ASSERT_EQ(mover->GetAvailableProbesW(count, probes), 0u);
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(+probes[0].qwProbeId, 50u);
    EXPECT_EQ(+probes[1].qwProbeId, 51u);
    EXPECT_EQ(+probes[0].nProbeWord2, 0);
    EXPECT_EQ(+probes[1].nProbeWord2, 2);
    EXPECT_EQ(+probes[2].nProbeWord2, 3);
    EXPECT_EQ(+probes[3].nProbeWord2, 4);

    // One missing reference is enough for a refusal on this arm, although probe.50 is still
    // present.
    std::filesystem::remove(suite / "armdata" / "probe.51");
    EXPECT_EQ(RaisedText([&] { mover->ListProbeFiles(); }), kRefused);
}

TEST_F(TaveroProbeListTest, NamesAndRangesDecideWhatIsListed)
{
    Raw("probe.100", "$$\r\nBALL 6\r\nPCOD 0 7\r\nPLTH 1 40\r\n");  // three characters: not a probe file name
    // A result of -1 does not keep a probe off the list; it only changes the name shown for it, as
    // the last check of this test proves.
    Raw("probe.7", "Result= -1.0000\r\n$$\r\nBALL 6\r\nPCOD 0 7\r\nPLTH 1 40\r\n");
    Raw("notes.txt", "PCOD 0 1\r\n");
    Raw("probe.3", "$$\r\nBALL 6\r\nPCOD 0 3\r\n", "armdata.s6x");
    Raw("probe.0000000000000ABC", "$$\r\nBALL 6\r\nPCOD 0 3\r\n", "armdata.s6x");
    auto mover = Connected();
    // The reference comes first and the rest follow in the text order of their numbers, not by
    // value: 1, 12, 51, 7. Probe 3 is missing because it lies only in the backup folder.
    EXPECT_EQ(Ids(*mover), (std::vector<uint64_t>{50, 1, 12, 51, 7}));
    // Backed-up files are listed whatever their range; a one-wire name is not a
    // probe file name in numbered mode.
    EXPECT_EQ(mover->BackedUpIds(), (std::vector<uint64_t>{3}));
    uint32_t count = 0;
    std::vector<sProbeInfo> probes;
    mover->GetAvailableProbesW(count, probes);
    EXPECT_EQ(NameOf(probes[4]), "Probe not calibrated");
}

TEST_F(TaveroProbeListTest, AOneWireSevenAxisArmsReferenceSitsAtLocationZero)
{
    WriteArmspecs("Tavero 5150-0001\nLastCal=03/02/11\n", 1, 7);
    // Set before Connected(), because the mover has to find the one-wire probe while connecting to
    // work in one-wire mode.
    arm->SetOneWireProbe(std::array<uint8_t, 8>{0, 0, 0, 0, 0, 0, 0x12, 0x34});
    auto mover = Connected();
    ASSERT_TRUE(mover->OneWire());
    // The fixture's one-wire reference sits at location 1: the 6-axis place only.
    EXPECT_EQ(RaisedText([&] { mover->ListProbeFiles(); }), kRefused);
    // The same kind of reference text as before, but with PLOC 0 0. After a new listing it is
    // taken although the A1 file at location 1 is still in the folder.
    Raw("probe.00000000000000B2",
        "$$\r\nNAME Ref\r\nBALL 6\r\nPDIA 1 15\r\nPCOD 0 1\r\nPLOC 0 0\r\nPLTH 1 40\r\n");
    mover->ListProbeFiles();
    EXPECT_EQ(mover->ReferenceProbe1(), 0xB2u);
    // In one-wire mode the seven-axis arm is content with a single reference; the second id stays
    // 0.
    EXPECT_EQ(mover->ReferenceProbe2(), 0u);
}

TEST_F(TaveroProbeListTest, OneWireModeListsOneWireIdsOnly)
{
    arm->SetOneWireProbe(std::array<uint8_t, 8>{0, 0, 0, 0, 0, 0, 0x12, 0x34});
    // The sixteen hex digits of the name are the eight bytes given to the arm above, so this is
    // the file of the mounted probe.
    WriteProbe("probe.0000000000001234", "NAME One wire\nBALL 6\nPCOD 0 1\nPLTH 1 80\nPDIA 1 4\n");
    auto mover = Connected();
    ASSERT_TRUE(mover->OneWire());
    ASSERT_EQ(mover->Kinetra_Init(), 0u);
    EXPECT_EQ(mover->ReferenceProbe1(), 0xA1u);
    EXPECT_EQ(Ids(*mover), (std::vector<uint64_t>{0xA1, 0x1234}));  // probe.12 is below 100
}

TEST_F(TaveroProbeListTest, AFolderSearchGivesEveryEntryByName)
{
    testsupport::TempFolder searched{"tavero-search"};
    std::ofstream(searched.Path() / "probe.1") << "x";
    const sTaveroFolderSearch one = SearchTaveroFolder(searched.Path().string());
    EXPECT_TRUE(one.bStarted);
    EXPECT_TRUE(one.bEndedNormally);
    // The whole vector is compared, so entries such as "." and ".." must not appear among the
    // names.
    EXPECT_EQ(one.names, (std::vector<std::string>{"probe.1"}));
    // A missing folder is told apart from an empty one: the search does not start and keeps the
    // error that says why.
    const sTaveroFolderSearch none = SearchTaveroFolder((searched.Path() / "none").string());
    EXPECT_FALSE(none.bStarted);
    EXPECT_TRUE(IsMissingFolderError(none.dwStartError));
}

TEST_F(TaveroProbeListTest, RefreshReadsOneProbeAgain)
{
    auto mover = Connected();
    WriteProbe("probe.12", "NAME Renamed\nBEAM 16\nPCOD 0 12\nPLTH 1 150\n");
    EXPECT_TRUE(mover->RefreshProbeEntries(12));
    // No probe 13 is listed, so there is nothing to refresh; the count of 4 below shows that the
    // attempt added no entry.
    EXPECT_FALSE(mover->RefreshProbeEntries(13));
    uint32_t count = 0;
    std::vector<sProbeInfoA> probes;
    mover->GetAvailableProbesA(count, probes);
    ASSERT_EQ(count, 4u);
    // The refreshed entry keeps its place, third after 50 and 1, and its name is given in capitals
    // although the file says "Renamed".
    EXPECT_STREQ(probes[2].szProbeName, "RENAMED");
    EXPECT_EQ(+probes[2].qwProbeId, 12u);
}

}  // namespace
}  // namespace taverotest
