/*
 * Starts the companion programs and, for the data collector, first settles what happens to one
 * that is already running. ExecuteScript settles the method, lets ChooseScript build the arguments
 * and hands them to ExecuteDataCollector, which holds one lock from the check for a running
 * collector to the note of the new start. Launch does the trust check, the start and the message
 * to the operator; ActivateToolBox makes its own start and reports by its result alone. Whether a
 * program runs is read from named kernel objects, not from a list of processes.
 */
#include "ui/launcher/companion_launcher.h"

#include "foundation/log/log.h"
#include "foundation/translation/trans_engine.h"
#include "platform/clock.h"
#include "platform/desktop/message_box.h"
#include "platform/named/named_objects.h"
#include "platform/process/process_launcher.h"
#include "platform/process/trusted_path.h"
#include "platform/win32_error.h"
#include "ui/launcher/script_choice.h"

namespace ui {
namespace {

constexpr const char* kDataCollectorMutex = "Global\\KeltDataCollectorMutex";
constexpr const char* kScriptRunningEvent = "Global\\KeltDataCollectorScriptRunningEvent";
constexpr const char* kToolBoxEvent = "Global\\KeltToolBoxActivateEvent";
constexpr const char* kCaption = "KeltService";
constexpr uint32_t kTextAlreadyRunning = 30007;
constexpr uint32_t kTextStartFailed = 30008;
constexpr uint32_t kTextTesterFailed = 30058;
// Together with the wait below, a running collector gets about five seconds to close.
constexpr int kCloseRounds = 5;
constexpr uint32_t kCloseWaitMs = 1000;
// How long after its start a data collector that has not registered its mutex yet
// counts as running.
constexpr uint32_t kRegistrationMs = 5000;

// An event that cannot be opened counts as no script running.
bool ScriptRunning()
{
    const auto event = platform::NamedEvent::Open(kScriptRunningEvent);
    return event && event->IsSet();
}

// Companion programs run with the server's rights: the program and every folder
// above it must be trusted. A refusal is logged with the reason; a missing program
// is left to the start, which reports it.
bool IsTrustedProgram(const std::filesystem::path& program)
{
    const std::string problem = platform::TrustedPathProblemUnlessMissing(program);
    if (problem.empty()) return true;
    LogError("Program '%s' is not trusted: %s", program.string().c_str(), problem.c_str());
    // Set after the log call, so that logging cannot overwrite it; ActivateToolBox reads this code
    // for its own log line.
    platform::SetLastError(platform::kErrorAccessDenied);
    return false;
}

}  // namespace

// The clock is kept by reference and must outlive the launcher. Without a message box, failed
// starts are only logged and returned.
cCompanionLauncher::cCompanionLauncher(sCompanionFolders folders, platform::Clock& clock,
                                       IMessageBox* messageBox, IDataCollectorWindow* window,
                                       MethodChooser chooseMethod)
    : m_Folders(std::move(folders)),
      m_Clock(clock),
      m_pMessageBox(messageBox),
      m_pWindow(window != nullptr ? window : &m_MainWindow),
      m_ChooseMethod(std::move(chooseMethod))
{
}

bool cCompanionLauncher::IsDataCollectorRunning() const
{
    // The mutex exists exactly while some process holds it open: the data
    // collector holds it for its whole run.
    bool existed = false;
    // Create opens the mutex when the name is already there and makes it otherwise; `existed`
    // tells the two apart. If neither works, the collector counts as not running.
    const auto mutex =
        platform::NamedMutex::Create(kDataCollectorMutex, false, platform::ObjectAccess::KeltGroup, &existed);
    return mutex && existed;
}

// A collector started at tick 10000 counts as running up to tick 14999 even without its mutex;
// from 15000 on only the mutex decides. With no start noted, the mutex alone decides from the
// outset.
bool cCompanionLauncher::IsDataCollectorRunningOrStarting()
{
    return IsDataCollectorRunning() ||
           (m_DataCollectorStartTick && m_Clock.TickCount() - *m_DataCollectorStartTick < kRegistrationMs);
}

std::optional<uint32_t> cCompanionLauncher::DataCollectorProcess()
{
    const auto process = platform::NamedMutex::OwnerProcess(kDataCollectorMutex);
    if (!process) LogWarn("The process of the running Data Collector is not known");
    return process;
}

void cCompanionLauncher::BringDataCollectorToFront()
{
    if (const auto process = DataCollectorProcess()) m_pWindow->BringToFront(*process);
}

// Returns 0 once the process is started, else the error code. A program that fails the trust check
// is never started and gives access denied; both kinds of failure share the log line and the
// message with `failureTextId`.
uint32_t cCompanionLauncher::Launch(const std::filesystem::path& folder, const char* program,
                                    const std::vector<std::string>& arguments, uint32_t failureTextId)
{
    const std::filesystem::path path = folder / program;
    uint32_t error = 0;
    if (!IsTrustedProgram(path)) {
        error = platform::kErrorAccessDenied;
    } else {
        LogTrace("Execute process('%s', '%s') ...", path.string().c_str(),
                 arguments.empty() ? "NULL" : arguments.front().c_str());
        error = platform::LaunchProcess(path.string(), arguments);
        if (error == 0) return 0;
    }
    LogError("CreateProcess('%s') -> %ld", path.string().c_str(), static_cast<long>(error));
    if (m_pMessageBox != nullptr)
        m_pMessageBox->Notify(GlobalTransEngine().GetString(failureTextId), kCaption,
                              platform::MB_ICONERROR | platform::MB_SETFOREGROUND);
    return error;
}

ResultCode cCompanionLauncher::ExecuteDataCollector(const std::vector<std::string>* arguments,
                                                    bool stopRunning)
{
    // Held through the waits for closing too, so a second caller may block for some seconds. The
    // mutex is not recursive: nothing called from here may enter ExecuteDataCollector again.
    std::lock_guard lock(m_DataCollectorLock);
    if (IsDataCollectorRunningOrStarting()) {
        bool closed = false;
        if (stopRunning) {
            LogWarn("KeltDataCollector has already been started -> Stop it");
            // Tested before any request to close, so a script that is playing is not cut short.
            if (ScriptRunning()) {
                LogError("Script already running!");
                BringDataCollectorToFront();
                return ORX_ERROR_ALREADY_EXISTS;
            }
            // Each round asks again, because the process or its window may not have been found the
            // time before. The wait follows even when there was nobody to ask, which also lets the
            // registration time of a collector just started run out.
            for (int round = 0; round < kCloseRounds && !closed; ++round) {
                const auto process = DataCollectorProcess();
                if (process) m_pWindow->AskToClose(*process);
                m_Clock.Sleep(kCloseWaitMs);
                closed = !IsDataCollectorRunningOrStarting();
            }
            if (!closed) LogError("Data Collector is still running");
        }
        // Also reached when `stopRunning` is not set, since `closed` is then still false.
        if (!closed) {
            LogWarn("%s", GlobalTransEngine().GetString(kTextAlreadyRunning).c_str());
            BringDataCollectorToFront();
            return ORX_ERROR_ALREADY_EXISTS;
        }
    }
    // An empty folder would make the program's path relative, so nothing is started.
    if (m_Folders.service.empty()) return ORX_ERROR_INTERNAL;
    static const std::vector<std::string> kNoArguments;
    const ResultCode result = Launch(m_Folders.service, "KeltDataCollector.exe",
                                     arguments != nullptr ? *arguments : kNoArguments, kTextStartFailed);
    // Only a successful start is noted. It covers the gap until the new collector holds its mutex,
    // in which the next call would otherwise start a second one.
    if (result == 0) m_DataCollectorStartTick = m_Clock.TickCount();
    return result;
}

ResultCode cCompanionLauncher::ExecuteScript(const sScriptRequest& request, int32_t probeType,
                                             int32_t probeSubType, bool childMode, int32_t specsValue1,
                                             int32_t specsValue2, uint32_t probeModeFlags, int32_t armModel)
{
    int32_t method = request.nMethod;
    ResultCode result = 0;
    // The operator is asked only for a probe calibration that names no method; probe types 1 and
    // 24 go on with method 0. A missing chooser acts like a cancelled choice: the result is
    // ORX_ERROR_ABORTED and nothing is started.
    if (request.nKind == kScriptKindProbeCalibration && method == 0 && probeType != 1 && probeType != 24) {
        const auto chosen =
            m_ChooseMethod ? m_ChooseMethod(probeType, specsValue1, specsValue2, armModel) : std::nullopt;
        if (!chosen)
            result = ORX_ERROR_ABORTED;
        else
            method = *chosen;
    }
    if (result == 0) {
        const sScriptChoice choice =
            ChooseScript(request, method, probeType, probeSubType, childMode, probeModeFlags);
        if (choice.result != 0) {
            LogError("%s(%d) - %s", "ExecuteScript", __LINE__, choice.error.c_str());
            result = choice.result;
        } else {
            // With true, an idle collector is asked to make room for the script. One that plays a
            // script or does not close in time stays, and ORX_ERROR_ALREADY_EXISTS comes back.
            result = ExecuteDataCollector(&choice.arguments, true);
            if (result != 0)
                LogError("%s(%d) - ExecuteDataCollector -> %ld", "ExecuteScript", __LINE__,
                         static_cast<long>(result));
        }
    }
    LogTrace("%s OK", "ExecuteScript");
    return result;
}

// Does not look for a running instance, so each call starts another process; the result is
// Launch's error code, 0 on success.
uint32_t cCompanionLauncher::StartTarnlet()
{
    return Launch(m_Folders.programs, "Tarnlet.exe", {}, kTextStartFailed);
}

uint32_t cCompanionLauncher::StartLowLevelTester()
{
    return Launch(m_Folders.programs, "Q8LowLevelTester.exe", {}, kTextTesterFailed);
}

eToolBoxStart cCompanionLauncher::ActivateToolBox()
{
    bool existed = false;
    // As with the collector's mutex, `existed` tells whether another process already has the event
    // open. It is a manual-reset event: once set, it stays set until it is reset.
    const auto event = platform::NamedEvent::Create(kToolBoxEvent, platform::ResetMode::Manual, false,
                                                    platform::ObjectAccess::KeltGroup, &existed);
    if (event && existed) {
        if (event->Set()) return eToolBoxStart::Activated;
        const uint32_t error = platform::GetLastError();
        LogError("SetEvent -> 0x%lx (%s)", static_cast<unsigned long>(error),
                 platform::SystemErrorText(error).c_str());
        return eToolBoxStart::ActivationFailed;
    }
    LogError("Event '%s' doesn't exist! Is KeltToolBox running?", kToolBoxEvent);
    const std::filesystem::path path = m_Folders.programs / "KeltToolBox.exe";
    // The order matters: the trust check must pass before the process is launched.
    if (!IsTrustedProgram(path) || platform::LaunchProcess(path.string(), {"DISPLAYFORM"}) != 0) {
        LogError("CreateProcess('%s') -> %ld", path.string().c_str(),
                 static_cast<long>(platform::GetLastError()));
        return eToolBoxStart::StartFailed;
    }
    return eToolBoxStart::Started;
}

}  // namespace ui
