/*
 * Tests cBaseFile on real files in a temporary folder: creating, opening with or without the
 * UTF-16 mark, reading by line or as a whole, and deleting. The fixture writes and reads files
 * through the standard streams, so the class is not checked against itself. Most failures are
 * judged by the return value together with platform::GetLastError, which has to be read before
 * another call can change it. One cBaseFile is often reused for several files to show that no
 * state of the previous one remains.
 */
#include "foundation/files/base_file.h"

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "platform/win32_error.h"
#include "tests/support/sanitizers.h"
#include "tests/support/temp_folder.h"

namespace {

using ::testing::ElementsAreArray;

class BaseFileTest : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name) const { return (m_folder.Path() / name).string(); }

    std::string WriteBytes(const std::string& name, const std::string& bytes) const
    {
        // Binary mode keeps CR and LF as given, and the whole string is written, zero bytes
        // included. The temporary stream closes here, so the file is complete when its path is
        // returned.
        std::ofstream(PathOf(name), std::ios::binary) << bytes;
        return PathOf(name);
    }

    std::string ReadBytes(const std::string& name) const
    {
        std::ifstream in(PathOf(name), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // Every line ReadLineA gives until it fails; the failure must be the end of the file.
    static std::vector<std::string> ReadAllLinesA(cBaseFile& file, std::size_t bufferSize)
    {
        std::vector<std::string> lines;
        // Filled with 'x' so that a line without its own terminator is measured too long below.
        std::vector<char> buffer(bufferSize, 'x');
        // Starts at 99 to show that the failing last call sets the length to 0.
        std::size_t length = 99;
        while (file.ReadLineA(buffer, length)) {
            // The terminator must come directly after the reported length.
            EXPECT_EQ(std::string(buffer.data()).size(), length);
            lines.emplace_back(buffer.data(), length);
        }
        // Checked right after the loop, so a read that stops for another reason is not taken for
        // the end of the file.
        EXPECT_EQ(platform::GetLastError(), platform::kErrorHandleEof);
        EXPECT_EQ(length, 0u);
        return lines;
    }

    testsupport::TempFolder m_folder;
};

TEST_F(BaseFileTest, CreateWritesTheByteOrderMarkOnlyWhenAsked)
{
    cBaseFile file;
    ASSERT_TRUE(file.Create(PathOf("unicode.txt"), true));
    file.Close();
    EXPECT_EQ(ReadBytes("unicode.txt"), "\xFF\xFE");

    // Creating over an existing file must empty it; without the mark nothing at all remains in it.
    WriteBytes("plain.txt", "old content");
    ASSERT_TRUE(file.Create(PathOf("plain.txt"), false));
    file.Close();
    EXPECT_EQ(ReadBytes("plain.txt"), "");
    EXPECT_EQ(file.GetPath(), PathOf("plain.txt"));
}

// The file is looked up with a native separator, so the test fails if the backslash became part of
// the file name.
TEST_F(BaseFileTest, PathsWithBackslashesBecomeNativePaths)
{
    cBaseFile file;
    std::string path = m_folder.Path().string() + "\\made.txt";
    ASSERT_TRUE(file.Create(path, true));
    file.Close();
    EXPECT_EQ(ReadBytes("made.txt"), "\xFF\xFE");
}

TEST_F(BaseFileTest, CreateInMissingFolderFailsWithPathNotFound)
{
    cBaseFile file;
    EXPECT_FALSE(file.Create(PathOf("missing/x.txt"), false));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorPathNotFound);
}

// A file without the mark and a file with only its first byte are both refused, and the first
// refusal leaves the object not marked as Unicode. The same object can then open the plain file as
// 8-bit text.
TEST_F(BaseFileTest, OpenExpectingUnicodeNeedsTheMark)
{
    const std::string plain = WriteBytes("plain.txt", "first\nsecond\n");
    const std::string shortFile = WriteBytes("short.txt", "\xFF");
    cBaseFile file;
    EXPECT_FALSE(file.Open(plain, true, true));
    EXPECT_FALSE(file.IsUnicode());
    EXPECT_FALSE(file.Open(shortFile, true, true));

    ASSERT_TRUE(file.Open(plain, true, false));
    EXPECT_THAT(ReadAllLinesA(file, 64), ElementsAreArray({"first", "second"}));
}

TEST_F(BaseFileTest, OpenMissingFileFailsWithFileNotFound)
{
    cBaseFile file;
    EXPECT_FALSE(file.Open(PathOf("none.txt"), true, false));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
    EXPECT_FALSE(file.GetHandle().IsOpen());
}

