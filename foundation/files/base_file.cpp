#include "foundation/files/base_file.h"

#include <array>
#include <new>

#include "platform/folders.h"
#include "platform/win32_error.h"

namespace {

constexpr uint32_t kErrorFileTooLarge = 223;  // ERROR_FILE_TOO_LARGE
constexpr unsigned char kByteOrderMark[2] = {0xFF, 0xFE};

template <class Unit>
Unit LoadUnit(const unsigned char* bytes)
{
    if constexpr (sizeof(Unit) == 1)
        return static_cast<Unit>(bytes[0]);
    else
        return static_cast<Unit>(bytes[0] | (bytes[1] << 8));
}

// Reads one line of `Unit`s (char for 8-bit text, char16_t for UTF-16LE) into
// `buffer`, dropping CR and ending at LF; stores at most buffer.size() - 1 units
// and a terminating zero. Reads ahead in chunks and gives back what the line did
// not use, so the file position is right after the line as if read unit by unit.
// When the buffer fills just before the line's end, that end is consumed too, so a
// line that exactly fits does not come back as a further empty line.
template <class Unit>
bool ReadLineUnits(platform::FileHandle& file, std::span<Unit> buffer, std::size_t& stored)
{
    const std::size_t capacity = buffer.size() - 1;
    stored = 0;
    std::array<unsigned char, 1024> chunk;
    bool done = false;
    bool lineEnded = false;
    bool full = false;
    bool failed = false;
    while (!done) {
        std::size_t got = 0;
        if (!file.Read(chunk.data(), chunk.size(), got)) {
            failed = true;
            break;
        }
        const std::size_t units = got / sizeof(Unit);
        if (units == 0) break;  // end of file (an odd trailing byte of UTF-16 text is ignored)

        std::size_t used = 0;
        while (used < units && !done) {
            const Unit c = LoadUnit<Unit>(chunk.data() + used * sizeof(Unit));
            if (c == Unit(10)) {
                lineEnded = done = true;
            } else if (c != Unit(13)) {
                if (full) {
                    done = true;  // the next line begins here: leave it unread
                    break;
                }
                buffer[stored++] = c;
                full = stored == capacity;
            }
            ++used;
        }
        const std::size_t unread = got - used * sizeof(Unit);
        if (unread > 0 && !file.Seek(-static_cast<int64_t>(unread), platform::SeekOrigin::Current)) {
            failed = true;
            break;
        }
    }
    buffer[stored] = Unit(0);
    if (lineEnded || stored > 0) return true;
    if (!failed) platform::SetLastError(platform::kErrorHandleEof);
    return false;
}

}  // namespace

cBaseFile::~cBaseFile()
{
    CloseFileHandle();
}

bool cBaseFile::Create(std::string_view path, bool bUnicode)
{
    CloseFileHandle();
    m_strPath = path;
    if (!m_hFile.Open(platform::ToNativePath(path), platform::FileAccess::ReadWrite,
                      platform::FileDisposition::CreateAlways))
        return false;
    return !bUnicode || m_hFile.Write(kByteOrderMark, sizeof(kByteOrderMark));
}

bool cBaseFile::Open(std::string_view path, bool bReadOnly, bool bExpectUnicode)
{
    // The base class's own close: a derived Close may do more than close the handle.
    CloseFileHandle();
    m_strPath = path;
    if (!m_hFile.Open(platform::ToNativePath(path),
                      bReadOnly ? platform::FileAccess::Read : platform::FileAccess::ReadWrite,
                      platform::FileDisposition::OpenExisting))
        return false;
    if (!bExpectUnicode) return true;

    unsigned char mark[2] = {};
    std::size_t got = 0;
    std::size_t total = 0;
    while (total < sizeof(mark) && m_hFile.Read(mark + total, sizeof(mark) - total, got) && got > 0)
        total += got;
    if (total != sizeof(mark) || mark[0] != kByteOrderMark[0] || mark[1] != kByteOrderMark[1]) {
        platform::SetLastError(platform::kErrorInvalidData);
        return false;
    }
    m_bUnicode = true;
    return true;
}

void cBaseFile::Close()
{
    CloseFileHandle();
}

bool cBaseFile::Delete()
{
    CloseFileHandle();
    if (m_strPath.empty()) {
        platform::SetLastError(platform::kErrorInvalidParameter);
        return false;
    }
    return platform::DeleteFile(platform::ToNativePath(m_strPath));
}

bool cBaseFile::Exists(std::string_view path, bool& bExists)
{
    bExists = false;
    platform::FileHandle file;
    if (file.Open(platform::ToNativePath(path), platform::FileAccess::Read,
                  platform::FileDisposition::OpenExisting)) {
        bExists = true;
        return true;
    }
    return platform::GetLastError() == platform::kErrorFileNotFound;
}

bool cBaseFile::GetSize(uint64_t& size) const
{
    return m_hFile.GetSize(size);
}

bool cBaseFile::ReadAll(std::string& text)
{
    text.clear();
    uint64_t size = 0;
    if (!GetSize(size)) return false;
    if (size >= text.max_size()) {
        platform::SetLastError(kErrorFileTooLarge);
        return false;
    }
    std::string buffer;
    try {
        buffer.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        platform::SetLastError(kErrorFileTooLarge);
        return false;
    }
    std::size_t total = 0;
    std::size_t got = 0;
    while (total < buffer.size()) {
        if (!m_hFile.Read(buffer.data() + total, buffer.size() - total, got)) return false;
        if (got == 0) break;
        total += got;
    }
    buffer.resize(total);
    text = buffer.substr(0, buffer.find('\0'));
    return true;
}

bool cBaseFile::ReadLineA(std::span<char> buffer, std::size_t& length)
{
    length = 0;
    if (buffer.size() < 2) {
        platform::SetLastError(platform::kErrorInvalidParameter);
        return false;
    }
    buffer[0] = '\0';
    if (m_bUnicode) {
        platform::SetLastError(platform::kErrorInvalidFunction);
        return false;
    }
    return ReadLineUnits(m_hFile, buffer, length);
}

bool cBaseFile::ReadString(std::span<char16_t> buffer, std::size_t& length)
{
    length = 0;
    if (buffer.size() < 2) {
        platform::SetLastError(platform::kErrorInvalidParameter);
        return false;
    }
    buffer[0] = u'\0';
    if (!m_bUnicode) {
        platform::SetLastError(platform::kErrorInvalidFunction);
        return false;
    }
    std::size_t units = 0;
    const bool ok = ReadLineUnits(m_hFile, buffer, units);
    length = units * sizeof(char16_t);
    return ok;
}

void cBaseFile::CloseFileHandle()
{
    m_hFile.Close();
    m_bUnicode = false;
}
