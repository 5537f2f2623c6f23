#pragma once
// Replacing working armspecs folders of a suite folder by staged ones so that a
// failure, or a kill, at any step leaves the old set or the new one, never a mix.
//
// The swap first records, in the folder "armspecs being replaced", a marker for
// each folder to replace that does not exist yet, then moves each existing one
// into it, then moves the staged ones in; once all are in, the aside folder is
// renamed "armspecs replaced" (the commit) and removed. A failed step rolls back
// at once; a kill leaves the aside folder, and RecoverArmspecsSwap, run before the
// folders are used again, puts the old set back. Paths are native.

#include <filesystem>
#include <functional>

// One rename of the swap or its roll-back; true when done. Tests fail chosen steps.
using ArmspecsRename =
    std::function<bool(const std::filesystem::path& from, const std::filesystem::path& to)>;
bool RenameArmspecsFolder(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves every working folder ("armdata", "armdata.s6x", "calibrat") that `staging`
// holds into `suite` in place of the folder of that name (found without regard to
// case); the folders `staging` lacks stay as they are. False (logged) with the old
// set in place when a step fails.
bool SwapInArmspecsFolders(const std::filesystem::path& suite, const std::filesystem::path& staging,
                           const ArmspecsRename& rename = RenameArmspecsFolder);

// Puts back the old set that an interrupted swap left aside and removes what a
// committed one left; true when nothing is left aside.
bool RecoverArmspecsSwap(const std::filesystem::path& suite,
                         const ArmspecsRename& rename = RenameArmspecsFolder);
