// The arm's reference operations against the simulated arm on loopback: the user
// specs read from and written to arm memory block 2, the reference-holder
// assembly, the temporary references file, and the check of solved readings.

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "arm/mover/references/orx_references.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "references/files/reference_folders.h"
#include "sim/specs/simulated_arm_specs.h"
#include "tests/arm/support/arm_fixtures.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/movers/mover_doubles.h"
#include "tests/support/wait_for.h"
#include "vendorlibs/kinematics/model/version.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testsupport::GlobalLogCapture;

// Binary mode keeps the \r\n line ends as they are stored. A file that can't be opened gives an
// empty string, so a missing temporary file compares equal to another missing one.
std::string FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The empty case skips the copy because data() of an empty vector may be null, which memcpy
// doesn't accept even for zero bytes.
std::vector<uint8_t> ToUint8(const std::vector<std::byte>& bytes)
{
    std::vector<uint8_t> out(bytes.size());
    if (!bytes.empty()) std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

// The simulated arm's user specs, with the reference-holder assembly or without.
std::vector<uint8_t> UserSpecs(bool withReferenceAssembly)
{
    const std::vector<std::byte> specs = sim::specs::MakeSimulatedArmSpecs().userSpecs;
    if (!withReferenceAssembly) return ToUint8(specs);
    // The model itself adds the assembly and writes the blob, so the bytes have the layout that a
    // later InitUsingSpecsBlob expects. The assembly gets no components, so the holder built from
    // it exists but has a count of 0.
    kinematics::cKinetra model;
    EXPECT_EQ(model.InitUsingSpecsBlob(specs), 0u);
    EXPECT_EQ(model.AddAssembly(kReferenceAssemblyKind, kReferenceAssemblyId), 0u);
    // No index is passed, so the name has to be set right after AddAssembly, while the new
    // assembly is the one being worked on.
    EXPECT_EQ(model.SetAssemblyName(kReferenceAssemblyName), 0u);
    std::vector<std::byte> blob;
    EXPECT_EQ(model.GetSpecsBlob(blob), 0u);
    return ToUint8(blob);
}

// Sets what the arm's memory holds at the start: the given bytes for the user specs and the fixed
// test contents for other blocks. The lambda keeps its own copy of the bytes, so the argument
// needn't outlive the call.
armtest::sLoopbackOptions ArmWithUserSpecs(std::vector<uint8_t> userSpecs)
{
    armtest::sLoopbackOptions options;
    options.config.blockContents = [userSpecs](uint8_t id) {
        return id == MEMORY_BLOCK_USER_SPECS ? userSpecs : simarm::FixedTestBlock(id);
    };
    return options;
}

// The part of the arm mover that the reference operations use, over a
// motherboard linked to the simulated arm and a kinematic model of its own.
class cTestArm : public IOrxReferenceArm {
public:
    // Only references are kept, so the board, settings and clock must outlive this object. The
    // fixture sees to that by declaring them earlier.
    cTestArm(COrxMotherboard& board, const CKeltSettings& settings, platform::Clock& clock)
        : m_board(board), m_settings(settings), m_clock(clock)
    {
    }
    COrxMotherboard& Motherboard() override { return m_board; }
    // Hands out the buffer itself and not a copy: what the reference operations put in it is what
    // ReloadUserSpecs parses next.
    std::vector<std::byte>& UserSpecs() override { return userSpecs; }
    // Parses the buffer into a new model and then builds the holder from that model, all under the
    // lock, so no other thread gets a holder from a half-finished reload through ReferenceHolder.
    // A parse error returns before the holder is replaced and isn't counted. The holder becomes
    // null when the specs have no reference-holder assembly.
    ResultCode ReloadUserSpecs() override
    {
        std::lock_guard lock(m_cs);
        model = std::make_unique<kinematics::cKinetra>(m_clock);
        if (const ResultCode code = model->InitUsingSpecsBlob(userSpecs); code != 0) return code;
        holder = BuildReferenceHolder(*model, m_settings);
        ++reloads;
        return 0;
    }
    // The caller gets shared ownership taken under the lock. A thread that is checking a reading
    // therefore keeps its holder alive even if a reload puts another one in place meanwhile.
    std::shared_ptr<cReferenceHolder> ReferenceHolder() override
    {
        std::lock_guard lock(m_cs);
        return holder;
    }
    void ReplaceReferenceHolder(std::shared_ptr<cReferenceHolder> replacement) override
    {
        std::lock_guard lock(m_cs);
        holder = std::move(replacement);
    }
    // The same mutex that the methods above take. It is recursive, so a caller that already holds
    // it can still call ReloadUserSpecs or ReferenceHolder on the same thread without a deadlock.
    std::recursive_mutex& ModelLock() override { return m_cs; }
    void ResetCurrentProbe() override { ++probeResets; }
    // Set by a test to make readings come from an arm whose encoder is past its limit, in which
    // case the leapfrog isn't applied.
    bool EncodersOverLimit() override { return overLimit; }
    float GetProbeDiameter() override { return 6.0f; }
    // Sound, haptics and head light do nothing here; the tests look at specs, holders, files and
    // readings.
    void SpeakerSound(uint32_t) override {}
    void HapticFeedback(uint32_t) override {}
    bool HasHeadLight() override { return false; }
    bool IsHeadLightOn() override { return false; }
    void SwitchHeadLight(bool) override {}

    std::vector<std::byte> userSpecs;
    std::unique_ptr<kinematics::cKinetra> model;
    std::shared_ptr<cReferenceHolder> holder;
    // Counts successful loads. The fixture's constructor makes the first one, so a test starts at
    // 1, and an operation that leaves the specs alone keeps the number unchanged.
    int reloads = 0;
    int probeResets = 0;
    bool overLimit = false;

private:
    COrxMotherboard& m_board;
    const CKeltSettings& m_settings;
    platform::Clock& m_clock;
    // Guards model and holder inside the methods. Tests read the two fields directly, which is
    // sound only while no other thread is using the arm.
    std::recursive_mutex m_cs;
};

// Runs the reference operations on a loopback arm with real files on disk. A test sends a request
// record to m_references, then compares three places: the specs read back from arm memory, the
// buffer and holder kept by m_arm, and the temporary references file.
class OrxReferences : public ::testing::Test {
protected:
    // The flag has to be known before m_link is built, since it decides what the arm's memory
    // contains when the link opens. Checks in this constructor use EXPECT because ASSERT returns
    // from the function, which a constructor doesn't allow.
    explicit OrxReferences(bool withReferenceAssembly = false)
        : m_link(ArmWithUserSpecs(UserSpecs(withReferenceAssembly))),
          m_context{m_link.clock, m_settings},
          m_arm(m_link.Board(), m_settings, m_link.clock),
          m_references(m_arm, m_context)
    {
        fs::create_directories(ReferencesFolder(m_settings.m_Directories));
        fs::create_directories(platform::ToNativePath(m_settings.m_Directories.sTemp));
        // Start without temporary references: the file is appended to by adds and read again on
        // each load of the specs, so leftovers would change counts and file comparisons.
        fs::remove(TempRefsFilePath(m_settings.m_Directories));
        for (const fs::path& file : {fs::path(KELT_REFERENCE_DATA_DIR) / "DemoGrid.vaq",
                                     fs::path(KELT_REFERENCE_TEST_DIR) / "Tool.vaq",
                                     fs::path(KELT_REFERENCE_TEST_DIR) / "TempLeap.leap"})
            fs::copy_file(file, ReferencesFolder(m_settings.m_Directories) / file.filename(),
                          fs::copy_options::overwrite_existing);
        // The link must be open before the block can be read, and the buffer must be filled before
        // ReloadUserSpecs parses it.
        EXPECT_TRUE(m_link.OpenWired());
        m_arm.userSpecs = ReadUserSpecsBlock();
        EXPECT_EQ(m_arm.ReloadUserSpecs(), 0u);
    }

    // Asks the arm over the link and doesn't look at m_arm.userSpecs, so a test can tell what was
    // really written from what the mover merely keeps.
    std::vector<std::byte> ReadUserSpecsBlock()
    {
        std::vector<uint8_t> block;
        EXPECT_TRUE(m_link.Board().ReadMemoryBlock(MEMORY_BLOCK_USER_SPECS, block));
        std::vector<std::byte> bytes(block.size());
        std::memcpy(bytes.data(), block.data(), block.size());
        return bytes;
    }

    // The record starts zeroed and at most kReferenceTextChars - 1 UTF-16 units are copied, two
    // bytes each. The last unit thus stays 0 and ends the text; a longer path is cut off without
    // an error.
    static sReferenceRequest Request(int32_t operation, uint64_t id = 0, const std::string& path = {})
    {
        sReferenceRequest request{};
        request.nOperation = operation;
        request.qwReferenceId = id;
        const std::u16string wide = platform::Utf8ToUtf16(path);
        std::memcpy(reinterpret_cast<std::byte*>(&request) + offsetof(sReferenceRequest, wszPath),
                    wide.data(), std::min<std::size_t>(wide.size(), kReferenceTextChars - 1) * 2);
        return request;
    }

    // The reference-holder assembly of the specs in arm memory: its index and its
    // reference count; -1 when there is none.
    std::pair<int, uint32_t> ReferenceAssemblyInArm()
    {
        // A model of its own, filled from arm memory, keeps the answer independent of the model
        // that m_arm already has loaded.
        kinematics::cKinetra model;
        EXPECT_EQ(model.InitUsingSpecsBlob(ReadUserSpecsBlock()), 0u);
        uint32_t count = 0;
        model.GetNumberOfAssemblies(count);
        for (uint32_t i = 0; i < count; ++i) {
            kinematics::sAssemblyProperties properties;
            model.GetAssemblyProperties(i, properties);
            // Kind and id must both match; an assembly that shares just one of them isn't the
            // reference holder.
            if (properties.kind != kReferenceAssemblyKind || properties.id != kReferenceAssemblyId) continue;
            EXPECT_EQ(properties.name, kReferenceAssemblyName);
            return {static_cast<int>(i), properties.componentCount};
        }
        return {-1, 0};
    }

    // Counts all assemblies in arm memory, of whatever kind, so a test can see that an add made
    // exactly one new assembly or none.
    uint32_t AssembliesInArm()
    {
        kinematics::cKinetra model;
        EXPECT_EQ(model.InitUsingSpecsBlob(ReadUserSpecsBlock()), 0u);
        uint32_t count = 0;
        model.GetNumberOfAssemblies(count);
        return count;
    }

    // Members are built in the order declared here, and the later ones take references to the
    // earlier: the context needs the link's clock and the settings, the arm needs the link's
    // board, and the references need arm and context. Reordering them would pass references to
    // objects not yet built.
    CKeltSettings m_settings;
    armtest::cLoopbackArm m_link;
    sMoverContext m_context;
    cTestArm m_arm;
    cOrxReferences m_references;
};

// Starts with an empty holder in place. Temporary references need one, so tests here can add a
// leapfrog without first adding a permanent reference.
class OrxReferencesWithAssembly : public OrxReferences {
protected:
    OrxReferencesWithAssembly() : OrxReferences(true) {}
};

// With no assembly in the specs, a permanent add has to create one, write the specs to the arm and
// load them again. The next add must find that assembly and put its reference into it.
TEST_F(OrxReferences, FirstPermanentAddCreatesTheAssemblyTheSecondReusesIt)
{
    ASSERT_EQ(m_arm.holder, nullptr) << "no reference-holder assembly yet";
    const uint32_t assemblies = AssembliesInArm();
    ASSERT_EQ(m_references.AddReference(Request(REFERENCE_OPERATION_ADD, 0, "DemoGrid.vaq")), 0u);
    EXPECT_EQ(AssembliesInArm(), assemblies + 1);
    const auto [index, components] = ReferenceAssemblyInArm();
    ASSERT_GE(index, 0);
    EXPECT_EQ(components, 1u);
    ASSERT_NE(m_arm.holder, nullptr);
    EXPECT_EQ(m_arm.holder->GetCount(), 1u);
    cReference* grid = nullptr;
    // The id that DemoGrid.vaq gives its reference; later tests use the same value to rename or
    // delete the grid.
    ASSERT_EQ(m_arm.holder->GetReferenceAt(0x3F2504E04F8911D3u, &grid), 0u);
    EXPECT_EQ(grid->m_bEnabled, 1) << "an added reference takes part in the check";
    EXPECT_EQ(m_arm.userSpecs, ReadUserSpecsBlock()) << "the mover keeps what it wrote";

    ASSERT_EQ(m_references.AddReference(Request(REFERENCE_OPERATION_ADD, 0, "Tool.vaq")), 0u);
    EXPECT_EQ(AssembliesInArm(), assemblies + 1);
    // The same index with a count of 2 shows that the second reference joined the existing
    // assembly.
    EXPECT_EQ(ReferenceAssemblyInArm(), std::make_pair(index, 2u));
    EXPECT_EQ(m_arm.holder->GetCount(), 2u);
    EXPECT_EQ(m_arm.probeResets, 2) << "the probe is identified again after an add";
}

// A temporary reference lives in the holder and in the temporary file but never in the arm's
// specs, so the block read before and after the add must be identical.
TEST_F(OrxReferencesWithAssembly, TemporaryAddLeavesArmMemoryAndAppendsToTheFile)
{
    const std::vector<std::byte> before = ReadUserSpecsBlock();
    ASSERT_NE(m_arm.holder, nullptr);
    ASSERT_EQ(m_references.AddReference(Request(REFERENCE_OPERATION_ADD, 0, "TempLeap.leap")), 0u);
    EXPECT_EQ(ReadUserSpecsBlock(), before);
    EXPECT_EQ(m_arm.reloads, 1) << "the specs were not loaded again";
    EXPECT_EQ(m_arm.holder->GetCount(), 1u);
    // The fixture removed the file, so it now holds just this one entry: the source file byte for
    // byte, followed by the separator line.
    EXPECT_EQ(FileBytes(TempRefsFilePath(m_settings.m_Directories)),
              FileBytes(fs::path(KELT_REFERENCE_TEST_DIR) / "TempLeap.leap") + "==========\r\n");
    EXPECT_EQ(m_arm.probeResets, 1);

    // A later load of the specs brings the temporary leapfrog back after the stored ones.
    ASSERT_EQ(m_references.AddReference(Request(REFERENCE_OPERATION_ADD, 0, "DemoGrid.vaq")), 0u);
    cReference* last = nullptr;
    // Index 1 although the leapfrog was added first: the load puts the stored grid at 0 and then
    // appends the references of the temporary file.
    ASSERT_EQ(m_arm.holder->GetReferenceByIndex(1, &last), 0u);
    EXPECT_EQ(last->m_strName, "Temporary move");
    EXPECT_EQ(last->m_bEnabled, 1);
}

// An id that no reference has must fail before anything is written. The grid is added first so
// that the holder isn't empty and the lookup has something to pass over.
TEST_F(OrxReferencesWithAssembly, UnknownIdIsNotFoundAndChangesNothing)
{
    ASSERT_EQ(m_references.AddReference(Request(REFERENCE_OPERATION_ADD, 0, "DemoGrid.vaq")), 0u);
    const std::vector<std::byte> before = ReadUserSpecsBlock();
    const int reloads = m_arm.reloads;
    GlobalLogCapture log;
    EXPECT_EQ(m_references.DeleteReference(Request(REFERENCE_OPERATION_DELETE, 0x1234)), ORX_ERROR_NOT_FOUND);
    sReferenceRequest modify = Request(REFERENCE_OPERATION_MODIFY, 0x1234);
    EXPECT_EQ(m_references.ModifyReference(modify), ORX_ERROR_NOT_FOUND);
    EXPECT_THAT(log.Text(), HasSubstr("COrx::DeleteReference"));
    EXPECT_THAT(log.Text(), HasSubstr("m_pReferenceHolder->GetReferenceAt -> 0x25145e03 (Not found)"));
    // Neither request may write to the arm or load the specs again, so block, reload count and
    // reference count stay as they were.
    EXPECT_EQ(ReadUserSpecsBlock(), before);
    EXPECT_EQ(m_arm.reloads, reloads);
    EXPECT_EQ(m_arm.holder->GetCount(), 1u);
}

TEST_F(OrxReferencesWithAssembly, PermanentReferenceIsRenamedAndDeletedInTheSpecs)
{
    ASSERT_EQ(m_references.AddReference(Request(REFERENCE_OPERATION_ADD, 0, "DemoGrid.vaq")), 0u);
    // Modify finds its reference by id and takes the new values from the other fields of the
    // record.
    sReferenceRequest modify = Request(REFERENCE_OPERATION_MODIFY, 0x3F2504E04F8911D3u);
    const std::u16string name = u"Plate on bench 4";
    // Copied without a terminator; the zeroed record supplies it.
    std::memcpy(reinterpret_cast<std::byte*>(&modify) + offsetof(sReferenceRequest, wszName), name.data(),
                name.size() * 2);
    ASSERT_EQ(m_references.ModifyReference(modify), 0u);
    cReference* grid = nullptr;
    ASSERT_EQ(m_arm.holder->GetReferenceAt(0x3F2504E04F8911D3u, &grid), 0u);
    EXPECT_EQ(grid->m_strName, "Plate on bench 4") << "read back from the specs written";
    // The model was rebuilt from the written specs, so its text shows the new name in the stored
    // form as well as in the holder.
    std::string stored;
    m_arm.model->GetReferenceHolderText(stored);
    EXPECT_THAT(stored, HasSubstr("[NAME]\r\nPlate on bench 4\r\n"));

    ASSERT_EQ(m_references.DeleteReference(Request(REFERENCE_OPERATION_DELETE, 0x3F2504E04F8911D3u)), 0u);
    EXPECT_EQ(m_arm.holder->GetCount(), 0u);
    // ReferenceAssemblyInArm gives 0 for an empty assembly and also when there is none, so this
    // tells only that no reference is left in arm memory.
    EXPECT_EQ(ReferenceAssemblyInArm().second, 0u);
    EXPECT_EQ(m_arm.probeResets, 1) << "only the add identifies the probe again";
}

// A modify whose macro names a program outside the macros folder (here the shell)
// is refused as access denied: neither the arm's specs nor the held references
// change, stored or temporary.
TEST_F(OrxReferencesWithAssembly, ModifyWithAMacroOutsideTheMacrosFolderIsRefused)
{
    ASSERT_EQ(m_references.AddReference(Request(REFERENCE_OPERATION_ADD, 0, "DemoGrid.vaq")), 0u);
    ASSERT_EQ(m_references.AddReference(Request(REFERENCE_OPERATION_ADD, 0, "TempLeap.leap")), 0u);
    cReference* leap = nullptr;
    ASSERT_EQ(m_arm.holder->GetReferenceByIndex(1, &leap), 0u);
    // Makes sure that the two requests below cover both kinds of storage, one reference in the
    // arm's specs and one in the temporary file.
    ASSERT_EQ(leap->m_nStorage, REFERENCE_STORAGE_TEMPORARY);
    const std::vector<std::byte> before = ReadUserSpecsBlock();
    const auto temporaryBefore = FileBytes(TempRefsFilePath(m_settings.m_Directories));
    const int reloads = m_arm.reloads;
    GlobalLogCapture log;
    // The list of ids is built before the first pass, so the leap pointer isn't used again after a
    // modify; each pass looks its reference up anew.
    for (const uint64_t id : {uint64_t{0x3F2504E04F8911D3u}, leap->GetId()}) {
        sReferenceRequest modify = Request(REFERENCE_OPERATION_MODIFY, id);
        // Copies text into the field at the given offset. There is no length check, so the text
        // has to be shorter than the field, and the zeroed record ends it.
        const auto put = [&](std::size_t offset, const std::u16string& text) {
            std::memcpy(reinterpret_cast<std::byte*>(&modify) + offset, text.data(), text.size() * 2);
        };
        // A harmless change goes along with the refused macro. If the request were applied in
        // part, the new name would show up in the held reference.
        put(offsetof(sReferenceRequest, wszName), u"Taken over");
        put(offsetof(sReferenceRequest, wszMacroEngaged), u"/bin/sh -c \"touch /tmp/kelt-never\"");
        EXPECT_EQ(m_references.ModifyReference(modify), ORX_ERROR_ACCESS_DENIED) << id;
        cReference* held = nullptr;
        ASSERT_EQ(m_arm.holder->GetReferenceAt(id, &held), 0u);
        EXPECT_NE(held->m_strName, "Taken over");
        EXPECT_EQ(held->m_strMacroEngaged, "");
    }
    EXPECT_THAT(log.Text(), HasSubstr("Reference macro '/bin/sh -c \"touch /tmp/kelt-never\"' refused"));
    EXPECT_THAT(log.Text(), HasSubstr("COrx::ModifyReference"));
    // The refusal has to come before any write: arm block, temporary file and reload count must
    // all match what was taken before the loop.
    EXPECT_EQ(ReadUserSpecsBlock(), before);
    EXPECT_EQ(FileBytes(TempRefsFilePath(m_settings.m_Directories)), temporaryBefore);
    EXPECT_EQ(m_arm.reloads, reloads);
    std::string stored;
    m_arm.model->GetReferenceHolderText(stored);
    EXPECT_THAT(stored, ::testing::Not(HasSubstr("/bin/sh")));
}

// Without a reference-holder assembly these operations have nothing to work on and must return an
// error instead of using a null holder.
TEST_F(OrxReferences, RequestsThatNeedAHolderFailWhenThereIsNone)
{
    ASSERT_EQ(m_arm.holder, nullptr);
    for (const int32_t operation : {REFERENCE_OPERATION_DELETE, REFERENCE_OPERATION_MODIFY,
                                    REFERENCE_OPERATION_CHECK_ONE, REFERENCE_OPERATION_CHECK_ALL}) {
        // Delete has its own method; modify, check one and check all go through ModifyReference,
        // which tells them apart by the operation in the record.
        const ResultCode code = operation == REFERENCE_OPERATION_DELETE
                                    ? m_references.DeleteReference(Request(operation, 1))
                                    : m_references.ModifyReference(Request(operation, 1));
        EXPECT_EQ(code, ORX_ERROR_NOT_INITIALIZED) << operation;
    }
    EXPECT_EQ(m_references.SetLeap(Request(REFERENCE_OPERATION_SELECT_LEAPFROG)), ORX_ERROR_NOT_INITIALIZED);
    // A permanent add would create the assembly, but a temporary one isn't written to the specs
    // and so can't bring a holder into being.
    EXPECT_EQ(m_references.AddReference(Request(REFERENCE_OPERATION_ADD, 0, "TempLeap.leap")),
              ORX_ERROR_NOT_INITIALIZED);
    // Twelve numbers: nine of an identity rotation, then the translation at 9 to 11. With no
    // holder the transform changes nothing, so the 5 at index 9 stays.
    std::array<double, 12> arm{1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};
    std::array<double, 12> probe = arm;
    m_references.ApplyReferenceTransform(arm, probe);
    EXPECT_EQ(probe[9], 5.0);
}

// Specs without references (the usual case) give no holder and log no error.
TEST_F(OrxReferences, SpecsWithoutTheHolderAssemblyGiveNoHolderQuietly)
{
    GlobalLogCapture log;
    kinematics::SetLogSink(&GlobalZenlog());  // the library's failures reach the log, as in the server
    const ResultCode reloaded = m_arm.ReloadUserSpecs();
    // Taken off before any ASSERT, because a failed one leaves the test at once and the sink would
    // stay set for the tests that follow.
    kinematics::SetLogSink(nullptr);
    ASSERT_EQ(reloaded, 0u);
    EXPECT_EQ(m_arm.holder, nullptr);
    EXPECT_THAT(log.Text(), ::testing::Not(HasSubstr("Error|")));
}

// Each refused path tries another way out of the folder. None of them may reach the specs, and a
// file inside a subfolder must still be accepted.
TEST_F(OrxReferencesWithAssembly, OnlyFilesOfTheReferencesFolderAreRead)
{
    const fs::path folder = ReferencesFolder(m_settings.m_Directories);
    const fs::path outside = folder.parent_path() / "Outside.vaq";
    // A valid reference file placed one level up, so it can be refused only for where it is and
    // not for what it contains.
    fs::copy_file(folder / "DemoGrid.vaq", outside, fs::copy_options::overwrite_existing);
    // The name lies inside the folder but the link leads out of it, so a check of the path's text
    // alone wouldn't notice.
    fs::create_symlink(outside, folder / "Linked.vaq");
    // In the right folder but with no reference in it: it passes the check of place and fails when
    // read, with a different code.
    std::ofstream(folder / "Unknown.vaq") << "no reference\r\n";
    const std::vector<std::byte> before = ReadUserSpecsBlock();
    GlobalLogCapture log;
    // With backslashes, sub\..\..\Outside.vaq enters sub, returns to the folder and then climbs to
    // its parent. A missing file gets the same access-denied code as one outside, while unreadable
    // content gives ORX_ERROR_UNKNOWN.
    const struct {
        std::string path;
        ResultCode code;
    } cases[] = {
        {"../Outside.vaq", ORX_ERROR_ACCESS_DENIED},
        {platform::FromNativePath(outside), ORX_ERROR_ACCESS_DENIED},
        {"Linked.vaq", ORX_ERROR_ACCESS_DENIED},
        {"sub\\..\\..\\Outside.vaq", ORX_ERROR_ACCESS_DENIED},
        {"Missing.vaq", ORX_ERROR_ACCESS_DENIED},
        {"Unknown.vaq", ORX_ERROR_UNKNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_references.AddReference(Request(REFERENCE_OPERATION_ADD, 0, c.path)), c.code) << c.path;
    EXPECT_THAT(log.Text(),
                HasSubstr("Reference file '../Outside.vaq' refused: only files of the References folder"));
    EXPECT_THAT(log.Text(), HasSubstr("COrx::AddReference"));
    EXPECT_THAT(log.Text(), HasSubstr("Invalid Reference File"));
    EXPECT_EQ(ReadUserSpecsBlock(), before);
    EXPECT_EQ(m_arm.holder->GetCount(), 0u);
    // A name with the system's separators inside the folder is read.
    fs::create_directories(folder / "Plates");
    // No overwrite option here, so copy_file throws if the target already exists.
    fs::copy_file(folder / "Tool.vaq", folder / "Plates" / "Tool.vaq");
    // The backslash counts as a separator on this platform too: Plates\Tool.vaq is found as
    // Tool.vaq in the subfolder Plates.
    EXPECT_EQ(m_references.AddReference(Request(REFERENCE_OPERATION_ADD, 0, "Plates\\Tool.vaq")), 0u);
}

TEST_F(OrxReferencesWithAssembly, CheckOneAllAndTheActiveLeapfrog)
{
    ASSERT_EQ(m_references.AddReference(Request(REFERENCE_OPERATION_ADD, 0, "DemoGrid.vaq")), 0u);
    ASSERT_EQ(m_references.AddReference(Request(REFERENCE_OPERATION_ADD, 0, "TempLeap.leap")), 0u);
    cReference* grid = nullptr;
    cReference* leap = nullptr;
    // The stored grid is at index 0 and the temporary leapfrog at 1; the checks below rely on this
    // order.
    m_arm.holder->GetReferenceByIndex(0, &grid);
    m_arm.holder->GetReferenceByIndex(1, &leap);
    // For this operation the id field holds an index into the holder and not a reference id: 1
    // keeps the leapfrog in the check and excludes the grid.
    ASSERT_EQ(m_references.ModifyReference(Request(REFERENCE_OPERATION_CHECK_ONE, 1)), 0u);
    EXPECT_EQ(grid->m_bExcluded, 1);
    EXPECT_EQ(leap->m_bExcluded, 0);
    // Index 9 matches neither of the two references, so both are excluded, and the call still
    // succeeds.
    ASSERT_EQ(m_references.ModifyReference(Request(REFERENCE_OPERATION_CHECK_ONE, 9)), 0u);
    EXPECT_EQ(grid->m_bExcluded + leap->m_bExcluded, 2);
    ASSERT_EQ(m_references.ModifyReference(Request(REFERENCE_OPERATION_CHECK_ALL)), 0u);
    EXPECT_EQ(grid->m_bExcluded + leap->m_bExcluded, 0);

    // The active temporary leapfrog (translation 10 20 30 subtracted) carries the reading.
    sReferenceRequest select = Request(REFERENCE_OPERATION_SELECT_LEAPFROG);
    const int32_t last = -1;
    std::memcpy(reinterpret_cast<std::byte*>(&select) + offsetof(sReferenceRequest, qwReferenceId), &last, 4);
    ASSERT_EQ(m_references.SetLeap(select), 0u);
    // Identity rotation with translation 15, 26, 37. Subtracting 10, 20, 30 gives 5, 6, 7, and the
    // checks read from both arrays because arm and probe are each transformed.
    std::array<double, 12> arm{1, 0, 0, 0, 1, 0, 0, 0, 1, 15, 26, 37};
    std::array<double, 12> probe = arm;
    m_references.ApplyReferenceTransform(arm, probe);
    EXPECT_NEAR(probe[9], 5.0, 1e-12);
    EXPECT_NEAR(probe[10], 6.0, 1e-12);
    EXPECT_NEAR(arm[11], 7.0, 1e-12);
    EXPECT_NEAR(probe[0], 1.0, 1e-12);

    // Not while an encoder is over its limit.
    m_arm.overLimit = true;
    // Same input as before with the leapfrog still selected; only the limit flag differs, so 15
    // must remain where 5 came out above.
    std::array<double, 12> still{1, 0, 0, 0, 1, 0, 0, 0, 1, 15, 26, 37};
    std::array<double, 12> stillProbe = still;
    m_references.ApplyReferenceTransform(still, stillProbe);
    EXPECT_EQ(stillProbe[9], 15.0);
}

// One thread transforms readings without pause while this one adds references, and each permanent
// add loads the specs again and replaces the holder. Neither may block the other for good, and the
// reading thread must not be left with a destroyed holder.
TEST_F(OrxReferencesWithAssembly, HolderIsReplacedWhileReadingsAreChecked)
{
    ASSERT_EQ(m_references.AddReference(Request(REFERENCE_OPERATION_ADD, 0, "TempLeap.leap")), 0u);
    std::atomic<bool> done{false};
    // Lets the main thread see that the other one is still making progress; both variables are
    // atomic because the two threads share them.
    std::atomic<int> checks{0};
    std::thread solving([&] {
        while (!done) {
            std::array<double, 12> arm{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
            std::array<double, 12> probe = arm;
            m_references.ApplyReferenceTransform(arm, probe);
            ++checks;
        }
    });
    // The checking thread runs before each replacement and goes on after it.
    const auto checkedAgain = [&] {
        // The count at this moment; the wait ends once at least one more reading has been
        // finished.
        const int seen = checks;
        return testsupport::WaitFor([&] { return checks > seen; });
    };
    EXPECT_TRUE(checkedAgain());
    // EXPECT and not ASSERT while the thread runs: an early return would destroy a joinable
    // std::thread, which ends the whole program.
    EXPECT_EQ(m_references.AddReference(Request(REFERENCE_OPERATION_ADD, 0, "DemoGrid.vaq")), 0u);
    EXPECT_TRUE(checkedAgain());
    EXPECT_EQ(m_references.AddReference(Request(REFERENCE_OPERATION_ADD, 0, "Tool.vaq")), 0u);
    EXPECT_TRUE(checkedAgain());
    // Must be set before the join, since the thread's loop has no other way to end.
    done = true;
    solving.join();
    // The temporary leapfrog and the two permanent references. The holder is read directly here,
    // after the join, when no other thread uses it.
    EXPECT_EQ(m_arm.holder->GetCount(), 3u);
}

}  // namespace

namespace {

// The reference holder's lock picture reaches the on-screen display with its
// display time, not only its text.
TEST(MoverReferenceDisplay, APictureMessageGoesToTheDisplayWhole)
{
    platform::FakeClock clock;
    CKeltSettings settings;
    moverstest::RecordingOSD osd;
    sMoverContext context{clock, settings};
    // The display sink is put into the context before the reference display is made from it.
    context.pOSD = &osd;
    cMoverReferenceDisplay display(context);
    display.ShowPictureText("/pictures/GridLock.png", "Locked", 5000, 0x00CE9B2C);
    ASSERT_EQ(osd.pictures.size(), 1u);
    EXPECT_EQ(osd.pictures[0].picture, "/pictures/GridLock.png");
    EXPECT_EQ(osd.pictures[0].text, "Locked");
    // The 5000 given above arrives as milliseconds, unchanged.
    EXPECT_EQ(osd.pictures[0].displayTimeMs, 5000u);
    EXPECT_EQ(osd.pictures[0].colour, 0x00CE9B2Cu);
    // The text travels with the picture and must not be shown a second time as a message of its
    // own.
    EXPECT_TRUE(osd.texts.empty());
}

}  // namespace