TEST_F(BaseFileTest, ReopeningAnEightBitFileClearsTheUnicodeMark)
{
    // The literal is split because "\xFEa" would be read as one longer hex escape. The length 4 is
    // given because the text holds a zero byte, where a plain C string would end.
    const std::string wide = WriteBytes("wide.txt", std::string("\xFF\xFE"
                                                                "a\0",
                                                                4));
    const std::string plain = WriteBytes("plain.txt", "line\n");
    cBaseFile file;
    ASSERT_TRUE(file.Open(wide, true, true));
    EXPECT_TRUE(file.IsUnicode());
    // Opened without closing the wide file first, so Open itself has to reset what it knew about
    // that file.
    ASSERT_TRUE(file.Open(plain, true, false));
    EXPECT_FALSE(file.IsUnicode());
    EXPECT_THAT(ReadAllLinesA(file, 64), ElementsAreArray({"line"}));
}

// A file's content, the buffer size to read it with and the lines expected. The size includes the
// terminator, so a buffer of 4 holds 3 characters.
struct LineCase {
    const char* name;
    std::string content;
    std::size_t bufferSize;
    std::vector<std::string> lines;
};

void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadLineATest : public BaseFileTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ReadLineATest, GivesEachLineThenEndOfFile)
{
    const LineCase& c = GetParam();
    cBaseFile file;
    ASSERT_TRUE(file.Open(WriteBytes("lines.txt", c.content), true, false));
    EXPECT_THAT(ReadAllLinesA(file, c.bufferSize), ElementsAreArray(c.lines));
}

// A line longer than the buffer comes in pieces: "abcdefg" with size 4 gives "abc", "def" and "g".
// When a piece ends exactly at the line's end, the line end is consumed with it, so "abc\nd\n"
// gives no empty line in between. A carriage return inside a line is dropped, and a last line
// without a line feed still counts.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadLineATest,
    ::testing::Values(LineCase{"Empty", "", 16, {}},
                      LineCase{"LastLineWithoutEnd", "one\ntwo", 16, {"one", "two"}},
                      LineCase{"LoneLineFeed", "\n", 16, {""}}, LineCase{"CrLfOnly", "\r\n", 16, {""}},
                      LineCase{"CrLfLines", "a\r\nb\r\n", 16, {"a", "b"}},
                      LineCase{"CarriageReturnInsideDropped", "a\rb\n", 16, {"ab"}},
                      LineCase{"EmptyLinesKept", "a\n\n\nb\n", 16, {"a", "", "", "b"}},
                      LineCase{"LongLineInPieces", "abcdefg\nh\n", 4, {"abc", "def", "g", "h"}},
                      LineCase{"LineFillingBufferHasNoExtraEmptyLine", "abc\nd\n", 4, {"abc", "d"}},
                      LineCase{"FilledBufferBeforeCrLf", "abc\r\nd", 4, {"abc", "d"}},
                      LineCase{"SmallestBuffer", "ab\n", 2, {"a", "b"}}),
    [](const auto& test) { return test.param.name; });

// A text header can be followed by binary data that is read through the raw handle. ReadLineA may
// therefore not leave the handle further on than the line it returned, however much it read ahead.
TEST_F(BaseFileTest, ReadLineALeavesThePositionRightAfterTheLine)
{
    cBaseFile file;
    ASSERT_TRUE(file.Open(WriteBytes("mixed.txt", "header\r\nBINARY"), true, false));
    std::array<char, 64> buffer{};
    std::size_t length = 0;
    ASSERT_TRUE(file.ReadLineA(buffer, length));
    EXPECT_STREQ(buffer.data(), "header");

    std::array<char, 16> rest{};
    std::size_t got = 0;
    // Asks for 16 bytes where 6 are left; a short read succeeds and reports the smaller count.
    ASSERT_TRUE(file.GetHandle().Read(rest.data(), rest.size(), got));
    EXPECT_EQ(std::string(rest.data(), got), "BINARY");
}

TEST_F(BaseFileTest, ReadLineAReadsLinesAcrossManyReadAheadChunks)
{
    std::string content;
    std::vector<std::string> expected;
    // The changing lengths and the alternating line ends put line ends at many offsets within the
    // chunks. The longest line has 12 + 4 + 36 = 52 characters, so the buffer of 200 never splits
    // one.
    for (int i = 0; i < 3000; ++i) {
        expected.push_back("line number " + std::to_string(i) +
                           std::string(static_cast<std::size_t>(i % 37), '.'));
        content += expected.back() + (i % 2 ? "\r\n" : "\n");
    }
    cBaseFile file;
    ASSERT_TRUE(file.Open(WriteBytes("many.txt", content), true, false));
    EXPECT_THAT(ReadAllLinesA(file, 200), ElementsAreArray(expected));
}

