#include "platform/named/named_shared_memory.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/named/named_object_files.h"
#include "platform/win32_error.h"

namespace platform {
namespace {

void* MapFile(int fd, std::size_t size)
{
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return data == MAP_FAILED ? nullptr : data;
}

}  // namespace

std::unique_ptr<NamedSharedMemory> NamedSharedMemory::Create(std::string_view name, std::size_t size,
                                                             ObjectAccess access, bool* alreadyExisted)
{
    return Map(name, "shm", size, access, nullptr, alreadyExisted);
}

std::unique_ptr<NamedSharedMemory> NamedSharedMemory::Map(std::string_view name, std::string_view kind,
                                                          std::size_t size, ObjectAccess access,
                                                          const std::function<bool(void*)>& initialise,
                                                          bool* alreadyExisted)
{
    if (alreadyExisted) *alreadyExisted = false;
    if (size == 0) {
        SetLastError(kErrorInvalidParameter);
        return nullptr;
    }
    const auto path = detail::NamedObjectPath(name, kind);
    if (!path) return nullptr;

    // A fresh block is sized, zero-filled and prepared under the object's guard,
    // so a process that joins later always maps a ready block. The file of an
    // earlier run is grown when it is too small, never cut: its block is zeroed.
    void* data = nullptr;
    const auto start = [&](int fd) {
        struct stat info {};
        if (fstat(fd, &info) != 0) return false;
        if (static_cast<std::size_t>(info.st_size) < size && ftruncate(fd, static_cast<off_t>(size)) != 0)
            return false;
        data = MapFile(fd, size);
        if (data == nullptr) return false;
        if (info.st_size != 0) std::memset(data, 0, size);
        return !initialise || initialise(data);
    };
    detail::JoinedObject joined;
    if (!detail::JoinNamedObject(*path, detail::JoinMode::CreateOrOpen, access, start, joined)) {
        if (data) munmap(data, size);
        return nullptr;
    }
    close(joined.guardFd);
    if (joined.existed) {
        struct stat info {};
        if (fstat(joined.fd, &info) != 0) {
            SetLastErrorFromErrno(errno);
        } else if (static_cast<std::size_t>(info.st_size) < size) {
            SetLastError(kErrorInvalidParameter);  // mapping past its end would fault
        } else if ((data = MapFile(joined.fd, size)) == nullptr) {
            SetLastErrorFromErrno(errno);
        }
        if (!data) {
            close(joined.fd);
            return nullptr;
        }
    }
    if (alreadyExisted) *alreadyExisted = joined.existed;
    SetLastError(joined.existed ? kErrorAlreadyExists : kErrorSuccess);
    return std::unique_ptr<NamedSharedMemory>(new NamedSharedMemory(joined.fd, data, size));
}

NamedSharedMemory::NamedSharedMemory(int fd, void* data, std::size_t size)
    : m_fd(fd), m_pData(data), m_size(size)
{
}

NamedSharedMemory::~NamedSharedMemory()
{
    // Unmapped before the file is let go, so a later creator never resizes a
    // block that is still mapped here.
    munmap(m_pData, m_size);
    close(m_fd);
}

}  // namespace platform
