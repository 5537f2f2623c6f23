#include "platform/process/process_info.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

namespace platform {
namespace {

// The calling thread's kernel id, read once per thread; 0 until then.
thread_local uint32_t t_threadId = 0;

// The child of a fork runs the forking thread under a new id: it reads it afresh.
void ForgetThreadIdInChild()
{
    t_threadId = 0;
}

}  // namespace

uint32_t CurrentThreadId()
{
    if (t_threadId != 0) return t_threadId;
    // The id is kept only once forks are known to forget it.
    static const bool forgottenInChild = pthread_atfork(nullptr, nullptr, &ForgetThreadIdInChild) == 0;
    const auto id = static_cast<uint32_t>(syscall(SYS_gettid));
    if (forgottenInChild) t_threadId = id;
    return id;
}

uint32_t CurrentProcessId()
{
    return static_cast<uint32_t>(getpid());
}

std::string ComputerName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return std::string();
    return name;
}

OsVersion GetOsVersion()
{
    OsVersion version;
    utsname info{};
    if (uname(&info) != 0) return version;
    unsigned major = 0, minor = 0, build = 0;
    if (std::sscanf(info.release, "%u.%u.%u", &major, &minor, &build) >= 1) {
        version.major = major;
        version.minor = minor;
        version.build = build;
    }
    return version;
}

uint32_t ProcessorArchitecture()
{
#if defined(__x86_64__)
    return 9;
#elif defined(__aarch64__)
    return 12;
#elif defined(__arm__)
    return 5;
#else
    return 0;
#endif
}

void SetCurrentThreadName(const std::string& name)
{
    // The kernel keeps 15 bytes of a thread name.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace platform