// ReadLineA serves 8-bit files and ReadString serves UTF-16 files, and each refuses the other
// kind.
TEST_F(BaseFileTest, LineReadersRefuseTheWrongKindOfFileAndTinyBuffers)
{
    cBaseFile file;
    std::array<char, 16> narrow{};
    std::array<char16_t, 16> wide{};
    std::size_t length = 0;

    ASSERT_TRUE(file.Open(WriteBytes("wide.txt", std::string("\xFF\xFE"
                                                             "a\0\n\0",
                                                             6)),
                          true, true));
    EXPECT_FALSE(file.ReadLineA(narrow, length));
    // The error must differ from the end of the file, or a loop that reads until then would take a
    // refusal for a normal finish.
    EXPECT_NE(platform::GetLastError(), platform::kErrorHandleEof);

    ASSERT_TRUE(file.Open(WriteBytes("plain.txt", "a\n"), true, false));
    EXPECT_FALSE(file.ReadString(wide, length));
    EXPECT_NE(platform::GetLastError(), platform::kErrorHandleEof);
    // One character has room for the terminator only, so no read could ever advance; an empty
    // buffer has not even that.
    EXPECT_FALSE(file.ReadLineA(std::span<char>(narrow.data(), 1), length));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);
    EXPECT_FALSE(file.ReadLineA(std::span<char>(), length));
    // The refused calls consumed nothing.
    ASSERT_TRUE(file.ReadLineA(narrow, length));
    EXPECT_STREQ(narrow.data(), "a");
}

TEST_F(BaseFileTest, ReadStringReadsUtf16LinesAndCountsBytes)
{
    // "hé" CR LF "x", then an odd trailing byte that is not a character.
    const std::string content(
        "\xFF\xFE"
        "h\0\xE9\0\r\0\n\0x\0\x01",
        13);
    cBaseFile file;
    ASSERT_TRUE(file.Open(WriteBytes("wide.txt", content), true, true));
    std::array<char16_t, 8> buffer{};
    std::size_t length = 0;

    ASSERT_TRUE(file.ReadString(buffer, length));
    EXPECT_EQ(std::u16string(buffer.data()), u"h\u00E9");
    // The length counts bytes and not characters: the two characters of the first line give 4, the
    // single "x" gives 2.
    EXPECT_EQ(length, 4u);
    ASSERT_TRUE(file.ReadString(buffer, length));
    EXPECT_EQ(std::u16string(buffer.data()), u"x");
    EXPECT_EQ(length, 2u);
    // The lone last byte is half a character, so it is reported as the end of the file and not as
    // a line.
    EXPECT_FALSE(file.ReadString(buffer, length));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorHandleEof);
}

TEST_F(BaseFileTest, ReadStringSplitsLongLinesByCharacters)
{
    const std::string content(
        "\xFF\xFE"
        "a\0b\0c\0\n\0",
        10);
    cBaseFile file;
    ASSERT_TRUE(file.Open(WriteBytes("wide.txt", content), true, true));
    // Room for two characters and the terminator, so "abc" comes as "ab" and "c". The line feed
    // goes with "c", and the third call finds the end.
    std::array<char16_t, 3> buffer{};
    std::size_t length = 0;
    ASSERT_TRUE(file.ReadString(buffer, length));
    EXPECT_EQ(std::u16string(buffer.data()), u"ab");
    ASSERT_TRUE(file.ReadString(buffer, length));
    EXPECT_EQ(std::u16string(buffer.data()), u"c");
    EXPECT_FALSE(file.ReadString(buffer, length));
}

// The file has 7 bytes, but the text stops at the zero after "abc". An empty file is a success
// with an empty text, while a closed file is a failure.
TEST_F(BaseFileTest, ReadAllEndsAtTheFirstZeroByte)
{
    cBaseFile file;
    std::string text = "stale";
    ASSERT_TRUE(file.Open(WriteBytes("zero.bin", std::string("abc\0def", 7)), true, false));
    ASSERT_TRUE(file.ReadAll(text));
    EXPECT_EQ(text, "abc");

    ASSERT_TRUE(file.Open(WriteBytes("empty.txt", ""), true, false));
    ASSERT_TRUE(file.ReadAll(text));
    EXPECT_EQ(text, "");

    file.Close();
    EXPECT_FALSE(file.ReadAll(text));
}

