#include "foundation/log/zenlog.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "foundation/log/log_lines.h"
#include "platform/folders.h"
#include "platform/format.h"
#include "platform/process/process_info.h"
#include "platform/text.h"
#include "platform/win32_error.h"
#include "tests/support/temp_folder.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

constexpr const char* kStamp = "2026-03-04 09:05:07.0042|  812|";

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A logger on a fixed clock (2026-03-04 09:05:07.042, UTC) and thread id 812,
// configured as the service configures the global one.
class ZenlogTest : public testing::Test {
protected:
    ZenlogTest() : log(clock, [] { return 812u; })
    {
        log.m_sSource = "KeltService";
        log.m_sFolder = platform::FromNativePath(folder.Path()) + "\\Halvik\\Kelt\\LogFiles";
        log.m_sFileName = "kelt.log";
        log.BuildFilePath();
    }

    std::filesystem::path LogFolder() const { return folder.Path() / "Halvik" / "Kelt" / "LogFiles"; }
    std::filesystem::path LogFile() const { return LogFolder() / "kelt.log"; }
    std::string Memory()
    {
        std::string text;
        EXPECT_TRUE(log.GetMemoryLog(text));
        return text;
    }

    testsupport::TempFolder folder;
    platform::FakeClock clock;
    cZenlog log;
};

TEST_F(ZenlogTest, WritesTheFixedLineLayoutToFileAndMemory)
{
    log.m_bFileOutput = true;
    log.SetMemoryLog(true, 20);
    log.Log("Info", "Service started");
    const std::string golden = "2026-03-04 09:05:07.0042|  812|Info|KeltService|Service started\r\n";
    EXPECT_EQ(Memory(), golden);
    // The folder is made on the way, the missing file created, and the line appended.
    EXPECT_EQ(ReadFile(LogFile()), golden);
    log.Log("Warn", "again");
    EXPECT_EQ(ReadFile(LogFile()), golden + kStamp + "Warn|KeltService|again\r\n");
}

TEST_F(ZenlogTest, StampsLinesWithLocalTime)
{
    log.SetMemoryLog(true, 20);
    clock.SetUtcOffsetMinutes(-90);
    log.Log("Debug", "x");
    EXPECT_EQ(Memory(), "2026-03-04 07:35:07.0042|  812|Debug|KeltService|x\r\n");
}

TEST_F(ZenlogTest, DefaultsToTheCommonDocumentsLogFolder)
{
    cZenlog fresh;
    EXPECT_EQ(fresh.m_sFolder,
              platform::FromNativePath(platform::CommonDocumentsFolder()) + "\\Halvik\\Kelt\\LogFiles");
    EXPECT_EQ(fresh.m_sFilePath, fresh.m_sFolder + "\\zenlog.txt");
    EXPECT_FALSE(fresh.m_bFileOutput);
    EXPECT_TRUE(fresh.m_bCheckFileSize);
    EXPECT_EQ(fresh.m_dwMaxFileSize, 0x500000u);
    EXPECT_LE(fresh.m_sSource.size(), 8u);
    std::string untouched = "keep";
    EXPECT_FALSE(fresh.GetMemoryLog(untouched));
    EXPECT_EQ(untouched, "keep");
}

struct SplitCase {
    std::string message;
    std::vector<std::string> lines;
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    for (char ch : c.message) *os << (ch == '\r' ? "<CR>" : ch == '\n' ? "<LF>" : std::string(1, ch));
}

class SplitLogMessageTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitLogMessageTest, SplitsAtCrAndSkipsTheLfsThatFollow)
{
    std::vector<std::string> lines;
    for (std::string_view line : SplitLogMessage(GetParam().message)) lines.emplace_back(line);
    EXPECT_EQ(lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Messages, SplitLogMessageTest,
                         testing::Values(SplitCase{"a\r\nb", {"a", "b"}},
                                         SplitCase{"a\r\r\nb", {"a", "", "b"}}, SplitCase{"a\r\n", {"a"}},
                                         SplitCase{"", {""}}, SplitCase{"a\nb", {"a\nb"}},
                                         SplitCase{"a\r\n\n\nb\rc", {"a", "b", "c"}}, SplitCase{"\r", {""}},
                                         SplitCase{"\r\r", {"", ""}}));

TEST_F(ZenlogTest, EveryLineOfAMessageCarriesTheSameStamp)
{
    log.SetMemoryLog(true, 20);
    log.Log("Error", "a\r\r\nb");
    EXPECT_EQ(Memory(), std::string(kStamp) + "Error|KeltService|a\r\n" + kStamp + "Error|KeltService|\r\n" +
                            kStamp + "Error|KeltService|b\r\n");
}

TEST_F(ZenlogTest, KeepsTheFirstHundredLinesOfALongerMessage)
{
    log.SetMemoryLog(true, 1000);
    std::string message;
    for (int i = 0; i < 150; ++i) message += "line " + std::to_string(i) + "\r";
    log.Log("Trace", message.c_str());
    std::vector<std::string> expected;
    for (int i = 0; i < 100; ++i)
        expected.push_back(std::string(kStamp) + "Trace|KeltService|line " + std::to_string(i));
    const std::string memory = Memory();
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < memory.size();) {
        const std::size_t end = memory.find("\r\n", start);
        lines.push_back(memory.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_THAT(lines, ElementsAreArray(expected));
}

TEST_F(ZenlogTest, ANullMessageWritesNothing)
{
    log.m_bFileOutput = true;
    log.SetMemoryLog(true, 20);
    log.Log("Info", nullptr);
    EXPECT_EQ(Memory(), "");
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
}

TEST_F(ZenlogTest, CutsALineThatDoesNotFitTheLineBuffer)
{
    log.SetMemoryLog(true, 20);
    const std::string message(20000, 'x');
    log.Log("Info", message.c_str());
    const std::string memory = Memory();
    ASSERT_GE(memory.size(), 2u);
    EXPECT_EQ(memory.size(), kMaxLogLineChars + 2);
    EXPECT_TRUE(memory.ends_with("xx\r\n"));
}

TEST_F(ZenlogTest, MemoryBufferHoldsTwoLinesMoreThanItsLimit)
{
    log.SetMemoryLog(true, 20);
    std::string expected;
    for (int i = 0; i < 30; ++i) {
        const std::string message = "m" + std::to_string(i);
        log.Log("Info", message.c_str());
        if (i >= 8) expected += std::string(kStamp) + "Info|KeltService|" + message + "\r\n";
    }
    EXPECT_EQ(Memory(), expected);
}

TEST_F(ZenlogTest, SetMemoryLogEmptiesTheBufferOnlyWhenTheSettingsChange)
{
    const auto line = [](const std::string& m) {
        return std::string(kStamp) + "Info|KeltService|" + m + "\r\n";
    };
    log.SetMemoryLog(true, 0);  // a limit of 0 becomes 1: up to 3 lines
    for (const char* m : {"1", "2", "3", "4"}) log.Log("Info", m);
    EXPECT_EQ(Memory(), line("2") + line("3") + line("4"));

    log.SetMemoryLog(true, 1);  // same as the stored settings: kept
    EXPECT_EQ(Memory(), line("2") + line("3") + line("4"));

    log.SetMemoryLog(true, 0);  // 0 differs from the stored 1: emptied
    EXPECT_EQ(Memory(), "");

    log.Log("Info", "5");
    log.SetMemoryLog(false, 1);
    std::string untouched = "keep";
    EXPECT_FALSE(log.GetMemoryLog(untouched));
    EXPECT_EQ(untouched, "keep");
    log.Log("Info", "6");
    log.SetMemoryLog(true, 1);
    EXPECT_EQ(Memory(), "");  // nothing was kept while off
}

// The line stamp is laid out by hand; it must give printf's bytes for every
// field value, the widest and the narrowest included.
TEST(LogLineLayoutTest, StampFieldsMatchTheirPrintfFormats)
{
    struct Case {
        platform::SystemTime time;
        uint32_t threadId;
    };
    const Case cases[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
        {{2026, 3, 3, 4, 9, 5, 7, 42}, 812},
        {{2026, 12, 0, 31, 23, 59, 59, 999}, 99999},
        {{30827, 12, 6, 31, 23, 59, 59, 999}, 100000},
        {{65535, 65535, 0, 65535, 65535, 65535, 65535, 65535}, 4294967295u},
        {{7, 2, 1, 3, 4, 5, 6, 7}, 7},
    };
    for (const Case& c : cases) {
        const platform::SystemTime& t = c.time;
        const std::string date = platform::Format("%04d-%02d-%02d", t.wYear, t.wMonth, t.wDay);
        const std::string timeMs =
            platform::Format("%02d:%02d:%02d.%04d", t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
        const std::string time = platform::Format("%02d:%02d:%02d", t.wHour, t.wMinute, t.wSecond);
        EXPECT_EQ(FormatLogLine(t, c.threadId, "Info", "KeltService", "text"),
                  date + " " + timeMs + platform::Format("|%5u|", c.threadId) + "Info|KeltService|text\r\n");
        EXPECT_EQ(FormatPatternLine("%DATE %TIMEMS %TIME", t, "Info", "", ""),
                  date + " " + timeMs + " " + time + "\r\n");
    }
}

TEST_F(ZenlogTest, FormatsLinesFromAPattern)
{
    log.SetMemoryLog(true, 20);
    log.m_sPattern = "[%DATE %TIMEMS] %TIME %TYPE %SOURCE: %MESSAGE %X%";
    log.Log("Warn", "hello");
    EXPECT_EQ(Memory(), "[2026-03-04 09:05:07.0042] 09:05:07 Warn KeltService: hello ???X???\r\n");
}

TEST_F(ZenlogTest, WritesNarrowTextInTheAnsiCodePage)
{
    log.m_bFileOutput = true;
    platform::SetAnsiCodePage("WINDOWS-1252");
    log.Log("Info", "caf\xC3\xA9 \xE2\x9C\x93 ok");  // "café ✓ ok": the check mark has no code
    platform::SetAnsiCodePage("UTF-8");
    EXPECT_EQ(ReadFile(LogFile()), std::string(kStamp) + "Info|KeltService|caf\xE9 ? ok\r\n");
}

// Each line opens the log afresh: a log or folder removed between two lines is
// made again by the next line, which then holds only that line.
TEST_F(ZenlogTest, ALogRemovedBetweenLinesIsMadeAgain)
{
    log.m_bFileOutput = true;
    log.Log("Info", "first");
    std::filesystem::remove(LogFile());
    log.Log("Info", "second");
    EXPECT_EQ(ReadFile(LogFile()), std::string(kStamp) + "Info|KeltService|second\r\n");
    std::filesystem::remove_all(folder.Path() / "Halvik");
    log.m_bCheckFileSize = false;
    log.Log("Info", "third");
    EXPECT_EQ(ReadFile(LogFile()), std::string(kStamp) + "Info|KeltService|third\r\n");
}

// Logging leaves the caller's last error alone, even when a line cannot be written.
TEST_F(ZenlogTest, ALineThatCannotBeWrittenLeavesTheCallersLastError)
{
    log.m_bFileOutput = true;
    // A file stands where the log folder's parent should be, so the folder cannot be made.
    WriteFile(folder.Path() / "Halvik", "not a folder");
    platform::SetLastError(platform::kErrorInvalidData);
    log.Log("Info", "lost");
    EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidData);
}

// With the thread ids the service uses, the child of a fork stamps its lines with
// its own thread's id, not the id of the thread that forked it.
TEST_F(ZenlogTest, AForkedChildStampsItsLinesWithItsOwnThreadId)
{
    cZenlog service(clock);
    service.m_sSource = log.m_sSource;
    service.m_sFolder = log.m_sFolder;
    service.m_sFileName = log.m_sFileName;
    service.BuildFilePath();
    service.m_bFileOutput = true;
    service.Log("Info", "parent");
    const pid_t child = fork();
    if (child == 0) {
        service.Log("Info", "child");
        _exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    service.Log("Info", "parent again");

    // The one thread of the child is its main thread, whose id is the child's process id.
    const auto stamp = [](uint32_t threadId) {
        return platform::Format("2026-03-04 09:05:07.0042|%5u|Info|KeltService|", threadId);
    };
    const uint32_t parent = platform::CurrentThreadId();
    EXPECT_EQ(ReadFile(LogFile()), stamp(parent) + "parent\r\n" + stamp(static_cast<uint32_t>(child)) +
                                       "child\r\n" + stamp(parent) + "parent again\r\n");
}

// Lines of 100 bytes ("NNNNNNN " + filler + CR LF) up to `size` bytes.
std::string NumberedLog(std::size_t size)
{
    std::string text;
    for (int i = 0; text.size() < size; ++i) {
        std::string line = platform::Format("%07d ", i);
        line.resize(98, '.');
        text += line + "\r\n";
    }
    text.resize(size);
    return text;
}

TEST_F(ZenlogTest, CutsAnOversizedLogToItsLastWholeLinesBeforeWriting)
{
    log.m_bFileOutput = true;
    log.m_dwMaxFileSize = 0x400000;
    std::filesystem::create_directories(LogFolder());
    const std::string old = NumberedLog(5000000);
    WriteFile(LogFile(), old);

    log.Log("Info", "after the cut");

    const std::string line = std::string(kStamp) + "Info|KeltService|after the cut\r\n";
    const std::string now = ReadFile(LogFile());
    ASSERT_TRUE(now.ends_with(line));
    const std::string kept = now.substr(0, now.size() - line.size());
    EXPECT_LE(kept.size(), 3355443u);
    EXPECT_GT(kept.size(), 3355443u - 100);
    // The kept part is the end of the old log and begins a line.
    EXPECT_EQ(kept, old.substr(old.size() - kept.size()));
    EXPECT_EQ(old[old.size() - kept.size() - 1], '\n');
    // Only the log is left in its folder: the temporary file was renamed over it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(LogFolder()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(ZenlogTest, LeavesALogAtItsCapAloneAndSkipsTheCheckWhenOff)
{
    std::filesystem::create_directories(LogFolder());
    log.m_dwMaxFileSize = 1000;
    WriteFile(LogFile(), NumberedLog(1000));
    EXPECT_TRUE(log.CheckFileSize(log.m_sFilePath));
    EXPECT_EQ(ReadFile(LogFile()).size(), 1000u);

    log.m_bFileOutput = true;
    log.m_bCheckFileSize = false;
    log.Log("Info", "x");
    EXPECT_EQ(ReadFile(LogFile()), NumberedLog(1000) + kStamp + "Info|KeltService|x\r\n");
}

TEST_F(ZenlogTest, AFailedCutStillWritesTheLine)
{
    log.m_bFileOutput = true;
    log.m_dwMaxFileSize = 1000;
    std::filesystem::create_directories(LogFolder());
    const std::string old = NumberedLog(2000);
    WriteFile(LogFile(), old);
    // Every temporary name the two cuts below may try is taken, so they fail.
    for (int i = 0; i < 32; ++i)
        WriteFile(LogFolder() / platform::Format("tmp%lx_%lx.tmp",
                                                 static_cast<unsigned long>(platform::CurrentProcessId()),
                                                 static_cast<unsigned long>(i)),
                  "taken");
    EXPECT_FALSE(log.CheckFileSize(log.m_sFilePath));
    log.Log("Info", "still here");
    EXPECT_EQ(ReadFile(LogFile()), old + kStamp + "Info|KeltService|still here\r\n");
}

// The lines of a log without their date, time and thread id.
std::vector<std::string> Messages(const std::string& text)
{
    std::vector<std::string> messages;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.ends_with('\r')) line.pop_back();
        messages.push_back(line.substr(line.find('|', line.find('|') + 1) + 1));
    }
    return messages;
}

// A flood of one line costs the file two lines: the first, and its count once a
// second passes without it. Other lines go on meanwhile; the memory buffer keeps
// every line.
TEST_F(ZenlogTest, ALineRepeatedWithinASecondIsWrittenOnceWithItsCount)
{
    log.m_bFileOutput = true;
    log.SetMemoryLog(true, 100);
    for (int i = 0; i < 50; ++i) {
        log.Log("Error", "refused");
        if (i % 5 == 0) log.Log("Trace", "other");
        clock.Advance(std::chrono::milliseconds(100));
    }
    clock.Advance(std::chrono::milliseconds(900));
    log.Log("Info", "after");
    // The repetition seen last ends last.
    EXPECT_THAT(Messages(ReadFile(LogFile())),
                ElementsAre("Error|KeltService|refused", "Trace|KeltService|other",
                            "Trace|KeltService|other (repeated 9 times)",
                            "Error|KeltService|refused (repeated 49 times)", "Info|KeltService|after"));
    const std::string memory = Memory();
    EXPECT_EQ(std::count(memory.begin(), memory.end(), '\n'), 61);
}

TEST_F(ZenlogTest, ARepetitionEndsAfterASecondWithoutItOrAfterAMinuteOfIt)
{
    const struct {
        const char* what;
        std::vector<uint32_t> gapsMs;  // before each repeat
        std::size_t written;           // lines of "x" written as they came
    } cases[] = {
        {"a second apart", {1000, 1000}, 3},
        {"just under a second apart", {999, 999}, 1},
        {"a minute of repeats", std::vector<uint32_t>(61, 999), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cZenlog fresh(clock, [] { return 812u; });
        fresh.m_sSource = "KeltService";
        fresh.m_sFolder = log.m_sFolder;
        fresh.m_sFileName = "fresh.log";
        fresh.BuildFilePath();
        fresh.m_bFileOutput = true;
        std::filesystem::remove(LogFolder() / "fresh.log");
        fresh.Log("Info", "x");
        for (const uint32_t gap : c.gapsMs) {
            clock.Advance(std::chrono::milliseconds(gap));
            fresh.Log("Info", "x");
        }
        const std::vector<std::string> lines = Messages(ReadFile(LogFolder() / "fresh.log"));
        EXPECT_EQ(static_cast<std::size_t>(std::count(lines.begin(), lines.end(), "Info|KeltService|x")),
                  c.written);
    }
}

TEST_F(ZenlogTest, FlushWritesTheCountsStillOpen)
{
    log.m_bFileOutput = true;
    for (int i = 0; i < 3; ++i) log.Log("Warn", "again");
    log.FlushRepeatedLines();
    EXPECT_EQ(ReadFile(LogFile()), std::string(kStamp) + "Warn|KeltService|again\r\n" + kStamp +
                                       "Warn|KeltService|again (repeated 2 times)\r\n");
    log.FlushRepeatedLines();
    log.Log("Warn", "again");
    EXPECT_EQ(Messages(ReadFile(LogFile())).size(), 3u);
}

// A flood that fills the file past its cap does not cost the first lines of the run.
TEST_F(ZenlogTest, TheFirstLinesOfTheRunAreKeptWhenTheFileIsCut)
{
    log.m_bFileOutput = true;
    log.m_dwMaxFileSize = 100000;
    std::filesystem::create_directories(LogFolder());
    WriteFile(LogFile(), NumberedLog(50000));
    log.Log("Trace", "Used Operating System=6.2.9200 SP0.0");
    log.Log("Trace", "Process architecture=9 (0=Intel, 6=IA64, 9=AMD64...)");
    // Lines that all differ, so that none is folded, until the file has been cut again and again.
    for (int i = 0; i < 5000; ++i) log.Log("Error", platform::Format("refused request %d", i).c_str());
    const std::string now = ReadFile(LogFile());
    EXPECT_LE(now.size(), 100000u);
    const std::vector<std::string> lines = Messages(now);
    ASSERT_GT(lines.size(), 51u);
    // The first 50 lines of this run, then whole lines of the end of the log.
    EXPECT_EQ(lines[0], "Trace|KeltService|Used Operating System=6.2.9200 SP0.0");
    EXPECT_EQ(lines[1], "Trace|KeltService|Process architecture=9 (0=Intel, 6=IA64, 9=AMD64...)");
    EXPECT_EQ(lines[49], "Error|KeltService|refused request 47");
    EXPECT_NE(lines[50], "Error|KeltService|refused request 48");
    EXPECT_TRUE(lines[50].starts_with("Error|KeltService|refused request ")) << lines[50];
    EXPECT_EQ(lines.back(), "Error|KeltService|refused request 4999");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), lines[0]), 1);
}

}  // namespace
