#include "platform/named/named_object_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/folders.h"
#include "platform/named/absent_objects.h"
#include "platform/text.h"
#include "platform/win32_error.h"

namespace platform::detail {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxNameBytes = 200;

// The user who owns the runtime folder: the server's.
uid_t ServerUser()
{
    struct stat info {};
    return lstat(RuntimeDir().c_str(), &info) == 0 ? info.st_uid : geteuid();
}

// Flock that retries when a signal interrupts it.
int Flock(int fd, int operation)
{
    int result;
    do result = flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

struct LogSink {
    std::mutex mutex;
    std::function<void(const std::string&)> sink;
};

LogSink& ObjectLogSink()
{
    static auto* sink = new LogSink;  // never destroyed: objects may be made until the process exits
    return *sink;
}

void ObjectLog(const std::string& line)
{
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard lock(ObjectLogSink().mutex);
        sink = ObjectLogSink().sink;
    }
    if (sink) sink(line);
}

// A symbolic link where an object's file is to be made was planted there while no
// object of that name existed (after a reboot, say). The link itself is removed,
// never what it leads to; true when it was there and is gone.
// Otherwise errno is left as it was.
bool RemovePlantedLink(const fs::path& path)
{
    const int before = errno;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode) || unlink(path.c_str()) != 0) {
        errno = before;
        return false;
    }
    ObjectLog("Symbolic link '" + path.string() + "' removed from the place of a named object's file");
    return true;
}

int CreateObjectFile(const fs::path& path, mode_t mode)
{
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST && RemovePlantedLink(path))
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    return fd;
}

}  // namespace

int OpenObjectFile(const fs::path& path, bool create, ObjectAccess access)
{
    const mode_t mode = access == ObjectAccess::KeltGroup ? 0660 : 0600;
    if (create) {
        const int fd = CreateObjectFile(path, mode);
        if (fd >= 0) {
            fchmod(fd, mode);  // whatever the umask took away
            const long group = KeltGroupId();
            if (access == ObjectAccess::KeltGroup && group >= 0)
                (void)fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(group));
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    // The folder is open to the group: what lies there under the name may have been
    // planted. It is opened only as itself (never through a link, without waiting on
    // a pipe or a device) and kept only when it is a regular file with no other
    // name, of this user or of the server's.
    const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // A link, a folder or a socket where the file should be.
        if (errno == ELOOP || errno == EISDIR || errno == ENXIO) errno = EACCES;
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
        (info.st_uid == geteuid() || info.st_uid == ServerUser()))
        return fd;
    close(fd);
    errno = EACCES;
    return -1;
}

namespace {

void CloseJoined(JoinedObject& joined)
{
    if (joined.fd >= 0) close(joined.fd);
    if (joined.guardFd >= 0) close(joined.guardFd);
    joined.fd = joined.guardFd = -1;
}

bool FailWithErrno(JoinedObject& joined)
{
    SetLastErrorFromErrno(errno);
    CloseJoined(joined);
    return false;
}

}  // namespace

std::optional<ObjectPlace> ExistingObjectPlace(std::string_view name, std::string_view kind)
{
    std::string_view space = "local";
    if (StartsWithNoCase(name, "Global\\")) {
        space = "global";
        name.remove_prefix(7);
    } else if (StartsWithNoCase(name, "Local\\")) {
        name.remove_prefix(6);
    }
    if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
        SetLastError(kErrorInvalidName);
        return std::nullopt;
    }
    // A look needs no folder: where there is none, there is no object either.
    ObjectPlace place;
    place.objects = RuntimeDirPath().native();
    if (place.objects.empty() || place.objects.back() != '/') place.objects += '/';
    place.objects += "obj";
    place.folder = place.objects + "/" + std::string(space);
    place.file = place.folder + "/" + std::string(name) + "." + std::string(kind);
    return place;
}

std::optional<fs::path> NamedObjectPath(std::string_view name, std::string_view kind)
{
    const auto place = ExistingObjectPlace(name, kind);
    if (!place) return std::nullopt;
    const fs::path objects = place->objects;
    if (!EnsureRuntimeFolder(objects.parent_path()) || !EnsureObjectFolder(objects) ||
        !EnsureObjectFolder(place->folder)) {
        SetLastError(kErrorPathNotFound);
        return std::nullopt;
    }
    return fs::path(place->file);
}

bool JoinNamedObject(const fs::path& path, JoinMode mode, ObjectAccess access,
                     const std::function<bool(int fd)>& initialise, JoinedObject& joined)
{
    joined = JoinedObject{};
    const bool create = mode == JoinMode::CreateOrOpen;
    joined.guardFd = OpenObjectFile(fs::path(path) += ".lock", create, access);
    if (joined.guardFd < 0) return FailWithErrno(joined);
    uint32_t failure = 0;
    {
        const GuardLock guard(joined.guardFd);
        joined.fd = OpenObjectFile(path, create, access);
        if (joined.fd < 0) {
            failure = Win32ErrorFromErrno(errno);
        } else if (Flock(joined.fd, LOCK_EX | LOCK_NB) == 0) {
            // Nobody else holds the file: the object does not exist right now.
            if (!create)
                failure = kErrorFileNotFound;
            else if (!initialise(joined.fd))
                failure = Win32ErrorFromErrno(errno);
        } else if (errno == EWOULDBLOCK) {
            joined.existed = true;
        } else {
            failure = Win32ErrorFromErrno(errno);
        }
        // Under the guard nobody can slip in while the lock changes to shared.
        if (failure == 0 && Flock(joined.fd, LOCK_SH) != 0) failure = Win32ErrorFromErrno(errno);
    }
    if (failure == 0) return true;
    CloseJoined(joined);
    SetLastError(failure);
    return false;
}

bool NamedObjectHeld(const ObjectPlace& place)
{
    AbsentObjects& absent = AbsentObjects::Instance();
    const AbsentObjects::Standing standing = absent.Look(place.file, place.folder, place.objects);
    if (standing.knownAbsent) return false;
    const int guardFd = OpenObjectFile(place.file + ".lock", false, ObjectAccess::Owner);
    if (guardFd < 0) {
        if (errno == ENOENT && standing.generation != 0)
            absent.RememberAbsent(place.file, standing.generation);
        return false;
    }
    bool held = false;
    {
        const GuardLock guard(guardFd);
        const int fd = OpenObjectFile(place.file, false, ObjectAccess::Owner);
        if (fd >= 0) {
            held = Flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            close(fd);
        }
    }
    close(guardFd);
    return held;
}

}  // namespace platform::detail

namespace platform {

void SetNamedObjectLogSink(std::function<void(const std::string& line)> sink)
{
    std::lock_guard lock(detail::ObjectLogSink().mutex);
    detail::ObjectLogSink().sink = std::move(sink);
}

}  // namespace platform

namespace platform::detail {

GuardLock::GuardLock(int guardFd) : m_fd(guardFd)
{
    Flock(m_fd, LOCK_EX);
}
GuardLock::~GuardLock()
{
    Flock(m_fd, LOCK_UN);
}

}  // namespace platform::detail
