#pragma once
// Starting another program that runs on its own. The program's path and its
// arguments reach it as they stand: no shell reads them. Nothing waits for the
// program; the launcher reaps it once it ends, so it never lingers as a zombie.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Starts `program` with `arguments` (after the program's own path). 0, or the
// Win32 error of the failed start (2 for a missing program).
uint32_t LaunchProcess(const std::string& program, const std::vector<std::string>& arguments);

// Where a program named from outside may be started only from one folder. The
// name (absolute, or relative to the folder) is made canonical, every symbolic
// link followed; it must then be a regular file inside the folder. The folder
// itself must not be a symbolic link, so a link anywhere that leads outside is
// refused. True with `resolved` the canonical path to start; false with the
// Win32 error in the thread's last error: 2 (3) when the file (the folder) is
// missing, 5 when it lies outside or is not a regular file.
bool ResolveProgramInFolder(const std::filesystem::path& folder, const std::filesystem::path& program,
                            std::filesystem::path& resolved);

}  // namespace platform
