#pragma once
// One open file: the stand-in for a Win32 file handle (CreateFile, ReadFile,
// WriteFile, SetFilePointerEx, SetEndOfFile, FlushFileBuffers, CloseHandle).
// Every operation that fails returns false and leaves the Win32 number in the
// thread's last error (platform/win32_error.h): 2 when the file is missing, 3 when
// its folder is, 5 when access is denied or the path names a folder.
// Windows sharing modes have no counterpart here; other processes may open the
// file too. Not thread-safe: one owner at a time. Move-only; closes on destruction.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace platform {

enum class FileAccess {
    Read,
    ReadWrite,
    Append,  // write only, each write at the end of the file as it is then
};
enum class FileDisposition {
    CreateAlways,  // create, or truncate an existing file
    OpenAlways,    // open, or create a missing file
    OpenExisting,  // fails with 2 (or 3) when the file is missing
    // As OpenExisting, and fails with kErrorCantResolveFilename when the path
    // itself is a symbolic link: the link is not followed.
    OpenExistingNoLink,
};

// ERROR_CANT_RESOLVE_FILENAME: the path names a symbolic link not to be followed.
inline constexpr uint32_t kErrorCantResolveFilename = 1921;
enum class SeekOrigin { Begin, Current, End };

class FileHandle {
public:
    FileHandle() = default;
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Closes any file held, then opens `path`.
    bool Open(const std::filesystem::path& path, FileAccess access, FileDisposition disposition);
    // Closes any file held, then creates a new file in `folder` for reading and
    // writing, named `prefix` and six random characters, that only this user may
    // read or write (mode 0600). No other file is opened or replaced under that
    // name, so another account cannot pre-empt it. `path` receives the name.
    bool CreatePrivate(const std::filesystem::path& folder, std::string_view prefix,
                       std::filesystem::path& path);
    bool IsOpen() const { return m_fd >= 0; }
    // Closes the file when one is open; does nothing otherwise.
    void Close();

    // Reads up to `size` bytes at the file position; `read` is 0 at the end of the file.
    bool Read(void* buffer, std::size_t size, std::size_t& read);
    // Writes all `size` bytes at the file position, or fails.
    bool Write(const void* data, std::size_t size);
    // Moves the file position; `position` (when given) receives the new one.
    bool Seek(int64_t offset, SeekOrigin origin, uint64_t* position = nullptr);
    bool GetSize(uint64_t& size) const;
    // Ends the file at the current position.
    bool Truncate();
    bool Flush();

private:
    int m_fd = -1;
};

// Deletes the file at `path` (DeleteFile); false with 2 when it is missing, 3 when
// its folder is, 5 when it may not be deleted or names a folder.
bool DeleteFile(const std::filesystem::path& path);

}  // namespace platform
