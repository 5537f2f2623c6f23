// The reference holder's list and its temporary references file.

#include <sys/stat.h>

#include <cstring>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "references/components/leapfrog.h"
#include "references/components/vaq.h"
#include "references/holder/reference_holder.h"
#include "tests/references/reference_test_support.h"

namespace {

using namespace reftest;

// Checks the list kept by a cReferenceHolder and the file that mirrors its temporary references.
// The fixture gives each test an empty holder on a path in the temporary folder and clears away an
// earlier file there. References are handed over as unique_ptrs and looked up again as plain
// pointers. Adding, modifying and deleting in the temporary storage must leave list and file in
// agreement, even when a write fails, so the tests compare the whole file with text built from
// LeapText and kSeparator.
constexpr std::string_view kSeparator = "==========\r\n";

// Gives the text the writer is expected to produce for such a leapfrog, so it has to match to the
// byte, with the id written twice and the empty line at the end. The transform is the identity
// with unit scale. In the storage file kSeparator follows each of these texts.
std::string LeapText(const std::string& name, int storage, uint64_t id)
{
    return "257\r\n" + name + "\r\n" + std::to_string(storage) + "\r\n" + std::to_string(id) + "\r\n" +
           std::to_string(id) + "\r\n1 0 0\r\n0 1 0\r\n0 0 1\r\n0 0 0\r\n0 0 0\r\n1 1 1\r\n\r\n";
}

// Goes through the reader, so the object counts as loaded and can be exported. The default storage
// is the temporary one, which LeapText writes as 1.
std::unique_ptr<cReference> Leapfrog(const std::string& name, uint64_t id,
                                     int storage = REFERENCE_STORAGE_TEMPORARY)
{
    auto leapfrog = std::make_unique<cLeapfrog>();
    const std::string text = LeapText(name, storage, id);
    EXPECT_EQ(leapfrog->Init(text.data(), text.size()), 0u);
    return leapfrog;
}

// Reads the file anew at each call, so two calls give separate objects with the same GUID, as the
// duplicate check needs.
std::unique_ptr<cReference> Grid()
{
    return LoadReference(DataReferences() / "DemoGrid.vaq");
}

class Holder : public ::testing::Test {
protected:
    Holder() : m_file(TempFolder() / "KELT_TEMP_REFS.txt"), m_holder(m_file)
    {
        // An earlier test may have left its file here; remove does nothing when there is none.
        std::filesystem::remove(m_file);
    }

    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int i = 0; i < static_cast<int>(m_holder.GetCount()); ++i) {
            cReference* reference = nullptr;
            EXPECT_EQ(m_holder.GetReferenceByIndex(i, &reference), 0u);
            names.push_back(reference->m_strName);
        }
        return names;
    }

    // An active leapfrog is one with m_bLocked set. The result has one entry per list position,
    // locators included, so it can be compared position by position.
    std::vector<int> Active()
    {
        std::vector<int> active;
        for (int i = 0; i < static_cast<int>(m_holder.GetCount()); ++i) {
            cReference* reference = nullptr;
            m_holder.GetReferenceByIndex(i, &reference);
            active.push_back(reference->m_bLocked);
        }
        return active;
    }

    // Members are initialised in the order of declaration, and the holder is built from the path,
    // so m_file has to stay first.
    std::filesystem::path m_file;
    cReferenceHolder m_holder;
};

TEST_F(Holder, ReferencesAreFoundByGuidIdAndPosition)
{
    ASSERT_EQ(m_holder.AddRef(Grid()), 0u);
    EXPECT_EQ(m_holder.AddRef(Grid()), ORX_ERROR_ALREADY_EXISTS) << "same GUID text";
    ASSERT_EQ(m_holder.AddRef(Leapfrog("Move", 42)), 0u);
    EXPECT_EQ(m_holder.GetCount(), 2u);

    cReference* found = nullptr;
    ASSERT_EQ(m_holder.GetReferenceAt(0x3F2504E04F8911D3u, &found), 0u);
    EXPECT_EQ(found->m_strName, "Demo grid plate");
    EXPECT_EQ(m_holder.GetReferenceAt(43, &found), ORX_ERROR_NOT_FOUND);
    EXPECT_EQ(m_holder.GetReferenceByIndex(2, &found), ORX_ERROR_NOT_FOUND);
    // Here -1 is simply out of range, whereas SelectLeap takes it as the last position.
    EXPECT_EQ(m_holder.GetReferenceByIndex(-1, &found), ORX_ERROR_NOT_FOUND);
    EXPECT_EQ(m_holder.DelRef(43), ORX_ERROR_NOT_FOUND);
    EXPECT_EQ(m_holder.DelRef(42), 0u);
    EXPECT_EQ(Names(), std::vector<std::string>{"Demo grid plate"});
}

