/*
 * Places a robust pthread mutex in named shared memory, so that processes can lock it and learn of
 * an owner that died. Waiting tries the lock and sleeps in turn on the caller's Clock instead of
 * blocking in pthread, which lets that clock govern the timeout.
 */
#include "platform/named/named_robust_mutex.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/win32_error.h"

namespace platform {
namespace {

// How often a wait looks at a mutex that another thread owns.
constexpr uint32_t kPollMs = 5;

bool InitialiseMutex(void* memory)
{
    pthread_mutexattr_t attributes;
    int result = pthread_mutexattr_init(&attributes);
    if (result == 0) {
        result = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        if (result == 0) result = pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        if (result == 0) result = pthread_mutex_init(static_cast<pthread_mutex_t*>(memory), &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    // The pthread calls return their error instead of setting errno, so it is copied there for
    // code that reads errno after a failure.
    errno = result;
    return result == 0;
}

}  // namespace

std::unique_ptr<NamedRobustMutex> NamedRobustMutex::Create(std::string_view name, ObjectAccess access,
                                                           bool* alreadyExisted)
{
    auto memory = NamedSharedMemory::Map(name, "robustmutex", sizeof(pthread_mutex_t), access,
                                         InitialiseMutex, alreadyExisted);
    if (!memory) return nullptr;
    return std::unique_ptr<NamedRobustMutex>(new NamedRobustMutex(std::move(memory)));
}

NamedRobustMutex::NamedRobustMutex(std::unique_ptr<NamedSharedMemory> memory) : m_memory(std::move(memory)) {}

uint32_t NamedRobustMutex::Wait(uint32_t timeoutMs, Clock& clock)
{
    auto* mutex = static_cast<pthread_mutex_t*>(m_memory->Data());
    const uint32_t start = clock.TickCount();
    for (;;) {
        const int result = pthread_mutex_trylock(mutex);
        if (result == 0) return 0;
        // Without the consistent call, the next unlock would leave the mutex unusable for
        // everyone.
        if (result == EOWNERDEAD) {
            // The caller owns it now; marked consistent, it serves the next owners as before.
            pthread_mutex_consistent(mutex);
            return kWaitAbandoned;
        }
        if (result != EBUSY) {
            SetLastErrorFromErrno(result);
            return kWaitFailed;
        }
        const uint32_t elapsed = clock.TickCount() - start;
        if (timeoutMs != kInfinite && elapsed >= timeoutMs) return kWaitTimeout;
        // The last sleep is cut to the time left: a timeout of 12 sleeps 5, 5 and 2 if each sleep
        // takes exactly its time.
        clock.Sleep(timeoutMs == kInfinite ? kPollMs : std::min(kPollMs, timeoutMs - elapsed));
    }
}

// A robust mutex checks its owner, so an unlock from another thread fails with EPERM and leaves
// the lock as it was.
bool NamedRobustMutex::Release()
{
    const int result = pthread_mutex_unlock(static_cast<pthread_mutex_t*>(m_memory->Data()));
    if (result == 0) return true;
    SetLastErrorFromErrno(result);
    return false;
}

}  // namespace platform
