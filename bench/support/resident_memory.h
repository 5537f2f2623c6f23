#pragma once
// The resident memory of a process, as the system reports it.

#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace benchsupport {

// The resident memory of process `pid` in kB; -1 when it is not known.
inline long ResidentKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

}  // namespace benchsupport
