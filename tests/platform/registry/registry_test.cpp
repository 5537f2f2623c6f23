/*
 * Drives the registry through RegKey handles and checks the outcome from several sides: the handle
 * itself, the text of the file on disk, and a separate RegistryFile that shares nothing with the
 * handle but that file. SetUp points KELT_ROOT at a new folder, and File() names the place below
 * it where the registry keeps HKEY_LOCAL_MACHINE. Calls return a Win32 error number, so 0 is
 * success. The later tests cover what keeps the file whole: replacement by a new file, batches,
 * failed or killed writes, two writers at once, and malformed text.
 */
#include "platform/registry/registry.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/registry/registry_file.h"
#include "platform/win32_error.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Every test gets its own KELT_ROOT, so its registry file starts empty.
class RegistryTest : public testing::Test {
protected:
    // The last argument replaces the value an earlier test left behind.
    void SetUp() override { setenv("KELT_ROOT", m_Root.Path().c_str(), 1); }

    std::filesystem::path File() const { return m_Root.Path() / "registry" / "HKLM.reg"; }
    std::string FileText() const
    {
        std::ifstream in(File());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void WriteFile(const std::string& text) const
    {
        std::filesystem::create_directories(File().parent_path());
        // Writes in place without the registry's lock, to plant a file as if edited by hand.
        std::ofstream(File()) << text;
    }

    testsupport::TempFolder m_Root{"kelt-registry"};
};

TEST_F(RegistryTest, TypedValuesAreStoredInExportLayoutAndReadBackByAFreshReader)
{
    RegKey key;
    // Creates the missing parents as well; each gets a section of its own in the file.
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Halvik\\Kelt\\Arm"), 0u);
    ASSERT_EQ(key.SetDWORDValue("NumberOfReadings", 10), 0u);
    ASSERT_EQ(key.SetStringValue("Type", "Orx \"quoted\" C:\\dir"), 0u);
    ASSERT_EQ(key.SetStringValue("Path", "%TEMP%\\x", REG_EXPAND_SZ), 0u);
    ASSERT_EQ(key.SetMultiStringValue("List", {"a", "bc"}), 0u);
    ASSERT_EQ(key.SetQWORDValue("Big", 0x0102030405060708ull), 0u);
    // The zero byte in the middle shows that the length comes from the size given and not from a
    // terminator.
    const uint8_t blob[] = {0xDE, 0xAD, 0x00, 0x01};
    ASSERT_EQ(key.SetBinaryValue("Blob", blob, sizeof blob), 0u);
    // The empty name is the key's default value, written as @ in the file.
    ASSERT_EQ(key.SetStringValue("", "default"), 0u);
    ASSERT_EQ(key.SetStringValue("TwoLines", "a\nb"), 0u);

    // Values stand in the order they were set. Text kept as hex is UTF-16, low byte first, with
    // its NUL: the 8 characters of "%TEMP%\x" give 18 bytes. The list closes each string with a
    // NUL and itself with another, so "a" and "bc" take 6 units or 12 bytes. TwoLines is a plain
    // string, but its line break does not fit a quoted line, so it is stored as hex(1).
    EXPECT_EQ(FileText(),
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_LOCAL_MACHINE\\Software]\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Halvik]\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Halvik\\Kelt]\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Halvik\\Kelt\\Arm]\n"
              "\"NumberOfReadings\"=dword:0000000a\n"
              "\"Type\"=\"Orx \\\"quoted\\\" C:\\\\dir\"\n"
              "\"Path\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,5c,00,78,00,00,00\n"
              "\"List\"=hex(7):61,00,00,00,62,00,63,00,00,00,00,00\n"
              "\"Big\"=hex(b):08,07,06,05,04,03,02,01\n"
              "\"Blob\"=hex:de,ad,00,01\n"
              "@=\"default\"\n"
              "\"TwoLines\"=hex(1):61,00,0a,00,62,00,00,00\n\n");

    // Parses the file anew, so these checks cannot be met by what the key holds in memory.
    RegistryFile fresh(File(), "HKEY_LOCAL_MACHINE");
    uint32_t reads = fresh.Read([](const RegNode& root) {
        const RegNode* arm =
            root.FindSubKey("Software")->FindSubKey("Halvik")->FindSubKey("Kelt")->FindSubKey("Arm");
        EXPECT_EQ(arm->values.size(), 8u);
        EXPECT_EQ(arm->FindValue("Big")->data.type, REG_QWORD);
        return 0u;
    });
    EXPECT_EQ(reads, 0u);

    std::string text;
    uint32_t dword = 0;
    uint64_t qword = 0;
    std::vector<std::string> list;
    std::vector<uint8_t> bytes;
    EXPECT_EQ(key.QueryDWORDValue("NumberOfReadings", dword), 0u);
    EXPECT_EQ(dword, 10u);
    EXPECT_EQ(key.QueryStringValue("Type", text), 0u);
    EXPECT_EQ(text, "Orx \"quoted\" C:\\dir");
    EXPECT_EQ(key.QueryStringValue("Path", text), 0u);
    EXPECT_EQ(text, "%TEMP%\\x");  // returned as stored, not expanded
    EXPECT_EQ(key.QueryMultiStringValue("List", list), 0u);
    EXPECT_THAT(list, ElementsAre("a", "bc"));
    EXPECT_EQ(key.QueryQWORDValue("Big", qword), 0u);
    EXPECT_EQ(qword, 0x0102030405060708ull);
    EXPECT_EQ(key.QueryBinaryValue("Blob", bytes), 0u);
    EXPECT_THAT(bytes, ElementsAre(0xDE, 0xAD, 0x00, 0x01));
    EXPECT_EQ(key.QueryStringValue("TwoLines", text), 0u);
    EXPECT_EQ(text, "a\nb");
}

