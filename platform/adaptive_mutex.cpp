/*
 * Wraps a pthread mutex of the adaptive kind so that the standard lock guards can use it, turning
 * errors from creation and locking into std::system_error.
 */
#include "platform/adaptive_mutex.h"

#include <system_error>

namespace platform {

AdaptiveMutex::AdaptiveMutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
    const int error = pthread_mutex_init(&m_mutex, &attributes);
    // The attributes are needed only during initialisation, so destroying them before the error
    // check releases them on the throwing path too.
    pthread_mutexattr_destroy(&attributes);
    if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_mutex_init");
}

AdaptiveMutex::~AdaptiveMutex()
{
    pthread_mutex_destroy(&m_mutex);
}

void AdaptiveMutex::lock()
{
    if (const int error = pthread_mutex_lock(&m_mutex); error != 0)
        throw std::system_error(error, std::generic_category(), "pthread_mutex_lock");
}

bool AdaptiveMutex::try_lock()
{
    return pthread_mutex_trylock(&m_mutex) == 0;
}

void AdaptiveMutex::unlock()
{
    pthread_mutex_unlock(&m_mutex);
}

}  // namespace platform
