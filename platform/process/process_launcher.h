#pragma once
// Starting another program that runs on its own. The program's path and its
// arguments reach it as they stand: no shell reads them. Nothing waits for the
// program; the launcher reaps it once it ends, so it never lingers as a zombie.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Starts `program` with `arguments` (after the program's own path). 0, or the
// Win32 error of the failed start (2 for a missing program).
uint32_t LaunchProcess(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace platform
