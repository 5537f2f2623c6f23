#pragma once
// A named mutex between processes that tells its next owner when the previous
// owner died while owning it (a Windows mutex's "abandoned" wait result). It is a
// robust process-shared mutex kept in the named shared memory "<Name>.robustmutex"
// (names, namespaces, access and lifetime as NamedSharedMemory).
//  - Ownership belongs to a thread: the thread that waited successfully releases.
//    Not recursive: a thread that owns it and waits again times out.
//  - When the owning thread or its process ends, however it ends, the next wait
//    returns kWaitAbandoned and owns the mutex, which then works normally again.
//  - Do not destroy the object while one of its threads owns it.
//  - Failures return null, kWaitFailed or false with the Win32 error in the
//    thread's last error.

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/named/named_objects.h"
#include "platform/named/named_shared_memory.h"

namespace platform {

class Clock;

inline constexpr uint32_t kWaitAbandoned = 0x80;  // WAIT_ABANDONED

class NamedRobustMutex {
public:
    // Creates the mutex (not owned), or opens it when it exists (*alreadyExisted true).
    static std::unique_ptr<NamedRobustMutex> Create(std::string_view name, ObjectAccess access,
                                                    bool* alreadyExisted = nullptr);
    NamedRobustMutex(const NamedRobustMutex&) = delete;
    NamedRobustMutex& operator=(const NamedRobustMutex&) = delete;

    // Takes ownership: 0; kWaitAbandoned when the previous owner died owning it
    // (the caller owns it now; what it guards may be half-changed); kWaitTimeout
    // after `timeoutMs` on `clock`, which the wait polls in short sleeps;
    // kWaitFailed with the last error.
    uint32_t Wait(uint32_t timeoutMs, Clock& clock);
    // False when the calling thread does not own the mutex.
    bool Release();

private:
    explicit NamedRobustMutex(std::unique_ptr<NamedSharedMemory> memory);

    std::unique_ptr<NamedSharedMemory> m_memory;
};

}  // namespace platform
