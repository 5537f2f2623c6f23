#pragma once
// The copies of the camera's correction tables kept on the PC. They live in a
// folder that only the service's user and the `kelt` group may write; each file
// has a checksum file beside it ("<file>.sha256", the SHA-256 of the file in hex),
// so that a table changed behind the service's back is never uploaded to the
// camera.

#include <filesystem>
#include <string>

namespace qzx {

// Makes the folder when it is missing; empty when it can hold the tables, else why
// not.
std::string TableFolderProblem(const std::filesystem::path& folder);
// Whether the file and its checksum file exist and agree.
bool HasValidChecksum(const std::filesystem::path& file);
// Writes the checksum file of the file; false when it cannot.
bool WriteChecksum(const std::filesystem::path& file);
std::filesystem::path ChecksumFile(const std::filesystem::path& file);

}  // namespace qzx
