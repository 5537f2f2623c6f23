// File output of the logger and the cut of an oversized log.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "foundation/log/zenlog.h"
#include "platform/folders.h"
#include "platform/format.h"
#include "platform/io/file_handle.h"
#include "platform/process/process_info.h"
#include "platform/text.h"
#include "platform/win32_error.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenFile(const std::filesystem::path& path, const char* mode)
{
    return File(std::fopen(path.c_str(), mode));
}

// The line in the ANSI code page; a character the code page lacks becomes "?", so
// one odd character never costs the whole line.
std::string ToAnsiLossy(const std::string& line)
{
    if (std::optional<std::string> whole = platform::Utf8ToAnsi(line)) return *whole;
    std::string narrow;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const auto lead = static_cast<unsigned char>(line[pos]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length > line.size() - pos) length = line.size() - pos;
        std::optional<std::string> one = platform::Utf8ToAnsi(std::string_view(line).substr(pos, length));
        narrow += one ? *one : std::string("?");
        pos += length;
    }
    return narrow;
}

bool WriteAll(std::FILE* file, const std::string& bytes)
{
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// Every ANSI code page holds ASCII as it is: most lines need no conversion.
bool IsAscii(const std::string& line)
{
    return std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The log opened for appending, created when missing: each write lands at the
// end of the file as it is then, even when another process writes it too.
platform::FileHandle OpenForAppend(const std::filesystem::path& path)
{
    platform::FileHandle file;
    file.Open(path, platform::FileAccess::Append, platform::FileDisposition::OpenAlways);
    return file;
}

// Keeps the thread's last error across the logger's own file calls: logging a
// line, even one that fails, leaves the caller's error as it was.
class LastErrorKeeper {
public:
    LastErrorKeeper() : m_error(platform::GetLastError()) {}
    ~LastErrorKeeper() { platform::SetLastError(m_error); }
    LastErrorKeeper(const LastErrorKeeper&) = delete;
    LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;

private:
    uint32_t m_error;
};

}  // namespace

// One open of the log per line: the open creates a missing log (and, when that
// fails, the folder is made and the open tried again), the open file tells its
// size, and the line is one write. Only a log over its cap is opened again, after
// the cut.
void cZenlog::WriteFileLine(const std::string& line)
{
    if (m_sFilePath != m_nativePathOf) {
        m_nativePath = platform::ToNativePath(m_sFilePath);
        m_nativePathOf = m_sFilePath;
        // Another file: its run starts with the next line.
        m_StartLines.clear();
        m_StartLineCount = 0;
    }
    const std::filesystem::path& path = m_nativePath;
    const LastErrorKeeper keeper;
    platform::FileHandle file = OpenForAppend(path);
    if (!file.IsOpen()) {
        platform::EnsureFolder(platform::ToNativePath(m_sFolder));
        file = OpenForAppend(path);
        if (!file.IsOpen()) return;
    }
    uint64_t size = 0;
    // A failed cut still writes the line: losing the log for good is worse than
    // an oversized file, and the next line tries the cut again.
    if (m_bCheckFileSize && file.Seek(0, platform::SeekOrigin::End, &size) && size > m_dwMaxFileSize) {
        file.Close();
        CutFile(path, size);
        file = OpenForAppend(path);
        if (!file.IsOpen()) return;
    }
    const bool startLine = m_StartLineCount < kKeptStartLines;
    if (startLine && m_StartLineCount == 0 && !file.Seek(0, platform::SeekOrigin::End, &m_StartOffset))
        return;
    const std::string narrow = IsAscii(line) ? line : ToAnsiLossy(line);
    if (!file.Write(narrow.data(), narrow.size()) || !startLine) return;
    ++m_StartLineCount;
    if (m_StartLines.size() + narrow.size() <= kKeptStartBytes) m_StartLines += narrow;
}

std::filesystem::path cZenlog::NewTempPath(const std::filesystem::path& folder)
{
    return folder / platform::Format("tmp%lx_%lx.tmp",
                                     static_cast<unsigned long>(platform::CurrentProcessId()),
                                     static_cast<unsigned long>(m_tempCounter++));
}

bool cZenlog::CheckFileSize(const std::string& path)
{
    const std::filesystem::path file = platform::ToNativePath(path);
    if (!OpenFile(file, "ab")) return false;  // creates a missing log
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error) return false;
    if (size <= m_dwMaxFileSize) return true;
    return CutFile(file, size);
}

bool cZenlog::CutFile(const std::filesystem::path& file, uint64_t size)
{
    // Keep the last 80 %, from the first whole line on. When that would drop the
    // first lines of this run, they go first and the rest is the end of the log
    // after them.
    const auto keep = static_cast<uint32_t>(static_cast<double>(m_dwMaxFileSize) * 0.8);
    const uint64_t startEnd = m_StartOffset + m_StartLines.size();
    const bool keepStart = !m_StartLines.empty() && m_StartOffset < size - keep &&
                           m_StartLines.size() < keep / 2 && startEnd <= size;
    // Read from the byte before, so that a read starting on a line start keeps that line.
    const uint64_t from =
        keepStart ? std::max<uint64_t>(size - (keep - m_StartLines.size()), startEnd) - 1 : size - keep;
    std::string kept(size - from, '\0');
    {
        File source = OpenFile(file, "rb");
        if (!source) return false;
        if (std::fseek(source.get(), static_cast<long>(from), SEEK_SET) != 0) return false;
        if (std::fread(kept.data(), 1, kept.size(), source.get()) != kept.size()) return false;
    }
    const std::size_t firstLf = kept.find('\n');
    if (firstLf != std::string::npos && firstLf + 1 < kept.size()) kept.erase(0, firstLf + 1);
    if (keepStart) kept.insert(0, m_StartLines);

    // The temporary file lives beside the log, so the rename that replaces the log
    // stays on one file system and is atomic.
    constexpr int kNameAttempts = 16;
    std::error_code error;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::filesystem::path temp = NewTempPath(file.parent_path());
        File out = OpenFile(temp, "wbx");  // never reuses an existing file
        if (!out) continue;
        const bool written = WriteAll(out.get(), kept) && std::fflush(out.get()) == 0;
        out.reset();
        if (written) {
            std::filesystem::rename(temp, file, error);
            if (!error) {
                // The first lines of the run now begin the file, or moved up with the rest.
                m_StartOffset =
                    keepStart ? 0 : m_StartOffset - std::min<uint64_t>(m_StartOffset, size - kept.size());
                return true;
            }
        }
        std::filesystem::remove(temp, error);
        return false;
    }
    return false;
}