TEST_F(RegistryTest, LongHexValuesAreWrappedAndParsedBack)
{
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "K"), 0u);
    // In hex with commas, 200 bytes take 599 characters, so at 80 to a line the value must spread
    // over at least eight lines.
    std::vector<uint8_t> blob(200);
    // The cast keeps the low byte: i = 37 gives 259, stored as 3.
    for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(key.SetBinaryValue("Blob", blob.data(), blob.size()), 0u);

    std::string text = FileText();
    // A wrapped line ends in a comma and a backslash, and the next is indented by two spaces.
    EXPECT_THAT(text, HasSubstr(",\\\n  "));
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;

    RegistryFile fresh(File(), "HKEY_LOCAL_MACHINE");
    fresh.Read([&](const RegNode& root) {
        EXPECT_EQ(root.FindSubKey("K")->FindValue("Blob")->data.bytes, blob);
        return 0u;
    });
}

TEST_F(RegistryTest, NamesAreComparedWithoutCaseAndKeepTheirFirstCase)
{
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Halvik"), 0u);
    ASSERT_EQ(key.SetDWORDValue("Type", 1), 0u);

    RegKey other;
    // Finds the two existing keys despite the other spelling and adds only Kelt below them.
    ASSERT_EQ(other.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\halvik\\Kelt"), 0u);
    uint32_t value = 0;
    ASSERT_EQ(other.Open(HKEY_LOCAL_MACHINE, "software\\HALVIK"), 0u);
    EXPECT_EQ(other.QueryDWORDValue("TYPE", value), 0u);
    EXPECT_EQ(value, 1u);
    // Changes the value named "Type" instead of adding a second one, and its stored name keeps the
    // first spelling.
    ASSERT_EQ(other.SetDWORDValue("tYpE", 2), 0u);

    std::string text = FileText();
    EXPECT_THAT(text, HasSubstr("[HKEY_LOCAL_MACHINE\\Software\\Halvik]\n\"Type\"=dword:00000002\n"));
    EXPECT_THAT(text, HasSubstr("[HKEY_LOCAL_MACHINE\\Software\\Halvik\\Kelt]\n"));
    EXPECT_THAT(text, testing::Not(HasSubstr("SOFTWARE")));
}

TEST_F(RegistryTest, FailuresGiveTheirWin32Numbers)
{
    RegKey key;
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Software\\Missing"), 2u);
    EXPECT_FALSE(key.IsOpen());
    // The path has two backslashes in a row, so one element is empty: that is a bad path, not a
    // missing key.
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Software\\\\Halvik"), kErrorBadPathname);
    uint32_t dword = 0;
    // Neither Open succeeded, so the key holds no handle.
    EXPECT_EQ(key.QueryDWORDValue("X", dword), kErrorInvalidHandle);

    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Halvik"), 0u);
    ASSERT_EQ(key.SetStringValue("Text", "abc"), 0u);
    EXPECT_EQ(key.QueryDWORDValue("Missing", dword), 2u);
    // A value of another type is refused, not converted.
    EXPECT_EQ(key.QueryDWORDValue("Text", dword), kErrorInvalidData);
    // A value's name stands in quotes on one line of the file, and a line break in it is refused.
    EXPECT_EQ(key.SetDWORDValue("Bad\nName", 1), kErrorInvalidParameter);

    char small[4];
    uint32_t size = sizeof small;
    uint32_t type = 0;
    // The size is in bytes, both ways: 4 are offered, and (3 + 1) * 2 = 8 are reported as needed.
    // The type is filled in even though the data does not fit.
    EXPECT_EQ(key.QueryValue("Text", &type, small, &size), kErrorMoreData);
    EXPECT_EQ(size, 8u);  // "abc" and its NUL in UTF-16
    EXPECT_EQ(type, REG_SZ);

    RegKey reader;
    // Opened for reading only, the handle refuses every change tried here, to a new value as to an
    // existing one.
    ASSERT_EQ(reader.Open(HKEY_LOCAL_MACHINE, "Software\\Halvik", KEY_READ), 0u);
    EXPECT_EQ(reader.SetDWORDValue("X", 1), kErrorAccessDenied);
    EXPECT_EQ(reader.DeleteValue("Text"), kErrorAccessDenied);

    RegKey parent;
    ASSERT_EQ(parent.Open(HKEY_LOCAL_MACHINE, "Software"), 0u);
    // The variable key still has Halvik open. Using that handle now gives "key deleted", whereas
    // looking for the name again gives 2, not found.
    ASSERT_EQ(parent.DeleteSubKey("Halvik"), 0u);
    EXPECT_EQ(key.SetDWORDValue("X", 1), kErrorKeyDeleted);
    EXPECT_EQ(key.QueryDWORDValue("X", dword), kErrorKeyDeleted);
    EXPECT_EQ(parent.DeleteSubKey("Halvik"), 2u);
}

TEST_F(RegistryTest, SubKeysAreListedAndDeletedWithTheirTree)
{
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Scripts\\0"), 0u);
    // Creates "1" on the way to "Deep", so that the deletion below has a subtree to take along.
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Scripts\\1\\Deep"), 0u);
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Scripts\\2"), 0u);
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Scripts"), 0u);
    std::vector<std::string> names;
    ASSERT_EQ(key.EnumSubKeys(names), 0u);
    EXPECT_THAT(names, ElementsAre("0", "1", "2"));

    ASSERT_EQ(key.DeleteSubKey("1"), 0u);
    // The vector still holds the three earlier names, so this also shows that the list is replaced
    // and not added to.
    ASSERT_EQ(key.EnumSubKeys(names), 0u);
    EXPECT_THAT(names, ElementsAre("0", "2"));
    RegKey deep;
    EXPECT_EQ(deep.Open(HKEY_LOCAL_MACHINE, "Scripts\\1\\Deep"), 2u);
}

TEST_F(RegistryTest, WritesAreAtomicWithOwnerAndGroupModes)
{
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software"), 0u);
    ASSERT_EQ(key.SetDWORDValue("A", 1), 0u);

    struct stat info {};
    ASSERT_EQ(::stat(File().c_str(), &info), 0);
    // The owner may read and write, the group may read, and others may do nothing.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    ASSERT_EQ(::stat((File().string() + ".lock").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Only the file and its lock: no temporary file is left behind.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(File().parent_path()))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("HKLM.reg", "HKLM.reg.lock"));

    // Each write replaces the file by a new one instead of changing it in place.
    ASSERT_EQ(::stat(File().c_str(), &info), 0);
    // Two files that exist side by side have different inode numbers, so a changed number shows a
    // replaced file. This is compared across a single write: after a second one, the first number
    // could be in use again.
    ino_t before = info.st_ino;
    ASSERT_EQ(key.SetDWORDValue("A", 2), 0u);
    ASSERT_EQ(::stat(File().c_str(), &info), 0);
    EXPECT_NE(info.st_ino, before);

    // Setting a value to what it holds writes nothing.
    before = info.st_ino;
    // The name differs in case only, so it is still the same value with the same content.
    ASSERT_EQ(key.SetDWORDValue("a", 2), 0u);
    ASSERT_EQ(::stat(File().c_str(), &info), 0);
    EXPECT_EQ(info.st_ino, before);
}

// Limits the size of files the process writes, so that a write fails with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default this signal ends the process; ignored, it lets the write fail with an error
        // instead. It stays ignored after the limit is lifted.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        // Only the soft limit is lowered, so the destructor can raise it again without special
        // rights. Until then it holds for every file the process writes, so keep the scope short.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_previous); }

private:
    rlimit m_previous{};
};

