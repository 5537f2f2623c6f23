#include "platform/process/process_info.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

namespace platform {

uint32_t CurrentThreadId()
{
    return static_cast<uint32_t>(syscall(SYS_gettid));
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
