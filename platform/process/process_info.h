#pragma once
// Facts about the running process and machine that the system logs and names.

#include <cstdint>
#include <string>

namespace platform {

// The calling thread's kernel id, read from the kernel once per thread; the child
// of a fork reads its own.
uint32_t CurrentThreadId();
uint32_t CurrentProcessId();
std::string ComputerName();  // host name; empty when it cannot be read

struct OsVersion {
    uint32_t major = 0, minor = 0, build = 0, servicePackMajor = 0, servicePackMinor = 0;
};
OsVersion GetOsVersion();  // from the kernel release ("6.1.0" -> 6, 1, 0)
// Processor architecture number as Windows gives it (0 x86, 5 ARM, 9 x64, 12 ARM64).
uint32_t ProcessorArchitecture();

// Names the calling thread for debuggers and tools (the first 15 bytes on Linux).
void SetCurrentThreadName(const std::string& name);

}  // namespace platform