// A file whose size the process cannot allocate is refused with 223 (file too
// large), the text left empty. The child process that checks it limits its
// address space to about 1 GiB more than it uses and reads a sparse 64 GiB file.
TEST_F(BaseFileTest, ReadAllRefusesAFileTooLargeForMemory)
{
#if defined(KELT_TEST_ASAN)
    GTEST_SKIP() << "the address sanitizer ends a process whose allocation fails instead of throwing";
#else
    const std::string path = PathOf("huge.bin");
    ASSERT_EQ(::truncate(WriteBytes("huge.bin", "x").c_str(), int64_t{64} << 30), 0);
    // The threadsafe style runs the test program anew for the child process instead of continuing
    // a forked copy. The memory limit set there does not touch the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a child process: 0 when the read is refused as it must be.
    const auto readWithLimitedMemory = [&path] {
        // The first number in statm is the size of the address space in pages. Times the page size
        // it gives the bytes already in use: 50000 pages of 4096 bytes are 204800000.
        std::ifstream statm("/proc/self/statm");
        unsigned long pages = 0;
        statm >> pages;
        const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        // The limit is set above the present use because a fixed one could already be exceeded
        // before the file is opened. 1 GiB more is far below the 64 GiB the text would need.
        const rlimit limit{used + (rlim_t{1} << 30), used + (rlim_t{1} << 30)};
        // Each exit code names the step that failed: 2 the limit, 3 opening the file, 1 a wrong
        // outcome of the read. Only 0 passes.
        if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
        cBaseFile file;
        std::string text = "stale";
        if (!file.Open(path, true, false)) std::_Exit(3);
        const bool read = file.ReadAll(text);
        std::_Exit(!read && platform::GetLastError() == 223 && text.empty() ? 0 : 1);
    };
    EXPECT_EXIT(readWithLimitedMemory(), testing::ExitedWithCode(0), "");
#endif
}

TEST_F(BaseFileTest, GetSizeGivesTheWholeSize)
{
    cBaseFile file;
    ASSERT_TRUE(file.Open(WriteBytes("sized.txt", std::string(70000, 'z')), true, false));
    uint64_t size = 0;
    ASSERT_TRUE(file.GetSize(size));
    EXPECT_EQ(size, 70000u);
}

// The return value tells whether the question could be answered, and exists holds the answer. A
// missing file in an existing folder is a clear no; a missing folder, or a folder in the file's
// place, makes the test itself fail.
TEST_F(BaseFileTest, ExistsTellsAMissingFileFromAFailedTest)
{
    WriteBytes("here.txt", "x");
    std::filesystem::create_directory(m_folder.Path() / "folder");
    struct Case {
        std::string path;
        bool result;
        bool exists;
    };
    const Case cases[] = {
        {PathOf("here.txt"), true, true},
        {PathOf("gone.txt"), true, false},
        {PathOf("no-folder/gone.txt"), false, false},
        {PathOf("folder"), false, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so the call must write it even when it
        // fails.
        bool exists = !c.exists;
        EXPECT_EQ(cBaseFile::Exists(c.path, exists), c.result) << c.path;
        EXPECT_EQ(exists, c.exists) << c.path;
    }
}

// Delete works on a file that is still open and closes its handle as well.
TEST_F(BaseFileTest, DeleteClosesAndRemovesTheFile)
{
    cBaseFile file;
    ASSERT_TRUE(file.Create(PathOf("doomed.txt"), false));
    ASSERT_TRUE(file.Delete());
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "doomed.txt"));
    EXPECT_FALSE(file.GetHandle().IsOpen());

    // The file is already gone, so a repeated Delete reports that it was not found.
    EXPECT_FALSE(file.Delete());
    EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
    // An object that has never had a file has nothing to delete and must fail too.
    cBaseFile never;
    EXPECT_FALSE(never.Delete());
}

// A derived file format whose Close also drops its in-memory data.
class DataFile : public cBaseFile {
public:
    void Close() override
    {
        // Counts the calls that arrive through the override, which is what the test below looks
        // at.
        ++m_closes;
        cBaseFile::Close();
    }
    int m_closes = 0;
};

// Create, Open and Delete must close the old handle without calling the virtual Close. Otherwise a
// derived format would lose its in-memory data each time it opens or replaces its file.
TEST_F(BaseFileTest, CreateAndOpenCloseOnlyTheHandleOfADerivedFile)
{
    DataFile file;
    ASSERT_TRUE(file.Create(PathOf("data.txt"), false));
    // The first file is still open here, so this call has a handle to close, and so has the Open
    // after it.
    ASSERT_TRUE(file.Create(PathOf("data.txt"), true));
    ASSERT_TRUE(file.Open(PathOf("data.txt"), true, true));
    EXPECT_EQ(file.m_closes, 0);
    ASSERT_TRUE(file.Delete());
    EXPECT_EQ(file.m_closes, 0);
}

}  // namespace
