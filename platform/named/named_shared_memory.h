#pragma once
// Named shared memory: a block of bytes that several processes map under one name
// (the stand-in for a named file mapping).
//  - Names, namespaces and access follow the other named objects (named_objects.h):
//    the file "<Name>.shm" in $KELT_RUNTIME_DIR/obj/<namespace>/, mode 0600 for
//    ObjectAccess::Owner, 0660 and group kelt for ObjectAccess::KeltGroup.
//  - The memory exists exactly while some process has it open; the first opener
//    after that finds it zero-filled.
//  - Opening an existing block asks for at most its size; a larger size is refused
//    with 87. A size of 0 is refused with 87 too.
//  - Failures return null with the Win32 error in the thread's last error.
//  - The object is thread-safe; the bytes are not: callers guard them, usually with
//    a NamedRobustMutex.

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/named/named_objects.h"

namespace platform {

class NamedSharedMemory {
public:
    // Opens the block, or creates it zero-filled when no process has it open
    // (*alreadyExisted false).
    static std::unique_ptr<NamedSharedMemory> Create(std::string_view name, std::size_t size,
                                                     ObjectAccess access, bool* alreadyExisted = nullptr);
    ~NamedSharedMemory();  // unmaps the block and lets go of it
    NamedSharedMemory(const NamedSharedMemory&) = delete;
    NamedSharedMemory& operator=(const NamedSharedMemory&) = delete;

    void* Data() const { return m_pData; }
    std::size_t Size() const { return m_size; }

private:
    friend class NamedRobustMutex;
    // Create() for a file of another `kind`; `initialise` prepares a fresh block
    // before any other process can map it (false: the creation fails with errno).
    static std::unique_ptr<NamedSharedMemory> Map(std::string_view name, std::string_view kind,
                                                  std::size_t size, ObjectAccess access,
                                                  const std::function<bool(void*)>& initialise,
                                                  bool* alreadyExisted);
    NamedSharedMemory(int fd, void* data, std::size_t size);

    int m_fd;
    void* m_pData;
    std::size_t m_size;
};

}  // namespace platform
