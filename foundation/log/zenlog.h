#pragma once
// cZenlog: the system's logger. Each message line becomes one text line stamped
// with local date and time, thread id, message type and source, written to the log
// file and/or kept in a small memory buffer of the newest lines.
//
// Log runs on the caller's thread and holds the line lock for the whole message,
// file writing included, so lines of two messages never interleave. The file is
// opened and closed for each line, so other programs may read it at any time;
// narrow text in the ANSI code page, CR LF line ends. Logging never reports its own
// failures and never stops for good: a line that cannot be written is lost and the
// next line tries again.
//
// The configuration members are plain values set during start-up, before other
// threads log; changing the folder or file name takes effect after BuildFilePath.
//
// So that no flood buries the log: in the file, a line repeated within a short
// time is written once, and its count when the repetition ends
// (foundation/log/repeated_lines.h); and the first lines this logger wrote to the
// file (the start of the run) are kept when the file is cut. The memory buffer
// keeps every line as it comes.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/log/repeated_lines.h"
#include "foundation/thread.h"
#include "platform/clock.h"

class cZenlog : public cThread {
public:
    using ThreadIdSource = std::function<uint32_t()>;

    // `clock` stamps the lines (local time); `threadId` gives the id of the calling
    // thread. Both are injectable so a line can be checked to the character.
    explicit cZenlog(platform::Clock& clock = platform::SystemClock(), ThreadIdSource threadId = {});

    // The logger writes on its callers' threads; its own thread has nothing to do.
    bool OnInitialize() override { return true; }
    uint32_t Run() override { return 0; }
    bool OnUninitialize() override { return true; }

    // Writes one message of `type` ("Error", "Warn", "Info", "Debug", "Trace",
    // "Fatal"): split at CR into at most 100 lines, each formatted and written to the
    // file, then to the memory buffer. A null message writes nothing.
    void Log(std::string_view type, const char* message);

    // m_sFilePath = m_sFolder + "\" + m_sFileName.
    void BuildFilePath();

    // When (enable, lines) differ from the current settings: empties the buffer and
    // takes them, a limit of 0 becoming 1. The buffer keeps up to limit + 2 lines.
    void SetMemoryLog(bool enable, uint32_t lines);
    // The buffered lines joined in order (each ends with CR LF); false, leaving
    // `text` untouched, when the memory buffer is off.
    bool GetMemoryLog(std::string& text);

    // Writes the counts of the repetitions still folded, as if they ended now (at
    // the end of a run, say).
    void FlushRepeatedLines();

    // How many of the first lines written to the file are kept by a cut, and how
    // many bytes of them at most.
    static constexpr std::size_t kKeptStartLines = 50;
    static constexpr std::size_t kKeptStartBytes = 16384;

    // Creates the file `path` when missing. When it is larger than m_dwMaxFileSize,
    // keeps its last 80 % from the first whole line on, replacing the file atomically
    // (a temporary file in the same folder, renamed over it); the first lines of
    // this run go first when the cut would drop them. False when the cut failed;
    // the file is then left as it was.
    bool CheckFileSize(const std::string& path);

    std::string m_sSource;  // first 8 characters of the computer name
    std::string m_sFileName = "zenlog.txt";
    std::string m_sFolder;  // common documents folder + "\Halvik\Kelt\LogFiles"
    std::string m_sFilePath;
    std::string m_sPattern;  // empty: the fixed line layout
    bool m_bFileOutput = false;
    bool m_bCheckFileSize = true;
    uint32_t m_dwMaxFileSize = 0x500000;

private:
    // Writes `text`, the formatted `line` of `type`, to the file unless it repeats;
    // first the counts of the repetitions that ended.
    void WriteFoldedLine(const platform::SystemTime& now, uint32_t threadId, std::string_view type,
                         std::string_view line, const std::string& text);
    std::string FormatLine(const platform::SystemTime& now, uint32_t threadId, std::string_view type,
                           std::string_view line) const;
    void WriteFileLine(const std::string& line);
    // Keeps the last 80 % of the log `file` of `size` bytes (see CheckFileSize).
    bool CutFile(const std::filesystem::path& file, uint64_t size);
    void AppendMemoryLine(std::string line);
    std::filesystem::path NewTempPath(const std::filesystem::path& folder);

    ThreadIdSource m_threadId;
    bool m_bMemoryLog = false;
    uint32_t m_dwMemoryLogLines = 0;
    std::deque<std::string> m_MemoryLog;
    std::mutex m_csLines;
    cRepeatedLines m_Repeats;
    // The first lines written to the file by this logger, as written, and where
    // in the file the first of them began.
    std::string m_StartLines;
    std::size_t m_StartLineCount = 0;
    uint64_t m_StartOffset = 0;
    uint32_t m_tempCounter = 0;
    // m_sFilePath as the file system names it, for the m_sFilePath it was made of.
    std::string m_nativePathOf;
    std::filesystem::path m_nativePath;
};
