#pragma once
// The data shipped with the programs (translations, sounds, firmware, the key
// file's defaults) and the copying of it into the root, where the system looks
// for it. Copies never replace a file that is already there: what a user changed
// stays.

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// $KELT_DATA_DIR when set; else the shipped data of an installed program
// (<prefix>/share/kelt beside <prefix>/bin); else, for a program run from its
// build folder, the source tree's data folder. Read at every call.
std::filesystem::path ShippedDataFolder();

// Copies `from` to `to` with `mode` unless `to` exists: the copy is written to a
// temporary file and linked into place, so `to` appears whole or not at all and
// a file made meanwhile by another process is kept. True when `to` exists
// afterwards; otherwise `error` says why (paths and the system's reason).
bool CopyFileIfMissing(const std::filesystem::path& from, const std::filesystem::path& to, unsigned mode,
                       std::string& error);

struct CopiedFiles {
    std::vector<std::filesystem::path> copied;  // the files `to` gained
    std::vector<std::string> errors;            // one line per file or folder that failed
};

// Copies every file under the folder `from` (sub-folders included) that the
// folder `to` lacks, with mode 0644, creating folders as needed. A `from` that
// does not exist has nothing to copy.
CopiedFiles CopyMissingFiles(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace platform
