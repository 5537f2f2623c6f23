#include <filesystem>
#include <mutex>
#include <vector>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/translation/trans_engine.h"
#include "legacyarms/tavero.h"
#include "legacyarms/tavero_armspecs_folders.h"
#include "legacyarms/tavero_armspecs_package.h"
#include "legacyarms/tavero_armspecs_swap.h"
#include "platform/folders.h"
#include "platform/io/file_handle.h"
#include "platform/io/file_lookup.h"
#include "platform/io/no_link_copies.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kTextChooseArmspecsFolder = 32000;
constexpr const char* kArmspecsSubPath = "\\armdata\\armspecs";
constexpr const char* kBackupFolder = "backed up armspecs";
// Where a restored set is made before it replaces the working folders.
constexpr const char* kStagingFolder = "armspecs being restored";
// Where a new backup is made, and where the previous one waits while it replaces it.
constexpr const char* kBackupBeingMade = "backed up armspecs (being made)";
constexpr const char* kBackupReplaced = "backed up armspecs (replaced)";

// The open folder question of the process: it outlives a mover that a failed
// connection deletes, so the next attempt takes its answer.
std::mutex g_folderQuestionLock;
ui::ArmspecsFolderAnswer g_folderQuestion;

// Writes the entries into the staging folder's working folders; raises when a
// file cannot be written.
void WriteArmspecsEntries(const std::string& staging, const std::vector<sArmspecsEntry>& entries)
{
    for (const sArmspecsEntry& entry : entries) {
        std::string folder, file;
        SplitArmspecsName(entry.strName, folder, file);
        const std::string path = staging + folder + "\\" + file;
        platform::FileHandle out;
        if (!out.Open(platform::ToNativePath(path), platform::FileAccess::ReadWrite,
                      platform::FileDisposition::CreateAlways) ||
            !out.Write(entry.data.data(), entry.data.size()))
            RaiseError("GetArmspecsFromArm Failed- cannot write file '%hs'.", path);
    }
}

// Removes the staging folder when the restore ends, however it ends.
class cStagingFolder {
public:
    explicit cStagingFolder(fs::path path) : m_path(std::move(path)) { Remove(); }
    ~cStagingFolder() { Remove(); }
    cStagingFolder(const cStagingFolder&) = delete;
    cStagingFolder& operator=(const cStagingFolder&) = delete;

private:
    void Remove() const
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    fs::path m_path;
};

// Makes the staged working folders: each keeps the sub-folders of the local one
// (a restore replaces files only); with `chosen`, only the folders it holds are
// staged, with its files. False (logged) at a link or a failed copy.
bool StageArmspecsFolders(const fs::path& suite, const fs::path& staging, const fs::path* chosen)
{
    std::error_code ec;
    if (!fs::create_directory(staging, ec)) return false;
    for (const char* name : kArmspecsWorkingFolders) {
        fs::path source;
        if (chosen != nullptr) {
            source = platform::FindPathIgnoringCase(*chosen / name);
            if (ArmspecsEntryKind(source) != fs::file_type::directory) continue;  // the local one stays
        }
        const fs::path staged = staging / name;
        bool ok = fs::create_directory(staged, ec);
        const fs::path working = platform::FindPathIgnoringCase(suite / name);
        if (ok && ArmspecsEntryKind(working) == fs::file_type::directory)
            for (const fs::directory_entry& entry : fs::directory_iterator(working, ec))
                if (ok && ArmspecsEntryKind(entry.path()) == fs::file_type::directory)
                    ok = platform::CopyFolderRefusingLinks(entry.path(), staged / entry.path().filename(),
                                                           false, ec);
        if (ok && chosen != nullptr) ok = platform::CopyFolderRefusingLinks(source, staged, true, ec);
        if (!ok || ec) {
            LogTrace("RestoreArmspecs cannot stage %s %x\n", name, static_cast<unsigned>(ec.value()));
            return false;
        }
    }
    return true;
}

}  // namespace

ui::ArmspecsFolderAnswer CTavero::AskArmspecsFolder(ui::IArmspecsDialogs* dialogs)
{
    std::lock_guard lock(g_folderQuestionLock);
    if (!g_folderQuestion.valid() && dialogs != nullptr)
        g_folderQuestion =
            dialogs->AskFolder(GlobalTransEngine().GetString(kTextChooseArmspecsFolder), kArmspecsSubPath);
    return g_folderQuestion;
}

bool CTavero::ArmspecsFolderQuestionOpen()
{
    std::lock_guard lock(g_folderQuestionLock);
    return g_folderQuestion.valid();
}

bool CTavero::RestoreArmspecs()
{
    // While the operator is still asked for a folder, the arm was read already.
    if (!ArmspecsFolderQuestionOpen() && RestoreArmspecsFromArm(CVelcx::kArmspecsArea)) return true;
    const bool restored = RestoreArmspecsFromBackup();
    if (ArmspecsFolderQuestionOpen()) {
        // The main loop goes on; its next connection attempt takes the answer.
        SetRestoreFlag(true);
        RaiseError("%s", kWaitingForArmspecsFolder);
    }
    return restored;
}

