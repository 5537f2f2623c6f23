/*
 * Finds the owner of a named mutex without opening or locking its files: it takes the device and
 * inode of the ".owner" file and searches the kernel's lock table for an exclusive flock on them.
 * The answer is a snapshot, and ownership may change before the caller uses it.
 */
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>

#include "platform/named/named_object_files.h"
#include "platform/named/named_objects.h"

namespace platform {

std::optional<uint32_t> NamedMutex::OwnerProcess(std::string_view name)
{
    const auto path = detail::NamedObjectPath(name, "mutex");
    if (!path) return std::nullopt;
    struct stat owner {};
    if (lstat((std::filesystem::path(*path) += ".owner").c_str(), &owner) != 0 || !S_ISREG(owner.st_mode))
        return std::nullopt;
    // The kernel lists every lock with the process that took it, the device as
    // "major:minor" in hex and the inode; waiting requests are marked "->".
    std::ostringstream fileId;
    // Device 8:1 with inode 1234 gives "08:01:1234". The width holds for one field only, so it is
    // set again for the minor number.
    fileId << std::hex << std::setfill('0') << std::setw(2) << major(owner.st_dev) << ':' << std::setw(2)
           << minor(owner.st_dev) << ':' << std::dec << owner.st_ino;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        if (line.find("->") != std::string::npos) continue;
        std::istringstream fields(line);
        std::string number, kind, advisory, access, pid, file;
        if (!(fields >> number >> kind >> advisory >> access >> pid >> file)) continue;
        if (kind != "FLOCK" || access != "WRITE" || file != fileId.str()) continue;
        try {
            // A pid that is no number throws and one of 0 or less is passed over; both let the
            // search go on.
            const long id = std::stol(pid);
            if (id > 0) return static_cast<uint32_t>(id);
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

}  // namespace platform
