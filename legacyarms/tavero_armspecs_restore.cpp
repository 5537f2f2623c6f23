#include <filesystem>
#include <mutex>
#include <vector>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/translation/trans_engine.h"
#include "legacyarms/tavero.h"
#include "legacyarms/tavero_armspecs_folders.h"
#include "legacyarms/tavero_armspecs_package.h"
#include "platform/folders.h"
#include "platform/io/file_handle.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kTextChooseArmspecsFolder = 32000;
constexpr const char* kArmspecsSubPath = "\\armdata\\armspecs";
constexpr const char* kBackupFolder = "backed up armspecs";
// Where a package is unpacked before it replaces the working folders.
constexpr const char* kStagingFolder = "armspecs being restored";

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
    BackupArmspecs();
    uint32_t length = 0;
    if (!m_pArm->GetArmspecsFromArm(area, nullptr, length, {}, true) || length == 0) {
        LogTrace("GetArmspecsFromArm Failed - cannot get the length\n");
        return false;
    }
    std::vector<std::byte> package(length);
    std::vector<sArmspecsEntry> entries;
    std::string reason;
    if (!m_pArm->GetArmspecsFromArm(area, package.data(), length, {}, true)) {
        LogTrace("GetArmspecsFromArm in plomec.dll failed\n");
    } else if (package.resize(length); !ReadArmspecsPackage(package, true, entries, reason)) {
        LogTrace("%s\n", reason);
    } else {
        const std::string staging = m_strSuiteFolder + kStagingFolder + "\\";
        std::error_code ec;
        fs::remove_all(platform::ToNativePath(staging), ec);
        bool ok = CreateArmspecsDirectories(staging);
        if (ok) {
            try {
                WriteArmspecsEntries(staging, entries);
            } catch (const cRaisedError&) {
                fs::remove_all(platform::ToNativePath(staging), ec);
                throw;
            }
            // The sound package replaces the working folders one by one.
            for (const char* name : kArmspecsWorkingFolders) {
                const fs::path working =
                    platform::ToNativePath(m_strSuiteFolder + ArmspecsEntryName(m_strSuiteFolder, name));
                fs::remove_all(working, ec);
                fs::rename(platform::ToNativePath(staging + name), working, ec);
                if (ec) {
                    LogTrace("RestoreArmspecsFromArm cannot replace %s %x\n", m_strSuiteFolder + name,
                             static_cast<unsigned>(ec.value()));
                    ok = false;
                    break;
                }
            }
        }
        fs::remove_all(platform::ToNativePath(staging), ec);
        if (ok) return true;
    }
    LogTrace("GetArmspecsFromArm Failed - cannot create directory or %d\n", 0);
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
    if (!CreateArmspecsDirectories(m_strSuiteFolder)) return false;
    for (const char* name : kArmspecsWorkingFolders)
        if (!CopyDirectoryFiles(folder + "\\" + ArmspecsEntryName(folder, name),
                                m_strSuiteFolder + ArmspecsEntryName(m_strSuiteFolder, name), false))
            return false;
    return true;
}

bool CTavero::BackupArmspecs()
{
    const std::string backup = m_strSuiteFolder + kBackupFolder;
    std::error_code ec;
    fs::create_directory(platform::ToNativePath(backup), ec);
    if (ec) {
        LogTrace("BackupArmspecs failed %s %x\n", backup, static_cast<unsigned>(ec.value()));
        return false;
    }
    if (!CreateArmspecsDirectories(backup + "\\")) return false;
    for (const char* name : kArmspecsWorkingFolders)
        if (!CopyDirectoryFiles(m_strSuiteFolder + ArmspecsEntryName(m_strSuiteFolder, name),
                                backup + "\\" + name, false))
            return false;
    return true;
}
