#include "movers/control_panel.h"

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/log/log.h"
#include "platform/folders.h"
#include "platform/format.h"
#include "platform/named/named_objects.h"
#include "platform/win32_error.h"
#include "ui/ui_services.h"

extern char** environ;

namespace {

constexpr const char* kControlPanelMutex = "Global\\KeltControlPanelMutex";
constexpr const char* kControlPanelTitle = "Kelt Control Panel";

}  // namespace

bool OpenControlPanel(uint32_t section, IDesktopWindows* windows, IMessageBox* messageBox,
                      const std::filesystem::path& folder)
{
    bool existed = false;
    {
        const auto mutex = platform::NamedMutex::Create(kControlPanelMutex, false,
                                                        platform::ObjectAccess::KeltGroup, &existed);
    }
    if (existed) {
        const uint32_t hwnd = windows != nullptr ? windows->RestoreAndFlash(kControlPanelTitle) : 0;
        LogWarn("KeltControlPanel has already been started, hwnd=%ld", static_cast<long>(hwnd));
        return true;
    }
    const std::filesystem::path programFolder = folder.empty() ? platform::ProgramFolder() : folder;
    LogInfo("Module path='%s'", programFolder.string());
    if (programFolder.empty()) return false;

    const std::string program = (programFolder / kControlPanelProgram).string();
    const std::string sectionArgument = platform::Format("-section=%lu", static_cast<unsigned long>(section));
    const std::string commandLine = platform::Format("\"%s\" %s", program, sectionArgument);
    LogInfo("Execute process('%s', '%s') ...", program, commandLine);

    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(sectionArgument.c_str()),
                            nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error == 0) {
        // Nothing waits for the control panel; a detached reaper keeps it from
        // lingering as a zombie after it ends.
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
        return true;
    }

    const uint32_t code = platform::Win32ErrorFromErrno(error);
    const std::string text = platform::Format("CreateProcess('%s') -> %ld (%s)", commandLine,
                                              static_cast<long>(code), platform::SystemErrorText(code));
    LogError("%s", text);
    if (messageBox != nullptr) {
        messageBox->Show(text, kControlPanelTitle, kMessageBoxIconError | kMessageBoxSetForeground);
    }
    return false;
}