TEST_F(RegistryTest, AFailedWriteLeavesTheFileAsItWas)
{
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software"), 0u);
    ASSERT_EQ(key.SetStringValue("Kept", "value"), 0u);
    const std::string before = FileText();
    {
        // Four bytes more than the present text let the write begin and then fail part of the way,
        // since the new value alone needs over 100.
        FileSizeLimit limit(before.size() + 4);
        EXPECT_NE(key.SetStringValue("Grows", std::string(100, 'x')), 0u);
    }
    EXPECT_EQ(FileText(), before);
    std::string text;
    EXPECT_EQ(key.QueryStringValue("Grows", text), 2u);  // the change is not kept in memory either
    EXPECT_EQ(key.QueryStringValue("Kept", text), 0u);
    for (const auto& entry : std::filesystem::directory_iterator(File().parent_path()))
        EXPECT_THAT(entry.path().filename().string(), testing::StartsWith("HKLM.reg")) << entry.path();
    // The file and its lock. The name check above would let a leftover temporary file pass, as it
    // starts the same way; the count would not.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(File().parent_path()), {}), 2);
}

// A write killed half-way leaves its temporary file; the next write removes it, and
// nothing else beside the file.
TEST_F(RegistryTest, TheNextWriteRemovesTheTemporaryFileOfAKilledWrite)
{
    // Creates the folder for the files below. A file of just the heading, here with CR LF, is
    // accepted as an empty registry.
    WriteFile("Windows Registry Editor Version 5.00\r\n");
    // Near misses of a temporary name: seven characters after "tmp-" where the leftover has six,
    // another ending, and the temporary file of another registry file.
    const std::vector<std::string> kept = {"HKLM.reg.tmp-seven77", "HKLM.reg.backup", "Other.reg.tmp-a1B2c3"};
    // The text breaks off inside a key name, as a killed write would leave it.
    std::ofstream(File().parent_path() / "HKLM.reg.tmp-a1B2c3") << "[HKEY_LOCAL_MACHINE\\Soft";
    for (const std::string& name : kept) std::ofstream(File().parent_path() / name) << "keep";

    RegKey key;
    // The key is new, so this call has to write, and the cleaning comes with the write.
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software"), 0u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(File().parent_path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("HKLM.reg", "HKLM.reg.backup", "HKLM.reg.lock", "HKLM.reg.tmp-seven77",
                                   "Other.reg.tmp-a1B2c3"));
}

