/*
 * Makes sure the control panel runs: a named mutex shows whether it is already up, and only if not
 * is the program located, checked and launched. A running panel is brought forward and keeps its
 * current section, because `section` is passed only to a new process. Failures after the folder
 * lookup end in one shared message.
 */
#include "movers/control_panel.h"

#include <string>

#include "foundation/log/log.h"
#include "foundation/operator/ui_services.h"
#include "platform/desktop/message_box.h"
#include "platform/folders.h"
#include "platform/format.h"
#include "platform/named/named_objects.h"
#include "platform/process/process_launcher.h"
#include "platform/process/trusted_path.h"
#include "platform/win32_error.h"

namespace {

constexpr const char* kControlPanelTitle = "Kelt Control Panel";

}  // namespace

bool OpenControlPanel(uint32_t section, ui::IDesktopWindows* windows, ui::IMessageBox* messageBox,
                      const std::filesystem::path& folder)
{
    bool existed = false;
    {
        // Creating the mutex serves only to learn whether it existed. The block drops it again
        // before the launch, so that this call does not itself keep the name in existence.
        const auto mutex = platform::NamedMutex::Create(kControlPanelMutex, false,
                                                        platform::ObjectAccess::KeltGroup, &existed);
    }
    if (existed) {
        // Without a window service hwnd is 0, and the result is still true because the panel runs.
        const uint32_t hwnd = windows != nullptr ? windows->RestoreAndFlash(kControlPanelTitle) : 0;
        LogWarn("KeltControlPanel has already been started, hwnd=%ld", static_cast<long>(hwnd));
        return true;
    }
    const std::filesystem::path programFolder = folder.empty() ? platform::ProgramFolder() : folder;
    LogInfo("Module path='%s'", programFolder.string());
    if (programFolder.empty()) return false;

    const std::string program = (programFolder / kControlPanelProgram).string();
    const std::string sectionArgument = platform::Format("-section=%lu", static_cast<unsigned long>(section));
    // This joined form is only for the log and the error text; the launch gets program and
    // argument separately. Section 3 gives "-section=3".
    const std::string commandLine = platform::Format("\"%s\" %s", program, sectionArgument);
    LogInfo("Execute process('%s', '%s') ...", program, commandLine);

    // The control panel runs with the server's rights: only a trusted one starts. A
    // missing one is left to the start, which says so with its own code.
    uint32_t code = platform::kErrorAccessDenied;
    // If the path check finds a problem, nothing is launched and `code` keeps access denied, so
    // the refusal is reported like a failed start.
    if (const std::string problem = platform::TrustedPathProblemUnlessMissing(program); problem.empty())
        code = platform::LaunchProcess(program, {sectionArgument});
    else
        LogError("Program '%s' is not trusted: %s", program, problem);
    if (code == 0) return true;

    const std::string text = platform::Format("CreateProcess('%s') -> %ld (%s)", commandLine,
                                              static_cast<long>(code), platform::SystemErrorText(code));
    LogError("%s", text);
    if (messageBox != nullptr) {
        messageBox->Show(text, kControlPanelTitle, platform::MB_ICONERROR | platform::MB_SETFOREGROUND);
    }
    return false;
}
