/*
 * Finds the folder of shipped data and copies files from it without replacing any.
 * CopyMissingFiles walks the source tree and hands each regular file that the target lacks to
 * CopyFileIfMissing, which reads it whole into memory, writes a temporary file and links that to
 * the final name. Failures are gathered as texts, so one bad file does not stop the rest.
 */
#include "platform/shipped_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/folders.h"
#include "platform/format.h"
#include "platform/io/fd_io.h"

namespace platform {
namespace fs = std::filesystem;

fs::path ShippedDataFolder()
{
    if (const char* dir = std::getenv("KELT_DATA_DIR"); dir != nullptr && *dir != '\0') return dir;
    // Resolves the ".." parts by text alone, without asking the disk.
    const fs::path installed = (ProgramFolder() / KELT_INSTALLED_DATA_FROM_PROGRAM).lexically_normal();
    std::error_code ec;
    if (fs::is_directory(installed, ec)) return installed;
    if (fs::is_directory(KELT_SOURCE_DATA_DIR, ec)) return KELT_SOURCE_DATA_DIR;
    // With neither folder present the installed path is still returned; CopyMissingFiles finds
    // nothing to copy there.
    return installed;
}

bool CopyFileIfMissing(const fs::path& from, const fs::path& to, unsigned mode, std::string& error)
{
    std::error_code ec;
    if (fs::exists(to, ec)) return true;
    const auto fail = [&](const char* what, int code) {
        error = Format("%s '%s' -> '%s': %s", what, from.string(), to.string(), std::strerror(code));
        return false;
    };
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail("cannot read", errno);
    std::string text;
    const bool read = ReadAll(in, text);
    // Saved before close(), which may change errno.
    const int readError = errno;
    ::close(in);
    if (!read) return fail("cannot read", readError);

    // A failure here is not reported by itself: mkostemp then fails in the missing folder and
    // gives the reason.
    fs::create_directories(to.parent_path(), ec);
    // The temporary file sits beside the target because link() works only within one file system.
    // mkostemp writes the chosen name over the X's in this string.
    std::string temp = to.string() + ".XXXXXX";
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) return fail("cannot write", errno);
    // mkostemp creates the file with mode 0600, so the wanted mode is set explicitly, before the
    // name appears.
    bool ok = ::fchmod(out, static_cast<mode_t>(mode)) == 0 && WriteAll(out, text) && ::fsync(out) == 0;
    int writeError = errno;
    ::close(out);
    // link() never replaces: a file made meanwhile wins.
    if (ok && ::link(temp.c_str(), to.c_str()) != 0 && errno != EEXIST) {
        ok = false;
        writeError = errno;
    }
    ::unlink(temp.c_str());
    return ok ? true : fail("cannot write", writeError);
}

CopiedFiles CopyMissingFiles(const fs::path& from, const fs::path& to)
{
    CopiedFiles result;
    std::error_code ec;
    if (!fs::exists(from, ec)) return result;
    fs::recursive_directory_iterator it(from, ec);
    if (ec) {
        result.errors.push_back(Format("cannot list '%s': %s", from.string(), ec.message()));
        return result;
    }
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            result.errors.push_back(Format("cannot list '%s': %s", from.string(), ec.message()));
            break;
        }
        if (!it->is_regular_file(ec)) continue;
        // Example: from "/a" to "/r", the file "/a/b/c.txt" goes to "/r/b/c.txt"; the folder "b"
        // is made by CopyFileIfMissing.
        const fs::path target = to / fs::relative(it->path(), from);
        // Checked here as well, because CopyFileIfMissing also returns true for a file already
        // there, which would then be listed as copied.
        if (fs::exists(target, ec)) continue;
        std::string error;
        if (CopyFileIfMissing(it->path(), target, 0644, error))
            result.copied.push_back(target);
        else
            result.errors.push_back(error);
    }
    return result;
}

}  // namespace platform