bool CTavero::RestoreArmspecsFromArm(int area)
{
    std::lock_guard armLock(m_csArm);
    const fs::path suite = platform::ToNativePath(m_strSuiteFolder);
    // The previous set stays in the backup: a restore that cannot back up changes nothing.
    const bool backedUp = RecoverArmspecsSwap(suite) && BackupArmspecs();
    uint32_t length = 0;
    bool compressed = false;
    if (!m_pArm->GetArmspecsFromArm(area, nullptr, length, {}, compressed) || length == 0) {
        LogTrace("GetArmspecsFromArm Failed - cannot get the length\n");
        return false;
    }
    std::vector<std::byte> package(length);
    std::vector<sArmspecsEntry> entries;
    std::string reason;
    int result = 0;
    if (!m_pArm->GetArmspecsFromArm(area, package.data(), length, {}, compressed)) {
        LogTrace("GetArmspecsFromArm in plomec.dll failed\n");
    } else if (package.resize(length); !ReadArmspecsPackage(package, compressed, entries, reason)) {
        LogTrace("%s\n", reason);
    } else if (result = 1; !backedUp) {
        LogTrace("RestoreArmspecsFromArm: the local armspecs could not be backed up\n");
    } else {
        const fs::path staging = suite / kStagingFolder;
        const cStagingFolder removeStaging(staging);
        if (StageArmspecsFolders(suite, staging, nullptr)) {
            WriteArmspecsEntries(m_strSuiteFolder + kStagingFolder + "\\", entries);
            if (SwapInArmspecsFolders(suite, staging)) return true;
        }
    }
    LogTrace("GetArmspecsFromArm Failed - cannot create directory or %d\n", result);
    return false;
}

bool CTavero::RestoreArmspecsFromBackup()
{
    ui::ArmspecsFolderAnswer answer = AskArmspecsFolder(m_Options.pArmspecsDialogs);
    if (!answer.valid()) {
        LogWarn("The armspecs folder cannot be asked for without a desktop");
        return false;
    }
    if (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    {
        std::lock_guard lock(g_folderQuestionLock);
        g_folderQuestion = {};
    }
    std::optional<std::string> folder;
    try {
        folder = answer.get();
    } catch (const std::future_error&) {
        // The desktop went away without an answer: as cancelled.
    }
    return folder.has_value() && RestoreArmspecsFromFolder(*folder);
}

bool CTavero::RestoreArmspecsFromFolder(const std::string& folder)
{
    const fs::path suite = platform::ToNativePath(m_strSuiteFolder);
    const fs::path chosen = platform::ToNativePath(folder);
    if (ArmspecsEntryKind(platform::FindPathIgnoringCase(chosen / "armdata" / "armspecs")) !=
        fs::file_type::regular) {
        LogWarn("The folder %s holds no armdata\\armspecs: nothing restored", folder);
        return false;
    }
    if (!RecoverArmspecsSwap(suite)) return false;
    // Staged before the backup, which may be the folder chosen.
    const fs::path staging = suite / kStagingFolder;
    const cStagingFolder removeStaging(staging);
    if (!StageArmspecsFolders(suite, staging, &chosen)) return false;
    if (!BackupArmspecs()) {
        LogWarn("The local armspecs could not be backed up: nothing restored");
        return false;
    }
    return SwapInArmspecsFolders(suite, staging);
}

bool CTavero::BackupArmspecs()
{
    const fs::path suite = platform::ToNativePath(m_strSuiteFolder);
    const fs::path backup = suite / kBackupFolder;
    const fs::path fresh = suite / kBackupBeingMade;
    const fs::path previous = suite / kBackupReplaced;
    std::error_code ec;
    // A replacement cut short between its two renames left the previous backup aside.
    if (ArmspecsEntryKind(backup) == fs::file_type::not_found &&
        ArmspecsEntryKind(previous) == fs::file_type::directory)
        RenameArmspecsFolder(previous, backup);
    fs::remove_all(previous, ec);
    fs::remove_all(fresh, ec);
    if (!fs::create_directory(fresh, ec)) {
        LogTrace("BackupArmspecs failed %s %x\n", m_strSuiteFolder + kBackupFolder,
                 static_cast<unsigned>(ec.value()));
        return false;
    }
    for (const char* name : kArmspecsWorkingFolders) {
        const fs::path working = platform::FindPathIgnoringCase(suite / name);
        const bool missing = ArmspecsEntryKind(working) == fs::file_type::not_found;
        // A folder that is missing keeps its previous backup.
        const fs::path source = missing ? backup / name : working;
        const bool copied = missing && ArmspecsEntryKind(source) == fs::file_type::not_found
                                ? fs::create_directory(fresh / name, ec)
                                : platform::CopyFolderRefusingLinks(source, fresh / name, false, ec);
        if (!copied) {
            LogTrace("BackupArmspecs failed %s %x\n", platform::FromNativePath(source),
                     static_cast<unsigned>(ec.value()));
            fs::remove_all(fresh, ec);
            return false;
        }
    }
    // The previous backup goes only once the new one is whole.
    if (ArmspecsEntryKind(backup) != fs::file_type::not_found && !RenameArmspecsFolder(backup, previous)) {
        fs::remove_all(fresh, ec);
        return false;
    }
    if (!RenameArmspecsFolder(fresh, backup)) {
        RenameArmspecsFolder(previous, backup);
        fs::remove_all(fresh, ec);
        return false;
    }
    fs::remove_all(previous, ec);
    return true;
}
