#pragma once
// cBaseFile: the file wrapper of the system's text and data files. It creates
// files with or without the UTF-16LE byte-order mark (FF FE), opens existing ones
// (optionally insisting on that mark), reads a file whole and reads it line by
// line as 8-bit or UTF-16 text.
// Paths are the system's text form ("\" or "/"); they become native paths in
// platform::ToNativePath. The file operations never raise: a failure returns false
// and leaves the Win32 number in the thread's last error (38 at the end of a file).
// Derived file formats read, write, seek, truncate and flush through GetHandle().

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/io/file_handle.h"

class cBaseFile {
public:
    cBaseFile() = default;
    virtual ~cBaseFile();
    cBaseFile(const cBaseFile&) = delete;
    cBaseFile& operator=(const cBaseFile&) = delete;

    // Creates the file, or truncates an existing one, for reading and writing; with
    // `bUnicode` writes the byte-order mark. False when the file cannot be created
    // or the mark cannot be written.
    virtual bool Create(std::string_view path, bool bUnicode);
    // Opens an existing file, read-only or for reading and writing. With
    // `bExpectUnicode` the file must begin with the byte-order mark: then the file
    // is marked Unicode and positioned after the mark; without it the result is
    // false (the file stays open until the next Open or Close).
    virtual bool Open(std::string_view path, bool bReadOnly, bool bExpectUnicode);
    virtual void Close();
    // Closes the file and deletes it; the result of the deletion.
    virtual bool Delete();

    // Tests whether `path` can be opened for reading. A missing file gives
    // bExists false and true; any other failure (a missing folder included) false.
    static bool Exists(std::string_view path, bool& bExists);

    bool GetSize(uint64_t& size) const;
    // Reads from the file position to the end into `text`, which ends at the first
    // zero byte. A file too large for memory is refused with 223 (file too large).
    bool ReadAll(std::string& text);
    // Reads one 8-bit line into `buffer` and zero-terminates it; `length` counts
    // the stored bytes. LF ends the line and is not stored, CR is dropped. A line
    // longer than the buffer (less one for the terminator) is returned in pieces.
    // False on a file marked Unicode, for a buffer of fewer than 2 bytes (87), or
    // with 38 when the file ends before any byte of a line.
    bool ReadLineA(std::span<char> buffer, std::size_t& length);
    // The same for UTF-16LE text on a file marked Unicode; `length` counts bytes.
    bool ReadString(std::span<char16_t> buffer, std::size_t& length);

    void CloseFileHandle();

    platform::FileHandle& GetHandle() { return m_hFile; }
    const std::string& GetPath() const { return m_strPath; }
    bool IsUnicode() const { return m_bUnicode; }

protected:
    std::string m_strPath;  // the path given to the last Create or Open
    platform::FileHandle m_hFile;
    bool m_bUnicode = false;  // the open file began with the byte-order mark
};