TEST_F(RegistryTest, ABatchStoresItsChangesAtOnceWhenItEnds)
{
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Batch"), 0u);
    // Sees only what has reached the file, unlike key, which also sees changes still waiting in
    // the batch.
    RegistryFile other(File(), "HKEY_LOCAL_MACHINE");
    auto otherCount = [&] {
        std::size_t count = 0;
        other.Read([&](const RegNode& root) {
            count = root.FindSubKey("Batch")->values.size();
            return 0u;
        });
        return count;
    };
    struct stat info {};
    ASSERT_EQ(::stat(File().c_str(), &info), 0);
    const ino_t before = info.st_ino;
    {
        RegWriteBatch batch;
        {
            RegWriteBatch nested;
            for (int i = 0; i < 20; ++i) ASSERT_EQ(key.SetDWORDValue("v" + std::to_string(i), i), 0u);
            // The inner commit succeeds without storing anything: the changes wait for the
            // outermost batch, as the unchanged inode and the count of 0 show below.
            EXPECT_EQ(nested.Commit(), 0u);
        }
        uint32_t value = 0;
        EXPECT_EQ(key.QueryDWORDValue("v19", value), 0u);  // seen by the writer at once
        ASSERT_EQ(::stat(File().c_str(), &info), 0);
        EXPECT_EQ(info.st_ino, before);  // nothing stored yet
        EXPECT_EQ(otherCount(), 0u);
        EXPECT_EQ(batch.Commit(), 0u);
    }
    EXPECT_EQ(otherCount(), 20u);

    // A batch whose store fails reports it and leaves the file as it was.
    const std::string stored = FileText();
    // Declared before the batch and so destroyed after it: the limit still holds while the batch
    // is torn down.
    FileSizeLimit limit(stored.size() + 4);
    RegWriteBatch failing;
    // Within a batch the setter reports success, as nothing is written yet; the failure comes out
    // of Commit().
    EXPECT_EQ(key.SetStringValue("Big", std::string(100, 'x')), 0u);
    EXPECT_NE(failing.Commit(), 0u);
    EXPECT_EQ(FileText(), stored);
}

