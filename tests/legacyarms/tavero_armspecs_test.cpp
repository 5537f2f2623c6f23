/*
 * Checks how CTavero saves the armspecs files of a suite into the arm, restores them from the arm
 * or from a folder the operator chooses, and backs up the old set. Tests prepare files on disk,
 * run a request against the fixture's arm object, then compare snapshots of the working folders,
 * the decoded package and call counts. The folder question is asynchronous: one request opens it
 * and fails, the test fulfils the promise held by the fake dialogs, and a later request picks up
 * the answer. A save rewrites the calibration file, so it matters whether a snapshot is taken
 * before or after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>

#include "foundation/log/zenlog.h"
#include "legacyarms/tavero_armspecs_folders.h"
#include "legacyarms/tavero_armspecs_package.h"
#include "movers/mover_operations.h"
#include "platform/win32_error.h"
#include "tests/legacyarms/armspecs_test_reader.h"
#include "tests/legacyarms/tavero_fixture.h"

namespace taverotest {
namespace {

namespace fs = std::filesystem;
using armspecstest::NamedFile;

// The waiting box as the save drives it.
struct sSaveBoxRecord {
    std::string strText1, strText2;
    // Stays -1 until a range is set; a real range is half a package size and so never negative.
    int nRange = -1;
    std::vector<int> positions;
    bool bOpen = false;
    // Sampled in the view's destructor, so it tells whether the save had ended at the moment the
    // box went away.
    bool bSaveDoneWhenClosed = false;
};

// Writes into a record owned by the dialogs object, because the save destroys the view before the
// test can look at it. The record must therefore outlive the view.
class cRecordingSaveView : public ui::IArmspecsSaveView {
public:
    cRecordingSaveView(sSaveBoxRecord& record, std::function<bool()> saveDone)
        : m_record(record), m_saveDone(std::move(saveDone))
    {
        m_record.bOpen = true;
    }
    ~cRecordingSaveView() override
    {
        m_record.bOpen = false;
        // Evaluated here and not later in the test: by then the save is over in any case, and a
        // box closed too early would go unnoticed.
        m_record.bSaveDoneWhenClosed = m_saveDone();
    }
    void SetProgressRange(int upper) override { m_record.nRange = upper; }
    void SetProgress(int position) override { m_record.positions.push_back(position); }

private:
    sSaveBoxRecord& m_record;
    std::function<bool()> m_saveDone;
};

// Stands in for the operator. Views it opens all write to the one box record, and a folder
// question stays open until the test fulfils the promise.
class cFakeArmspecsDialogs : public ui::IArmspecsDialogs {
public:
    std::unique_ptr<ui::IArmspecsSaveView> OpenSaveProgress(const std::string& text1,
                                                            const std::string& text2) override
    {
        box.strText1 = text1;
        box.strText2 = text2;
        return std::make_unique<cRecordingSaveView>(box, saveDone);
    }
    ui::ArmspecsFolderAnswer AskFolder(const std::string& message, const std::string& subPath) override
    {
        ++nQuestions;
        strMessage = message;
        strSubPath = subPath;
        // A promise gives out its future once and takes one value, so a second question needs a
        // new one. Replacing it also means that a test must set the answer after the question was
        // asked, not before.
        folder = {};
        // A shared future can be read more than once, which a plain future does not allow.
        return folder.get_future().share();
    }
    sSaveBoxRecord box;
    // Tests that do not look at the waiting box keep this default; the save test replaces it with
    // a real condition.
    std::function<bool()> saveDone = [] { return true; };
    int nQuestions = 0;
    std::string strMessage, strSubPath;
    // The operator's answer: a path is the chosen folder, nullopt is a cancelled question.
    std::promise<std::optional<std::string>> folder;
};

using FolderContents = std::map<std::string, std::string>;

// Adds the two further working folders and some awkward file names to the suite that TaveroTest
// builds. The arm gets a serial number that differs from the one in the calibration file, so that
// a rewrite of that file can be seen.
class TaveroArmspecsTest : public TaveroTest {
protected:
    void SetUp() override
    {
        TaveroTest::SetUp();
        // The test translations read as "T" and the number, so 10004 is shown as "T10004".
        testsupport::LoadTestTranslations({10004, 10208, 32000}, "tavero_armspecs.trans");
        Write("armdata/KAV8AX.CFG", "axes\n");
        Write("armdata/Probe.3", "third\n");
        Write("armdata/a.dat", "a\n");
        // This name and the next differ only in case, so the file system has to be case sensitive
        // to hold both. The save treats them differently.
        Write("armdata/gridfile.dat", "grid\n");
        Write("armdata/GridFile.dat", "other grid\n");
        // An empty sub-folder: it must neither stop a save nor appear in the package.
        fs::create_directories(suite / "armdata" / "old");
        Write("armdata.s6x/armspecs", "second\n$$\nTYPE 1\n");
        Write("armdata.s6x/probe.1", "backup probe\n");
        Write("armdata.s6x/gridfile.dat", "grid copy\n");
        // The sixth line holds the serial number. A save turns "5150-7" into the arm's
        // "5150-12345" and the line ends into CR LF, so the file differs before and after it.
        Write("calibrat/Calibrat.cfg", "1\n2\n3\n4\n5\nSerial: 5150-7\n7\n");
        sTaveroArmIdentity identity = arm->Identity();
        identity.strSerialNumber = "5150-12345";
        arm->SetIdentity(identity);
    }
    // Creates the parent folders as needed and replaces an existing file. Binary mode keeps the
    // line ends exactly as given, which the CR LF checks depend on.
    void Write(const std::string& name, const std::string& text)
    {
        fs::create_directories((suite / name).parent_path());
        std::ofstream(suite / name, std::ios::binary) << text;
    }
    // A missing file reads as an empty string, so only a comparison with a non-empty text also
    // proves that the file exists.
    std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Every file of the three working folders, by relative name.
    FolderContents Working()
    {
        FolderContents files;
        for (const char* folderName : {"armdata", "armdata.s6x", "calibrat"}) {
            // With an error code a missing folder gives an empty iteration instead of an
            // exception; tests that delete a working folder simply see no files from it.
            std::error_code ec;
            for (const auto& entry : fs::recursive_directory_iterator(suite / folderName, ec))
                if (entry.is_regular_file())
                    files[fs::relative(entry.path(), suite).string()] = Read(entry.path());
        }
        return files;
    }
    // The mover is returned unconnected, so a test can see its first connection attempt through
    // PreparePCMM. The arm it makes wraps the fixture's own arm object, which keeps the calls
    // countable from the test.
    std::unique_ptr<CTavero> MoverWithArmspecsDialogs()
    {
        sTaveroOptions options;
        options.makeArm = [this] { return std::make_unique<CVelcx>(arm); };
        options.pDialogs = &dialogs;
        options.pArmspecsDialogs = &armspecsDialogs;
        return std::make_unique<CTavero>(context, std::move(options));
    }

    cFakeArmspecsDialogs armspecsDialogs;
};

TEST_F(TaveroArmspecsTest, SavePacksTheFilesInTheirOrderAndShowsTheWaitingBox)
{
    auto mover = MoverWithArmspecsDialogs();
    ASSERT_EQ(mover->PreparePCMM(settings), 0u) << LastError(*mover);
    // Set only after connecting, so it concerns this save alone. The file count having been sent
    // once is taken as the end of the save, and the box must not close before that.
    armspecsDialogs.saveDone = [this] { return arm->CallCount("SaveNumFilesToArm") == 1; };
    EXPECT_EQ(mover->StartSaveArmspecs(), 1);
    const std::vector<NamedFile> files = armspecstest::Decode(arm->Armspecs());
    std::vector<std::string> names;
    for (const NamedFile& file : files) names.push_back(file.first);
    // "gridfile.dat" is left out of armdata only, and only with that case.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "\\armdata\\armspecs", "\\armdata\\KAV8AX.CFG", "\\armdata\\Probe.3",
                         "\\armdata\\probe.00000000000000A1", "\\armdata\\probe.1", "\\armdata\\probe.12",
                         "\\armdata\\probe.50", "\\armdata\\probe.51", "\\armdata\\GridFile.dat",
                         "\\armdata\\a.dat", "\\armdata.s6x\\armspecs", "\\armdata.s6x\\probe.1",
                         "\\armdata.s6x\\gridfile.dat", "\\Calibrat\\Calibrat.cfg"}));
    // Each entry holds the file as it is after the save, the calibration file with
    // the arm's serial number (written in text mode).
    for (const NamedFile& file : files) {
        // Turns a packed name into a path below the suite: "\armdata\probe.1" loses its first
        // backslash and becomes "armdata/probe.1".
        std::string relative = file.first.substr(1);
        std::replace(relative.begin(), relative.end(), '\\', '/');
        // The package spells the folder with a capital, the disk does not, and the lookup is case
        // sensitive.
        if (relative == "Calibrat/Calibrat.cfg") relative = "calibrat/Calibrat.cfg";
        EXPECT_EQ(file.second, Read(suite / relative)) << file.first;
    }
    // Relies on the calibration file being packed last, as the list of names above has shown.
    EXPECT_EQ(files.back().second, "1\r\n2\r\n3\r\n4\r\n5\r\nSerial: 5150-12345\r\n7\r\n");
    // The waiting box: its texts, a progress of the transfer, closed once the save ended.
    EXPECT_EQ(armspecsDialogs.box.strText1, "T10004");
    EXPECT_EQ(armspecsDialogs.box.strText2, "T10208");
    const int length = static_cast<int>(arm->Armspecs().size());
    // The range is half the package size in bytes with the remainder dropped: 1001 bytes would
    // give 500. The first reported position already equals that upper end.
    EXPECT_EQ(armspecsDialogs.box.nRange, length / 2);
    EXPECT_EQ(armspecsDialogs.box.positions.front(), length / 2);
    EXPECT_FALSE(armspecsDialogs.box.bOpen);
    EXPECT_TRUE(armspecsDialogs.box.bSaveDoneWhenClosed);
    // The library scrambles its files again.
    EXPECT_TRUE(ZydeScrambleState(0));
    EXPECT_TRUE(ZydeScrambleState(1));
}

TEST_F(TaveroArmspecsTest, SaveThenRestoreGivesTheFilesBackAndKeepsTheOldOnesAsBackup)
{
    auto mover = Connected();
    ASSERT_EQ(mover->StartSaveArmspecs(), 1);
    // Taken after the save, because the save rewrites the calibration file and an earlier snapshot
    // would never match the restored set.
    const FolderContents saved = Working();
    // One file is deleted, one added and one changed, so the restore has to bring back, remove and
    // overwrite.
    fs::remove(suite / "armdata" / "probe.12");
    Write("armdata/extra.dat", "local only\n");
    Write("calibrat/Calibrat.cfg", "changed\n");
    ASSERT_TRUE(mover->RestoreArmspecsFromArm(1));
    FolderContents restored = Working();
    // Only the packed files come back: "gridfile.dat" of armdata is not in the package.
    FolderContents expected = saved;
    // The map's keys are case sensitive, so "GridFile.dat" is still expected.
    expected.erase("armdata/gridfile.dat");
    // Equal maps also show that "extra.dat" has left armdata, since it was written after the
    // snapshot.
    EXPECT_EQ(restored, expected);
    EXPECT_EQ(Read(suite / "backed up armspecs" / "armdata" / "extra.dat"), "local only\n");
    EXPECT_EQ(Read(suite / "backed up armspecs" / "calibrat" / "Calibrat.cfg"), "changed\n");
    EXPECT_FALSE(fs::exists(suite / "armspecs being restored"));
}

// A chosen folder with only "armdata": the other local folders stay, the old set
// is backed up first, and what the arm then stores lost nothing.
TEST_F(TaveroArmspecsTest, ARestoreFromAFolderKeepsTheFoldersItLacksAndStoresTheWholeSet)
{
    auto mover = MoverWithArmspecsDialogs();
    ASSERT_EQ(mover->PreparePCMM(settings), 0u) << LastError(*mover);
    // Taken before any save, so the calibration text in it still has plain LF line ends and the
    // serial number "5150-7".
    const FolderContents before = Working();
    const fs::path chosen = folder.Path() / "chosen";
    fs::create_directories(chosen);
    fs::copy(suite / "armdata", chosen / "armdata", fs::copy_options::recursive);
    std::ofstream(chosen / "armdata" / "probe.7", std::ios::binary) << "$$\nNAME Seven\nBALL 6\nPCOD 0 7\n";
    std::vector<std::byte> restore(kProbeSpecsRecordSize);
    // A record of zeros with 3 in its first byte requests the restore from a chosen folder.
    restore[0] = std::byte{3};
    // This first request only opens the question. It has to come before set_value, because asking
    // replaces the promise.
    EXPECT_EQ(mover->UpdateProbeSpecs(restore), 0x25145E00u);
    armspecsDialogs.folder.set_value(platform::FromNativePath(chosen));
    ASSERT_EQ(mover->UpdateProbeSpecs(restore), 0u) << LastError(*mover);

    // The save wrote the arm's serial number into the calibration file.
    FolderContents after = Working();
    // The index operator adds an empty text for a missing file, so a lost calibration file fails
    // this comparison instead of throwing.
    EXPECT_EQ(after["calibrat/Calibrat.cfg"], "1\r\n2\r\n3\r\n4\r\n5\r\nSerial: 5150-12345\r\n7\r\n");
    for (const auto& [name, text] : before)
        if (name.starts_with("armdata.s6x/")) EXPECT_EQ(after[name], text) << name;
    EXPECT_TRUE(after.contains("armdata/probe.7"));
    // The backup holds the text from before the save, which shows that the backup was made before
    // the serial number was written.
    EXPECT_EQ(Read(suite / "backed up armspecs" / "calibrat" / "Calibrat.cfg"),
              before.at("calibrat/Calibrat.cfg"));
    std::vector<std::string> stored;
    for (const NamedFile& file : armspecstest::Decode(arm->Armspecs())) stored.push_back(file.first);
    // Only the presence of these names matters here; their order is checked by the save test. The
    // first three come from folders that the chosen one lacks.
    for (const char* name : {"\\Calibrat\\Calibrat.cfg", "\\armdata.s6x\\armspecs", "\\armdata.s6x\\probe.1",
                             "\\armdata\\probe.7"})
        EXPECT_NE(std::find(stored.begin(), stored.end(), name), stored.end()) << name;
}

// A chosen folder that cannot be restored whole changes nothing, stores nothing
// into the arm, and the request says it failed.
TEST_F(TaveroArmspecsTest, AFailedRestoreFromAFolderChangesNothingAndTheRequestFails)
{
    auto mover = MoverWithArmspecsDialogs();
    ASSERT_EQ(mover->PreparePCMM(settings), 0u) << LastError(*mover);
    // Gives the arm a package that the failed restores could damage. The later call count is
    // compared with the count after this save, not with zero.
    ASSERT_EQ(mover->StartSaveArmspecs(), 1);
    const std::vector<std::byte> package = arm->Armspecs();
    const int saves = arm->CallCount("SaveArmspecsToArm");
    const FolderContents before = Working();
    const fs::path secret = folder.Path() / "secret";
    std::ofstream(secret) << "secret\n";
    const fs::path withLink = folder.Path() / "with-link";
    fs::create_directories(withLink / "armdata");
    fs::create_directories(withLink / "calibrat");
    std::ofstream(withLink / "armdata" / "armspecs") << "other\n";
    // The armspecs file is there, so this set is refused only because the calibration file is a
    // symbolic link to a file elsewhere.
    fs::create_symlink(secret, withLink / "calibrat" / "Calibrat.cfg");
    // This set has a probe file but no armspecs in armdata, which is the second way of not being
    // whole.
    const fs::path noArmspecs = folder.Path() / "no-armspecs";
    fs::create_directories(noArmspecs / "armdata");
    std::ofstream(noArmspecs / "armdata" / "probe.1") << "p\n";
    std::vector<std::byte> restore(kProbeSpecsRecordSize);
    restore[0] = std::byte{3};
    // The failed first round uses up its answer, so the second round has to open a new question
    // before its promise can be fulfilled.
    for (const fs::path& chosen : {withLink, noArmspecs}) {
        EXPECT_EQ(mover->UpdateProbeSpecs(restore), 0x25145E00u);
        armspecsDialogs.folder.set_value(platform::FromNativePath(chosen));
        // An open question and a failed restore return the same code, so the comparisons below are
        // what tells that nothing was changed.
        EXPECT_EQ(mover->UpdateProbeSpecs(restore), 0x25145E00u) << chosen;
        EXPECT_EQ(Working(), before) << chosen;
        EXPECT_EQ(arm->Armspecs(), package) << chosen;
        EXPECT_EQ(arm->CallCount("SaveArmspecsToArm"), saves) << chosen;
        EXPECT_FALSE(fs::exists(suite / "armspecs being restored"));
    }
}

// The restore from the arm replaces files only: a sub-folder of a working folder
// and its files stay, and the backup keeps them too.
TEST_F(TaveroArmspecsTest, ARestoreFromTheArmKeepsSubFoldersAndBacksThemUp)
{
    auto mover = Connected();
    ASSERT_EQ(mover->StartSaveArmspecs(), 1);
    // Both files are written after the save, so the package cannot contain them; they are there
    // afterwards only if the restore left them alone.
    Write("armdata/old/kept.txt", "kept\n");
    Write("calibrat/history/2010.cfg", "old calibration\n");
    ASSERT_TRUE(mover->RestoreArmspecsFromArm(1));
    EXPECT_EQ(Read(suite / "armdata" / "old" / "kept.txt"), "kept\n");
    EXPECT_EQ(Read(suite / "calibrat" / "history" / "2010.cfg"), "old calibration\n");
    EXPECT_EQ(Read(suite / "backed up armspecs" / "armdata" / "old" / "kept.txt"), "kept\n");
    EXPECT_EQ(Read(suite / "backed up armspecs" / "calibrat" / "history" / "2010.cfg"), "old calibration\n");
}

// A working folder that is missing keeps its previous backup; the backup is
// replaced only by a whole new one.
TEST_F(TaveroArmspecsTest, AMissingFolderKeepsItsPreviousBackup)
{
    auto mover = Connected();
    // Makes the first, whole backup; its armdata part is the one that has to last through the rest
    // of the test.
    ASSERT_TRUE(mover->BackupArmspecs());
    const std::string armspecs = Read(suite / "armdata" / "armspecs");
    fs::remove_all(suite / "armdata");
    // A changed text shows that the failing restore did renew the backup of calibrat while it kept
    // that of armdata.
    Write("calibrat/Calibrat.cfg", "newer\n");
    arm->SetArmspecs({});  // the arm holds none: the restore fails after the backup
    EXPECT_FALSE(mover->RestoreArmspecsFromArm(1));
    EXPECT_EQ(Read(suite / "backed up armspecs" / "armdata" / "armspecs"), armspecs);
    EXPECT_EQ(Read(suite / "backed up armspecs" / "calibrat" / "Calibrat.cfg"), "newer\n");

    // A backup that cannot be made whole leaves the previous one.
    fs::create_symlink(suite / "calibrat" / "Calibrat.cfg", suite / "armdata.s6x" / "planted");
    EXPECT_FALSE(mover->BackupArmspecs());
    EXPECT_EQ(Read(suite / "backed up armspecs" / "armdata" / "armspecs"), armspecs);
    // The incomplete new backup must leave no trace inside the previous one.
    EXPECT_FALSE(fs::exists(suite / "backed up armspecs" / "armdata.s6x" / "planted"));
}

TEST_F(TaveroArmspecsTest, RefusedPackagesLeaveTheWorkingFoldersAsTheyWere)
{
    auto mover = Connected();
    std::vector<std::byte> wrongCrc =
        armspecstest::Package(armspecstest::FileSet({{"\\armdata\\probe.1", "new"}}));
    // The last four bytes hold the CRC. Flipping one bit there leaves the body intact, so only the
    // comparison of the sums can refuse the package.
    wrongCrc[wrongCrc.size() - 4] ^= std::byte{1};
    std::vector<std::byte> truncated =
        armspecstest::Package(armspecstest::FileSet({{"\\armdata\\probe.1", std::string(4000, 'p')}}));
    truncated.resize(truncated.size() / 2);
    // The shortened bytes get a matching CRC, so the package passes that check and has to be
    // refused for its incomplete body.
    armspecstest::PutLe32(truncated, armspecstest::ModbusCrc(truncated));
    // Where a good probe.1 is packed together with a fault, unpacking straight into armdata would
    // leave "new" behind. The comparison with the earlier snapshot would show it.
    const std::vector<std::pair<const char*, std::vector<std::byte>>> packages{
        {"parent folder", armspecstest::Package(armspecstest::FileSet(
                              {{"\\armdata\\probe.1", "new"}, {"\\armdata\\..\\..\\evil", "x"}}))},
        {"truncated body", truncated},
        {"wrong CRC", wrongCrc},
        {"size beyond the end",
         armspecstest::Package(armspecstest::FileSet({{"\\armdata\\probe.1", "new"}}, 3))},
    };
    const FolderContents before = Working();
    for (const auto& [what, package] : packages) {
        arm->SetArmspecs(package);
        EXPECT_FALSE(mover->RestoreArmspecsFromArm(1)) << what;
        EXPECT_EQ(Working(), before) << what;
        // Two steps up from armdata lead to the folder that holds the suite, which is where the
        // file would have appeared.
        EXPECT_FALSE(fs::exists(folder.Path() / "evil")) << what;
        EXPECT_FALSE(fs::exists(suite / "armspecs being restored")) << what;
    }
}

// The arm says whether the stored body is compressed; the restore inflates only then.
TEST_F(TaveroArmspecsTest, AnUncompressedBodyIsRestoredWhenTheArmSaysSo)
{
    auto mover = Connected();
    const std::vector<std::byte> set = armspecstest::FileSet({{"\\armdata\\probe.1", "plain"}});
    std::vector<std::byte> plain = set;
    // The sum is computed over the uncompressed set and appended to it, the same layout as a
    // compressed package has.
    armspecstest::PutLe32(plain, armspecstest::ModbusCrc(set));
    arm->SetArmspecs(plain, false);
    ASSERT_TRUE(mover->RestoreArmspecsFromArm(1));
    EXPECT_EQ(Read(suite / "armdata" / "probe.1"), "plain");
    // A compressed body the arm calls uncompressed is refused.
    arm->SetArmspecs(armspecstest::Package(set), false);
    EXPECT_FALSE(mover->RestoreArmspecsFromArm(1));
    // Still the text of the first restore, since the refused one replaced nothing.
    EXPECT_EQ(Read(suite / "armdata" / "probe.1"), "plain");
}

TEST_F(TaveroArmspecsTest, ALargeSaveStaysRestorable)
{
    auto mover = Connected();
    std::string big;
    // The lines have 6 to 10 characters, from "PNT 0" to "PNT 29999" with the line end, together
    // 288890 bytes.
    for (int i = 0; i < 30000; ++i) big += "PNT " + std::to_string(i) + "\n";
    ASSERT_GT(big.size(), 100000u);
    Write("armdata/probe.99", big);
    ASSERT_EQ(mover->StartSaveArmspecs(), 1);
    // With the local file gone, its text can only come back out of the package.
    fs::remove(suite / "armdata" / "probe.99");
    ASSERT_TRUE(mover->RestoreArmspecsFromArm(1));
    EXPECT_EQ(Read(suite / "armdata" / "probe.99"), big);
}

TEST_F(TaveroArmspecsTest, AnArmspecsFileWithCrLfFailsTheSaveAndNothingIsStored)
{
    Write("armdata.s6x/armspecs", "second\r\n$$\r\nTYPE 1\r\n");
    auto mover = Connected();
    EXPECT_EQ(mover->StartSaveArmspecs(), 0);
    EXPECT_EQ(arm->CallCount("SaveArmspecsToArm"), 0);
    // The failure path too has to leave the library's files scrambled, as a completed save does.
    EXPECT_TRUE(ZydeScrambleState(0));
}

TEST_F(TaveroArmspecsTest, AFailedReadBackEmptiesTheArea)
{
    auto mover = Connected();
    // The store itself works; only reading the package back for comparison fails.
    arm->FailCall("GetArmspecsFromArm");
    EXPECT_EQ(mover->StartSaveArmspecs(), 0);
    EXPECT_TRUE(arm->Armspecs().empty());
    // A good save sends the file count once. The second call belongs to the emptying, so that the
    // count in the arm does not speak of files it no longer holds.
    EXPECT_EQ(arm->CallCount("SaveNumFilesToArm"), 2);
}

TEST_F(TaveroArmspecsTest, TooManyFilesStoreNothing)
{
    auto mover = Connected();
    // Adds 260 small files, probe.100 to probe.359, so it is their number and not their size that
    // is refused.
    for (int i = 100; i < 360; ++i) Write("armdata/probe." + std::to_string(i), "p\n");
    EXPECT_FALSE(mover->SaveArmspecsToArm(1));
    EXPECT_EQ(platform::GetLastError(), 0x25145426u);
    EXPECT_EQ(arm->CallCount("SaveArmspecsToArm"), 0);
}

// A set that a restore would refuse is never stored: a file beyond the bound of
// one file, or files beyond the bound of the whole set.
TEST_F(TaveroArmspecsTest, ASetBeyondTheRestoresBoundsStoresNothing)
{
    auto mover = Connected();
    // One byte more than a single file may have.
    Write("armdata/probe.99", std::string(kMaxArmspecsFile + 1, 'p'));
    EXPECT_FALSE(mover->SaveArmspecsToArm(1));
    EXPECT_EQ(platform::GetLastError(), 0x25145426u);
    // Removed first, so that the second refusal can only come from the sum of the files.
    fs::remove(suite / "armdata" / "probe.99");
    // Each of the three has exactly the permitted size, so only their total is too large.
    for (int i = 0; i < 3; ++i)
        Write("armdata/probe.9" + std::to_string(i), std::string(kMaxArmspecsFile, 'p'));
    EXPECT_FALSE(mover->SaveArmspecsToArm(1));
    EXPECT_EQ(platform::GetLastError(), 0x25145426u);
    EXPECT_EQ(arm->CallCount("SaveArmspecsToArm"), 0);
}

TEST_F(TaveroArmspecsTest, AnArmThatStoresNoArmspecsSavesNothing)
{
    WriteArmspecs("Tavero 4050-0001\nLastCal=03/02/11\n", 1, 6);
    sTaveroArmIdentity identity = arm->Identity();
    identity.strSerialNumber = "4050-0001";
    arm->SetIdentity(identity);
    auto mover = Connected();
    // Reports success although nothing is stored: an arm without this storage is no failure.
    EXPECT_EQ(mover->StartSaveArmspecs(), 1);
    EXPECT_EQ(arm->CallCount("SaveArmspecsToArm"), 0);
}

TEST_F(TaveroArmspecsTest, AMissingArmdataIsRestoredFromTheArmWhenConnecting)
{
    {
        auto mover = Connected();
        ASSERT_EQ(mover->StartSaveArmspecs(), 1);
        // The first connection is closed and its mover destroyed before the second one opens the
        // same arm.
        mover->CloseDownArm();
    }
    const FolderContents saved = Working();
    fs::remove_all(suite / "armdata");
    auto mover = Connected();
    FolderContents expected = saved;
    expected.erase("armdata/gridfile.dat");
    // No restore was requested here; connecting alone found armdata missing and fetched it.
    EXPECT_EQ(Working(), expected);
}

TEST_F(TaveroArmspecsTest, TheFolderQuestionNeverHoldsUpTheConnectionAttempt)
{
    // A chosen folder with the three folders of a suite.
    const fs::path chosen = folder.Path() / "chosen";
    fs::create_directories(chosen);
    // The copy has to be made before armdata is removed from the suite below.
    fs::copy(suite / "armdata", chosen / "armdata", fs::copy_options::recursive);
    fs::create_directories(chosen / "armdata.s6x");
    fs::create_directories(chosen / "calibrat");
    std::ofstream(chosen / "calibrat" / "Calibrat.cfg") << "chosen\n";
    fs::remove_all(suite / "armdata");

    auto mover = MoverWithArmspecsDialogs();
    // The arm holds none: the operator is asked, the attempt fails at once.
    EXPECT_NE(mover->PreparePCMM(settings), 0u);
    EXPECT_EQ(LastError(*mover), "Waiting for the operator to choose an armspecs folder");
    EXPECT_EQ(armspecsDialogs.nQuestions, 1);
    EXPECT_EQ(armspecsDialogs.strMessage, "T32000");
    EXPECT_EQ(armspecsDialogs.strSubPath, "\\armdata\\armspecs");
    // The next attempt finds the question still open and does not ask again.
    EXPECT_NE(mover->PreparePCMM(settings), 0u);
    EXPECT_EQ(armspecsDialogs.nQuestions, 1);
    // While the question is open, a further attempt does not read the arm again either.
    EXPECT_EQ(arm->CallCount("GetArmspecsFromArm"), 1);
    armspecsDialogs.folder.set_value(platform::FromNativePath(chosen));
    // The third attempt finds the answer, copies the files and goes on to connect.
    EXPECT_EQ(mover->PreparePCMM(settings), 0u) << LastError(*mover);
    EXPECT_EQ(Read(suite / "calibrat" / "Calibrat.cfg"), "chosen\n");
    EXPECT_TRUE(fs::exists(suite / "armdata" / "probe.12"));
}

TEST_F(TaveroArmspecsTest, AClientRestoresFromAChosenFolderWithoutHoldingUpTheMainLoop)
{
    auto mover = MoverWithArmspecsDialogs();
    ASSERT_EQ(mover->PreparePCMM(settings), 0u) << LastError(*mover);
    const fs::path chosen = folder.Path() / "chosen";
    fs::create_directories(chosen);
    for (const char* name : {"armdata", "armdata.s6x", "calibrat"})
        fs::copy(suite / name, chosen / name, fs::copy_options::recursive);
    const std::string probe7 = "$$\nNAME Seven\nBALL 6\nPCOD 0 7\nPLTH 1 90\nPDIA 1 5\n";
    std::ofstream(chosen / "armdata" / "probe.7", std::ios::binary) << probe7;
    std::vector<std::byte> restore(kProbeSpecsRecordSize);
    restore[0] = std::byte{3};

    // Asked once; the requests fail while the question is open.
    EXPECT_EQ(mover->UpdateProbeSpecs(restore), 0x25145E00u);
    EXPECT_EQ(mover->UpdateProbeSpecs(restore), 0x25145E00u);
    EXPECT_EQ(armspecsDialogs.nQuestions, 1);
    EXPECT_EQ(armspecsDialogs.strSubPath, "\\armdata\\armspecs");
    // Nothing is copied until the answer is there.
    EXPECT_FALSE(fs::exists(suite / "armdata" / "probe.7"));

    armspecsDialogs.folder.set_value(platform::FromNativePath(chosen));
    ASSERT_EQ(mover->UpdateProbeSpecs(restore), 0u);
    EXPECT_EQ(Read(suite / "armdata" / "probe.7"), probe7);
    // Saved into the arm and listed by the reloaded model.
    const std::vector<NamedFile> stored = armspecstest::Decode(arm->Armspecs());
    // Compares name and content together, so a stale probe.7 in the package would not pass.
    EXPECT_NE(std::find(stored.begin(), stored.end(), NamedFile("\\armdata\\probe.7", probe7)), stored.end());
    uint32_t count = 0;
    std::vector<sProbeInfo> probes;
    ASSERT_EQ(mover->GetAvailableProbesW(count, probes), 0u);
    EXPECT_TRUE(std::any_of(probes.begin(), probes.end(),
                            [](const sProbeInfo& probe) { return probe.qwProbeId == 7; }));
}

TEST_F(TaveroArmspecsTest, ACancelledClientRestoreChangesNothing)
{
    auto mover = MoverWithArmspecsDialogs();
    ASSERT_EQ(mover->PreparePCMM(settings), 0u) << LastError(*mover);
    const FolderContents before = Working();
    std::vector<std::byte> restore(kProbeSpecsRecordSize);
    restore[0] = std::byte{3};
    EXPECT_EQ(mover->UpdateProbeSpecs(restore), 0x25145E00u);
    armspecsDialogs.folder.set_value(std::nullopt);
    // A cancelled request returns the same code as one that is still waiting.
    EXPECT_EQ(mover->UpdateProbeSpecs(restore), 0x25145E00u);
    EXPECT_EQ(Working(), before);
    EXPECT_EQ(arm->CallCount("SaveArmspecsToArm"), 0);
}

TEST_F(TaveroArmspecsTest, ACancelledFolderQuestionGoesOnWithTheFilesThereAre)
{
    // Forces a restore on connecting although the local files are complete; without it no question
    // would come up.
    settings.m_Tavero.bAlwaysLoadArmspecs = true;
    auto mover = MoverWithArmspecsDialogs();
    EXPECT_NE(mover->PreparePCMM(settings), 0u);
    armspecsDialogs.folder.set_value(std::nullopt);
    EXPECT_EQ(mover->PreparePCMM(settings), 0u) << LastError(*mover);
    // The cancellation is remembered, so the second attempt connects and does not ask again.
    EXPECT_EQ(armspecsDialogs.nQuestions, 1);
}

TEST_F(TaveroArmspecsTest, WithoutADesktopTheRestoreGoesOnWithTheFilesThereAre)
{
    settings.m_Tavero.bAlwaysLoadArmspecs = true;
    const FolderContents before = Working();
    // Has to be switched on before connecting, because the expected line is written during the
    // attempt.
    GlobalZenlog().SetMemoryLog(true, 200);
    auto mover = Connected();
    std::string log;
    GlobalZenlog().GetMemoryLog(log);
    GlobalZenlog().SetMemoryLog(false, 0);
    EXPECT_TRUE(mover->IsConnected());
    // The arm holds none and nobody can be asked: the local files are used as they are.
    EXPECT_EQ(Working(), before);
    EXPECT_NE(log.find("The armspecs folder cannot be asked for without a desktop"), std::string::npos)
        << log;
    EXPECT_TRUE(dialogs.probeFileMessages.empty());
    EXPECT_TRUE(dialogs.yesNoMessages.empty());
    EXPECT_EQ(armspecsDialogs.nQuestions, 0);
    uint32_t count = 0;
    std::vector<sProbeInfo> probes;
    ASSERT_EQ(mover->GetAvailableProbesW(count, probes), 0u);
    // Probe 12 comes from the suite's local files, so the model was loaded from them.
    EXPECT_TRUE(std::any_of(probes.begin(), probes.end(),
                            [](const sProbeInfo& probe) { return probe.qwProbeId == 12; }));
}

}  // namespace
}  // namespace taverotest
