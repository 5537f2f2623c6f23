/*
 * Builds a mutex between processes from two file locks. A shared flock on the object file shows
 * that the mutex exists, and an exclusive flock on the ".owner" file shows that somebody owns it.
 * Creation joins the object first and then opens the owner file; locking and unlocking touch the
 * owner file alone.
 */
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/named/named_object_files.h"
#include "platform/named/named_objects.h"
#include "platform/win32_error.h"

namespace platform {

std::unique_ptr<NamedMutex> NamedMutex::Create(std::string_view name, bool initialOwner, ObjectAccess access,
                                               bool* alreadyExisted)
{
    if (alreadyExisted) *alreadyExisted = false;
    const auto path = detail::NamedObjectPath(name, "mutex");
    if (!path) return nullptr;
    detail::JoinedObject joined;
    if (!detail::JoinNamedObject(
            *path, detail::JoinMode::CreateOrOpen, access, [](int) { return true; }, joined))
        return nullptr;
    // The guard is needed just for joining; unlike an event, a mutex keeps no state in its file
    // that later calls would change.
    close(joined.guardFd);
    // Ownership is an exclusive flock of a third file, so it too ends with its process.
    const int ownerFd = detail::OpenObjectFile(std::filesystem::path(*path) += ".owner", true, access);
    if (ownerFd < 0) {
        SetLastErrorFromErrno(errno);
        close(joined.fd);
        return nullptr;
    }
    std::unique_ptr<NamedMutex> mutex(new NamedMutex(joined.fd, ownerFd));
    if (initialOwner && !joined.existed) mutex->TryLock();
    if (alreadyExisted) *alreadyExisted = joined.existed;
    // Windows reports an existing object through the last error as well.
    SetLastError(joined.existed ? kErrorAlreadyExists : kErrorSuccess);
    return mutex;
}

bool NamedMutex::Exists(std::string_view name)
{
    const auto place = detail::ExistingObjectPlace(name, "mutex");
    return place && detail::NamedObjectHeld(*place);
}

NamedMutex::NamedMutex(int presenceFd, int ownerFd) : m_presenceFd(presenceFd), m_ownerFd(ownerFd) {}

NamedMutex::~NamedMutex()
{
    close(m_ownerFd);
    close(m_presenceFd);
}

// A flock belongs to the open file description, so two objects of one name exclude each other even
// within one process, while locking twice through the same object succeeds.
bool NamedMutex::TryLock()
{
    int result;
    do result = flock(m_ownerFd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0) return true;
    SetLastError(errno == EWOULDBLOCK ? kErrorBusy : Win32ErrorFromErrno(errno));
    return false;
}

void NamedMutex::Unlock()
{
    flock(m_ownerFd, LOCK_UN);
}

}  // namespace platform