TEST_F(Holder, SelectLeapByPosition)
{
    m_holder.AddRef(Grid());
    m_holder.AddRef(Leapfrog("A", 1));
    m_holder.AddRef(Leapfrog("B", 2));
    // The cases run one after another on one list: the grid at 0, A at 1, B at 2. Choosing B with
    // -1 must also switch A off. Position 0 names a locator and 3 lies one past the end; both
    // succeed and leave no leapfrog active, while 4 is the first position refused.
    const struct {
        int position;
        ResultCode code;
        std::vector<int> active;
    } cases[] = {
        {1, 0, {0, 1, 0}},
        {-1, 0, {0, 0, 1}},
        {0, 0, {0, 0, 0}},
        {3, 0, {0, 0, 0}},
        {4, ORX_ERROR_NOT_FOUND, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_holder.SelectLeap(c.position), c.code) << c.position;
        EXPECT_EQ(Active(), c.active) << c.position;
    }
    // With a locator last, -1 leaves no leapfrog active.
    m_holder.SelectLeap(1);
    // A is active when the tool locator becomes the last entry; -1 then points at the locator, so
    // A is switched off and nothing takes its place.
    m_holder.AddRef(LoadReference(TestReferences() / "Tool.vaq"));
    EXPECT_EQ(m_holder.SelectLeap(-1), 0u);
    EXPECT_EQ(Active(), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(Holder, CheckOneOrAll)
{
    m_holder.AddRef(Grid());
    m_holder.AddRef(Leapfrog("A", 1));
    // The choice works by exclusion: position 1 stays in, and the other reference gets m_bExcluded
    // set.
    m_holder.CheckOnly(1);
    cReference* first = nullptr;
    cReference* second = nullptr;
    m_holder.GetReferenceByIndex(0, &first);
    m_holder.GetReferenceByIndex(1, &second);
    EXPECT_EQ(first->m_bExcluded, 1);
    EXPECT_EQ(second->m_bExcluded, 0);
    m_holder.CheckOnly(7);
    EXPECT_EQ(first->m_bExcluded + second->m_bExcluded, 2) << "a position beyond the list keeps all out";
    m_holder.CheckAll();
    EXPECT_EQ(first->m_bExcluded + second->m_bExcluded, 0);
}

TEST_F(Holder, TemporaryLeapfrogAddedTwiceIsWrittenOnce)
{
    const std::filesystem::path file = TestReferences() / "TempLeap.leap";
    ASSERT_EQ(m_holder.AddRefToTempStorage(LoadReference(file)), 0u);
    // The repeat reports success, unlike a second AddRef with the same GUID, which gives
    // ORX_ERROR_ALREADY_EXISTS.
    ASSERT_EQ(m_holder.AddRefToTempStorage(LoadReference(file)), 0u);
    EXPECT_EQ(m_holder.GetCount(), 1u);
    EXPECT_EQ(ReadFileBytes(m_file), ReadFileBytes(file) + std::string(kSeparator));
    struct stat info {};
    ASSERT_EQ(::stat(m_file.c_str(), &info), 0);
    // The mask removes the file type bits; 0600 lets the owner alone read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Loaded back and added again, it is still written once.
    cReferenceHolder again(m_file);
    ASSERT_EQ(again.LoadTempStorage(), 0u);
    ASSERT_EQ(again.GetCount(), 1u);
    ASSERT_EQ(again.AddRefToTempStorage(LoadReference(file)), 0u);
    EXPECT_EQ(again.GetCount(), 1u);
    EXPECT_EQ(ReadFileBytes(m_file), ReadFileBytes(file) + std::string(kSeparator));
}

TEST_F(Holder, LoadingSkipsDuplicatesAndKeepsLaterLeapfrogs)
{
    // Four blocks: A twice, then B, then one with no separator after it. A block counts only once
    // its separator is read, so the last is left out, and neither it nor the duplicate makes the
    // load fail.
    WriteFileBytes(m_file, LeapText("A", 1, 1) + std::string(kSeparator) + LeapText("A", 1, 1) +
                               std::string(kSeparator) + LeapText("B", 1, 2) + std::string(kSeparator) +
                               LeapText("unfinished", 1, 3));
    EXPECT_EQ(m_holder.LoadTempStorage(), 0u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
    cReference* b = nullptr;
    ASSERT_EQ(m_holder.GetReferenceAt(2, &b), 0u);
    EXPECT_EQ(b->m_strGUID, "2") << "no carriage return is kept in the GUID text";
    // The leapfrog text carries no enabled flag, so loading has to set it.
    EXPECT_EQ(b->m_bEnabled, 1);
}

TEST_F(Holder, LoadingStopsAtABlockThatDoesNotLoad)
{
    // The middle block fails on its first line. A was added before it and stays in the list, while
    // B behind it is not reached.
    WriteFileBytes(m_file, LeapText("A", 1, 1) + std::string(kSeparator) + "258\r\n" +
                               std::string(kSeparator) + LeapText("B", 1, 2) + std::string(kSeparator));
    EXPECT_EQ(m_holder.LoadTempStorage(), ORX_ERROR_MEMORY_ALLOCATION);
    EXPECT_EQ(Names(), std::vector<std::string>{"A"});
    std::filesystem::remove(m_file);
    cReferenceHolder empty(m_file);
    EXPECT_EQ(empty.LoadTempStorage(), 0u) << "no file, nothing to load";
}

TEST_F(Holder, ModifyAndDeleteRewriteTheFile)
{
    // The grid is in the list but must not appear in the file, which holds temporary references
    // only.
    m_holder.AddRef(Grid());
    ASSERT_EQ(m_holder.AddRefToTempStorage(Leapfrog("A", 1)), 0u);
    ASSERT_EQ(m_holder.AddRefToTempStorage(Leapfrog("B", 2)), 0u);

    sReferenceRequest request{};
    const std::u16string name = u"Renamed";
    // The macro has to name a program in the macros folder, or the whole change would be refused.
    const std::u16string macro = platform::Utf8ToUtf16(MacroProgram("true").string());
    // The size counts UTF-16 units, so it is doubled to give bytes. The zeroed request supplies
    // the ending null and leaves the other texts empty.
    std::memcpy(reinterpret_cast<std::byte*>(&request) + offsetof(sReferenceRequest, wszName), name.data(),
                name.size() * 2);
    std::memcpy(reinterpret_cast<std::byte*>(&request) + offsetof(sReferenceRequest, wszMacroEngaged),
                macro.data(), macro.size() * 2);
    cReference* a = nullptr;
    ASSERT_EQ(m_holder.GetReferenceAt(1, &a), 0u);
    ASSERT_EQ(m_holder.ModRefInTempStorage(*a, request), 0u);
    EXPECT_EQ(a->m_strName, "Renamed");
    EXPECT_EQ(a->m_strMacroEngaged, MacroProgram("true").string());
    // The renamed leapfrog keeps its place before B. The macro is held by the object and is not
    // part of the leapfrog text, so the file shows only the new name.
    EXPECT_EQ(ReadFileBytes(m_file), LeapText("Renamed", 1, 1) + std::string(kSeparator) +
                                         LeapText("B", 1, 2) + std::string(kSeparator));

    cLeapfrog unknown;
    // No listed reference has the id 99, so both calls must fail without touching the file.
    unknown.SetId(99);
    EXPECT_EQ(m_holder.ModRefInTempStorage(unknown, request), ORX_ERROR_NOT_FOUND);
    EXPECT_EQ(m_holder.DeleteRefFromTempStorage(unknown), ORX_ERROR_NOT_FOUND);

    // The list gives up the leapfrog here, so the pointer a is not used again below.
    ASSERT_EQ(m_holder.DeleteRefFromTempStorage(*a), 0u);
    EXPECT_EQ(ReadFileBytes(m_file), LeapText("B", 1, 2) + std::string(kSeparator));
    cReference* b = nullptr;
    ASSERT_EQ(m_holder.GetReferenceAt(2, &b), 0u);
    ASSERT_EQ(m_holder.DeleteRefFromTempStorage(*b), 0u);
    EXPECT_FALSE(std::filesystem::exists(m_file)) << "no temporary reference left";
    EXPECT_EQ(Names(), std::vector<std::string>{"Demo grid plate"});
}

// A modify whose macro names a program outside the macros folder is refused whole:
// the name, the macros and the file stay as they were.
TEST_F(Holder, ModifyWithAMacroOutsideTheMacrosFolderChangesNothing)
{
    ASSERT_EQ(m_holder.AddRefToTempStorage(Leapfrog("A", 1)), 0u);
    const std::string before = ReadFileBytes(m_file);
    const auto record = [](const std::string& engaged, const std::string& disengaged) {
        sReferenceRequest request{};
        request.nOperation = REFERENCE_OPERATION_MODIFY;
        const auto put = [&](std::size_t offset, const std::string& text) {
            const std::u16string wide = platform::Utf8ToUtf16(text);
            std::memcpy(reinterpret_cast<std::byte*>(&request) + offset, wide.data(), wide.size() * 2);
        };
        put(offsetof(sReferenceRequest, wszName), "Renamed");
        put(offsetof(sReferenceRequest, wszMacroEngaged), engaged);
        put(offsetof(sReferenceRequest, wszMacroDisengaged), disengaged);
        return request;
    };
    const std::string allowed = MacroProgram("allowed.sh").string();
    cReference* a = nullptr;
    ASSERT_EQ(m_holder.GetReferenceAt(1, &a), 0u);
    // The second request has an allowed first macro and a refused second one, so both must be
    // judged before either is assigned; otherwise m_strMacroEngaged would already hold allowed.sh.
    // The third tries to leave the folder through a relative path.
    for (const sReferenceRequest& request : {record("/bin/sh -c \"touch /tmp/kelt-never\"", ""),
                                             record(allowed, "/bin/sh"), record("../allowed.sh", allowed)}) {
        EXPECT_EQ(m_holder.ModRefInTempStorage(*a, request), ORX_ERROR_ACCESS_DENIED);
        EXPECT_EQ(a->m_strName, "A");
        EXPECT_EQ(a->m_strMacroEngaged, "");
        EXPECT_EQ(a->m_strMacroDisengaged, "");
        EXPECT_EQ(ReadFileBytes(m_file), before);
    }
}

TEST_F(Holder, FailedWriteChangesNothing)
{
    ASSERT_EQ(m_holder.AddRefToTempStorage(Leapfrog("A", 1)), 0u);
    const std::string before = ReadFileBytes(m_file);

    // The temporary file's folder is missing.
    cReferenceHolder lost(TempFolder() / "missing" / "KELT_TEMP_REFS.txt");
    EXPECT_EQ(lost.AddRefToTempStorage(Leapfrog("B", 2)), ORX_ERROR_FILE_ACCESS);
    // A reference that could not be written must not stay in the list either, or the list would
    // hold what a later load cannot bring back.
    EXPECT_EQ(lost.GetCount(), 0u);

    // The file cannot be replaced (a folder stands in its place): the list stays
    // and no half-written file is left behind.
    const std::filesystem::path blocked = TempFolder() / "blocked";
    // A folder under the file's name blocks the replacement whatever rights the test runs with.
    std::filesystem::create_directories(blocked / "KELT_TEMP_REFS.txt");
    cReferenceHolder holder(blocked / "KELT_TEMP_REFS.txt");
    EXPECT_EQ(holder.AddRefToTempStorage(Leapfrog("C", 3)), ORX_ERROR_FILE_ACCESS);
    EXPECT_EQ(holder.GetCount(), 0u);
    // The one entry is the folder made above, so a file the writer prepared beside it must be gone
    // again.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(blocked), {}), 1);
    EXPECT_EQ(ReadFileBytes(m_file), before);
}

TEST_F(Holder, SymbolicLinkAtTheFileIsReplacedNotFollowed)
{
    const std::filesystem::path elsewhere = TempFolder() / "elsewhere.txt";
    WriteFileBytes(elsewhere, "keep me");
    std::filesystem::create_symlink(elsewhere, m_file);
    // Opening the path for writing would follow the link and overwrite elsewhere.txt, so the
    // holder has to put a new file in the place of the link.
    ASSERT_EQ(m_holder.AddRefToTempStorage(Leapfrog("A", 1)), 0u);
    EXPECT_EQ(ReadFileBytes(elsewhere), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(m_file));
    EXPECT_EQ(ReadFileBytes(m_file), LeapText("A", 1, 1) + std::string(kSeparator));
}

}  // namespace
