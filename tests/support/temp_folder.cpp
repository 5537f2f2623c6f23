#include "tests/support/temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testsupport {
namespace {

// Says on the error output when a folder above the trusted base could be changed
// by others: the tests that need a trusted tree then fail, and this tells why.
void WarnWhenNotTrusted(const std::filesystem::path& base)
{
    for (std::filesystem::path at = base; !at.empty(); at = at.parent_path()) {
        struct stat info {};
        if (lstat(at.c_str(), &info) == 0 &&
            (S_ISLNK(info.st_mode) || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
             (info.st_uid != 0 && info.st_uid != geteuid()))) {
            std::fprintf(stderr, "warning: '%s' is not trusted, so neither is the test folder '%s'\n",
                         at.c_str(), base.c_str());
            return;
        }
        if (at == at.parent_path()) return;
    }
}

}  // namespace

unsigned FilePermissions(const std::filesystem::path& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 0777;
}

TempFolder::TempFolder(std::string_view prefix, TempBase base)
{
    std::filesystem::path parent = std::filesystem::temp_directory_path();
    if (base == TempBase::Trusted) {
        parent = KELT_TRUSTED_TEST_BASE;
        std::filesystem::create_directories(parent);
        // Whatever the creator's umask, only its owner may write the base.
        std::filesystem::permissions(
            parent, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                        std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                        std::filesystem::perms::others_exec);
    }
    std::string pattern = (parent / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

}  // namespace testsupport
