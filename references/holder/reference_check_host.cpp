/*
 * Carries out what a lock change sets off. Signals and error boxes are posted to the signal
 * worker, so the caller does not wait for the arm or the operator, while macros are launched and
 * tool files written on the calling thread. A refused macro and a failed launch end in the same
 * log entry and error box.
 */
#include "references/holder/reference_check_host.h"

#include "foundation/log/log.h"
#include "foundation/translation/trans_engine.h"
#include "platform/desktop/message_box.h"
#include "platform/folders.h"
#include "platform/io/file_replace.h"
#include "platform/process/process_launcher.h"
#include "platform/win32_error.h"
#include "references/components/macro_program.h"

namespace {

constexpr uint32_t kMacroErrorTextId = 30058;
constexpr char kToolFileName[] = "toolvaq.txt";

}  // namespace

// m_Worker is the last member and so is destroyed first: its thread ends while the members that
// its jobs reach through this object still exist.
cReferenceCheckHost::cReferenceCheckHost(platform::Clock& clock, const CKeltSettings& settings,
                                         IReferenceArm& arm, IReferenceDisplay* display,
                                         sReferenceDisplayOptions options, ReferenceProcessLauncher launch)
    : m_clock(clock),
      m_settings(settings),
      m_arm(arm),
      m_pDisplay(display),
      m_Options(options),
      m_launch(launch ? std::move(launch) : ReferenceProcessLauncher(platform::LaunchProcess)),
      m_Worker(clock)
{
}

void cReferenceCheckHost::Signal(uint32_t soundId, uint32_t blinks, uint32_t hapticDuration)
{
    // One job holds all three parts, so two signals do not mix. The pulse waits for the blinks: 8
    // of them sleep 8 x 2 x 50 = 800 ms.
    m_Worker.Post([this, soundId, blinks, hapticDuration] {
        if (soundId != 0) m_arm.SpeakerSound(soundId);
        Blink(blinks);
        if (hapticDuration != 0) m_arm.HapticFeedback(hapticDuration);
    });
}

void cReferenceCheckHost::Blink(uint32_t times)
{
    if (times == 0 || !m_arm.HasHeadLight()) return;
    const bool wasOn = m_arm.IsHeadLightOn();
    for (uint32_t i = 0; i < times; ++i) {
        m_clock.Sleep(kBlinkHalfPeriodMs);
        m_arm.SwitchHeadLight(true);
        m_clock.Sleep(kBlinkHalfPeriodMs);
        m_arm.SwitchHeadLight(false);
    }
    // The loop leaves the light off, so a light that was on has to be switched on again.
    m_arm.SwitchHeadLight(wasOn);
}

void cReferenceCheckHost::RunMacro(const std::string& commandLine)
{
    if (m_settings.Copy(&CKeltSettings::m_References).bDisableMacros) return;
    // The limit counts UTF-16 units, not bytes; a cut that changes the text means that it was too
    // long.
    if (platform::CutToUtf16Units(commandLine, kMaxMacroChars) != commandLine) {
        LogError("Reference macro longer than %zu characters not started: '%s'", kMaxMacroChars, commandLine);
        return;
    }
    // A macro that names no trusted program of the macros folder is refused as access denied.
    sMacroProgram macro;
    uint32_t error = platform::kErrorAccessDenied;
    if (ResolveMacroToRun(commandLine, macro) == 0) {
        LogInfo("Reference macro started: '%s'", commandLine);
        error = m_launch(macro.program.string(), macro.arguments);
    }
    if (error == 0) return;
    LogError("CreateProcess('%s') -> %ld", commandLine, static_cast<long>(error));
    if (m_pDisplay == nullptr) return;
    const std::string text = GlobalTransEngine().GetString(kMacroErrorTextId);
    // The text is captured by value because the job outlives this call. Signals queued behind the
    // box wait until it returns.
    m_Worker.Post([this, text] {
        m_pDisplay->ShowMessageBox(text, "KeltService", platform::MB_ICONERROR | platform::MB_SETFOREGROUND);
    });
}

void cReferenceCheckHost::WriteToolFiles(const std::string& toolName)
{
    const std::filesystem::path folders[] = {
        platform::KeltRoot(), platform::ToNativePath(m_settings.Copy(&CKeltSettings::m_Directories).sTemp)};
    for (const std::filesystem::path& folder : folders)
        if (!platform::ReplaceFileContent(folder / kToolFileName, toolName))
            LogDebug("Tool file not written in '%s'", folder.string());
}
