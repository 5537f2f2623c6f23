#pragma once
// A folder under the system's temporary directory that is removed with the object,
// or under the build tree for what the server must trust: everyone may write the
// temporary directory, so nothing under it passes the server's trust rule for what
// it runs or loads, whereas the build tree's folders belong to the one who builds.

#include <filesystem>
#include <string_view>

namespace testsupport {

// The permission bits (rwx for owner, group, others) of a file; 0 when it is missing.
unsigned FilePermissions(const std::filesystem::path& path);

enum class TempBase { System, Trusted };

class TempFolder {
public:
    explicit TempFolder(std::string_view prefix = "kelt-test", TempBase base = TempBase::System);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace testsupport