TEST_F(RegistryTest, ASecondInstanceSeesChangesAndNoChangeIsLost)
{
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Shared"), 0u);
    ASSERT_EQ(key.SetDWORDValue("First", 1), 0u);

    // A second process is another RegistryFile on the same path with its own cache.
    RegistryFile second(File(), "HKEY_LOCAL_MACHINE");
    // Gives the lowest byte of the value, or 0 if the key or value is absent, so the numbers used
    // here must lie between 1 and 255.
    auto secondReads = [&](std::string_view name) {
        uint32_t found = 0;
        second.Read([&](const RegNode& root) {
            const RegNode* shared = root.FindSubKey("Shared");
            const RegNode::Value* value = shared ? shared->FindValue(name) : nullptr;
            if (value) found = value->data.bytes[0];
            return 0u;
        });
        return found;
    };
    EXPECT_EQ(secondReads("First"), 1u);

    // Only one digit changes and the file keeps its length, so its size alone could not tell the
    // second instance to read again.
    ASSERT_EQ(key.SetDWORDValue("First", 5), 0u);
    EXPECT_EQ(secondReads("First"), 5u);

    // The callback edits the tree directly and reports through changed that there is something to
    // store. The dword 7 is given as its four bytes, lowest first.
    ASSERT_EQ(second.Modify([](RegNode& root, bool& changed) {
        root.FindSubKey("Shared")->values.push_back({"Second", {REG_DWORD, {7, 0, 0, 0}}});
        changed = true;
        return 0u;
    }),
              0u);
    uint32_t value = 0;
    EXPECT_EQ(key.QueryDWORDValue("Second", value), 0u);
    EXPECT_EQ(value, 7u);

    // A write from the first instance keeps what the second one wrote.
    ASSERT_EQ(key.SetDWORDValue("Third", 3), 0u);
    EXPECT_EQ(secondReads("Second"), 7u);
    EXPECT_EQ(secondReads("Third"), 3u);
}

TEST_F(RegistryTest, ConcurrentWritersInTwoProcessesLoseNothing)
{
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Race"), 0u);
    constexpr int kValues = 40;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child opens a key of its own, and from here on both processes change the same file.
        RegKey mine;
        bool ok = mine.Open(HKEY_LOCAL_MACHINE, "Race") == 0;
        for (int i = 0; i < kValues && ok; ++i) ok = mine.SetDWORDValue("child" + std::to_string(i), i) == 0;
        // Leaves at once, without running the fixture's cleanup, which would remove the folder the
        // parent is still using. The exit code carries the result, as a failed expectation in the
        // child would not reach the parent.
        _exit(ok ? 0 : 1);
    }
    for (int i = 0; i < kValues; ++i) ASSERT_EQ(key.SetDWORDValue("parent" + std::to_string(i), i), 0u);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit code has a meaning only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    for (int i = 0; i < kValues; ++i) {
        // Lies outside the stored range of 0 to 39, so a query that leaves it untouched is
        // noticed.
        uint32_t value = 99;
        EXPECT_EQ(key.QueryDWORDValue("child" + std::to_string(i), value), 0u);
        EXPECT_EQ(value, static_cast<uint32_t>(i));
        EXPECT_EQ(key.QueryDWORDValue("parent" + std::to_string(i), value), 0u);
    }
}

TEST_F(RegistryTest, AMalformedFileIsReportedAndNeverOverwritten)
{
    const std::string broken =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_LOCAL_MACHINE\\Software]\n"
        "\"Good\"=dword:00000001\n"
        "\"Bad\"=dword:xyz\n";
    WriteFile(broken);

    RegKey key;
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Software"), kErrorRegistryCorrupt);
    // Creating a key would mean writing the file anew from what could be parsed, which would lose
    // the rest, so it is refused as well.
    EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\New"), kErrorRegistryCorrupt);
    EXPECT_EQ(RegistryFileProblem(HKEY_LOCAL_MACHINE),
              "HKLM.reg line 5: bad dword (expected up to 8 hex digits)");
    EXPECT_EQ(FileText(), broken);

    // Once mended by hand, the file is read again.
    WriteFile(
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software]\n\"Good\"=dword:00000001\n");
    // The earlier failure is not remembered: the same key object opens, and the reported problem
    // is cleared.
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Software"), 0u);
    EXPECT_EQ(RegistryFileProblem(HKEY_LOCAL_MACHINE), "");
}

}  // namespace
}  // namespace platform
