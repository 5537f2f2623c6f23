#pragma once
// The private temporary files of probe-file conversions: made with a name nobody
// can guess in a folder only the service's user may write, and deleted after use.

#include <string>

// A new empty temporary file; false when the folder or the file cannot be made.
bool CreateTaveroTemporaryFile(std::string& path);

// Deletes the file at `path` (when not empty) when it goes out of scope.
class cTaveroTemporaryFile {
public:
    explicit cTaveroTemporaryFile(const std::string& path) : m_path(path) {}
    ~cTaveroTemporaryFile();
    cTaveroTemporaryFile(const cTaveroTemporaryFile&) = delete;
    cTaveroTemporaryFile& operator=(const cTaveroTemporaryFile&) = delete;

private:
    const std::string& m_path;
};
