#pragma once
// A folder under the system's temporary directory that is removed with the object.

#include <filesystem>
#include <string_view>

namespace testsupport {

// The permission bits (rwx for owner, group, others) of a file; 0 when it is missing.
unsigned FilePermissions(const std::filesystem::path& path);

class TempFolder {
public:
    explicit TempFolder(std::string_view prefix = "kelt-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace testsupport
