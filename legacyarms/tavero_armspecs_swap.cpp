/*
 * Replaces working armspecs folders by renaming and can undo a replacement that stopped half way.
 * How far a swap got is kept on disk, not in memory: as long as the aside folder stands the old
 * set counts, and after its rename the new one does. SwapInArmspecsFolders therefore runs
 * RecoverArmspecsSwap before it begins, and again when one of its later steps fails.
 */
#include "legacyarms/tavero_armspecs_swap.h"

#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/log/log.h"
#include "legacyarms/tavero_armspecs_folders.h"
#include "platform/folders.h"
#include "platform/io/file_lookup.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kAsideFolder = "armspecs being replaced";
constexpr const char* kReplacedFolder = "armspecs replaced";
// Marks, in the aside folder, a folder that did not exist before the swap.
constexpr const char* kAbsentSuffix = ".absent";

bool IsRealFolder(const fs::path& path)
{
    return ArmspecsEntryKind(path) == fs::file_type::directory;
}

bool Exists(const fs::path& path)
{
    return ArmspecsEntryKind(path) != fs::file_type::not_found;
}

// Removes `path` with all it holds (a link itself); true when it is gone.
bool RemoveAll(const fs::path& path)
{
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) LogTrace("Armspecs folder %s cannot be removed %x\n", platform::FromNativePath(path), ec.value());
    return !ec;
}

}  // namespace

bool RenameArmspecsFolder(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::rename(from, to, ec);
    return !ec;
}

bool RecoverArmspecsSwap(const fs::path& suite, const ArmspecsRename& rename)
{
    // A folder of this name belongs to a swap that was committed, so its content is dropped, not
    // put back. It also has to be gone before the next commit, which renames the aside folder to
    // this name.
    if (Exists(suite / kReplacedFolder) && !RemoveAll(suite / kReplacedFolder)) return false;
    const fs::path aside = suite / kAsideFolder;
    if (!Exists(aside)) return true;
    LogWarn("An interrupted armspecs replacement is undone: the previous armspecs are put back");
    std::error_code ec;
    // The paths are collected first because the loop below renames entries out of the folder being
    // listed.
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(aside, ec))
        entries.push_back(entry.path());
    if (ec) return false;
    for (const fs::path& entry : entries) {
        std::string name = entry.filename().string();
        // "armdata.s6x.absent" stands for "armdata.s6x": there is no old folder to put back, only
        // a new one to remove.
        const bool absent = name.ends_with(kAbsentSuffix);
        if (absent) name.resize(name.size() - std::string(kAbsentSuffix).size());
        // What stands in the working place now came with the new set.
        const fs::path working = platform::FindPathIgnoringCase(suite / name);
        // Only names recorded in the aside folder get here. A working folder that was not yet
        // moved aside has no entry there, so it is left alone.
        if (Exists(working) && !RemoveAll(working)) return false;
        if (!absent && !rename(entry, suite / name)) {
            LogTrace("Armspecs folder %s cannot be put back\n", platform::FromNativePath(entry));
            return false;
        }
    }
    // The aside folder goes last: if an earlier step fails it stays, and the next recovery can
    // carry on from it.
    return RemoveAll(aside);
}

bool SwapInArmspecsFolders(const fs::path& suite, const fs::path& staging, const ArmspecsRename& rename)
{
    if (!RecoverArmspecsSwap(suite, rename)) return false;
    const fs::path aside = suite / kAsideFolder;
    std::error_code ec;
    // create_directory also gives false when the folder already exists, so a swap does not start
    // on top of older remains.
    if (!fs::create_directory(aside, ec)) {
        LogTrace("Armspecs folder %s cannot be made %x\n", platform::FromNativePath(aside), ec.value());
        return false;
    }
    struct sSwapped {
        fs::path staged, working;
        bool existed;
    };
    std::vector<sSwapped> swaps;
    for (const char* name : kArmspecsWorkingFolders) {
        if (!IsRealFolder(staging / name)) continue;
        const fs::path found = platform::FindPathIgnoringCase(suite / name);
        const bool existed = Exists(found);
        // An existing folder keeps the spelling found on disk, so a roll-back returns it under its
        // own name; a new one gets the name from the list.
        swaps.push_back({staging / name, existed ? found : suite / name, existed});
        // The marker must stand before the staged folder is moved in. Without it a recovery could
        // not tell that the new folder has no predecessor and must be removed.
        if (!existed && !std::ofstream(aside / (std::string(name) + kAbsentSuffix))) {
            RecoverArmspecsSwap(suite, rename);
            return false;
        }
    }
    const auto failed = [&](const fs::path& path) {
        LogTrace("RestoreArmspecs cannot replace %s\n", platform::FromNativePath(path));
        RecoverArmspecsSwap(suite, rename);
        return false;
    };
    // All old folders are out before the first staged one goes in, so each target name is free
    // when the second loop reaches it.
    for (const sSwapped& swap : swaps)
        if (swap.existed && !rename(swap.working, aside / swap.working.filename()))
            return failed(swap.working);
    for (const sSwapped& swap : swaps)
        if (!rename(swap.staged, swap.working)) return failed(swap.working);
    // The commit: from here on the new set stays.
    if (!rename(aside, suite / kReplacedFolder)) return failed(aside);
    // The result is not needed: remains of this folder are removed at the start of the next
    // recovery.
    RemoveAll(suite / kReplacedFolder);
    return true;
}
