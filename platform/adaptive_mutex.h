#pragma once
// A mutex whose waiter spins a little before it sleeps. For a lock that two busy
// threads take for a few instructions at a time (a client's message queue: the
// main loop for every message, the client's delivery thread for every batch), a
// waiter put to sleep in the kernel and woken again costs both threads far more
// than the wait itself. Usable with std::lock_guard and std::unique_lock.

#include <pthread.h>

namespace platform {

class AdaptiveMutex {
public:
    AdaptiveMutex();
    ~AdaptiveMutex();
    AdaptiveMutex(const AdaptiveMutex&) = delete;
    AdaptiveMutex& operator=(const AdaptiveMutex&) = delete;

    void lock();
    bool try_lock();
    void unlock();

private:
    pthread_mutex_t m_mutex;
};

}  // namespace platform
