#pragma once
// Starts the companion programs on the operator's behalf: the data collector
// (alone, or playing the script of a request), the quick-measure program, the
// low-level tester and the tool box. Each is started by its absolute path with an
// argument vector, no shell, and only from a folder that only an administrator
// may write. The data collector is single: a running one registers itself with
// the named mutex "Global\KeltDataCollectorMutex" and, while it plays a script,
// sets the event "Global\KeltDataCollectorScriptRunningEvent". A running one is
// brought to the front or asked to close through the process that holds that
// mutex, never through a window picked by its title alone. Checking for a
// running one and starting a new one happen under one lock, and one just started
// counts as running until it has had time to register, so the menu and a client's
// request never both start it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/operator/ui_services.h"
#include "foundation/result_codes.h"
#include "ui/launcher/data_collector_window.h"

namespace platform {
class Clock;
}

namespace ui {

struct sCompanionFolders {
    std::filesystem::path service;   // the data collector's folder: the server program's own
    std::filesystem::path programs;  // the Directories area's program folder
};

// The operator's choice of a calibration method for a probe type, given the two
// specs values and the arm model; none when the choice was cancelled.
using MethodChooser = std::function<std::optional<int32_t>(int32_t probeType, int32_t specsValue1,
                                                           int32_t specsValue2, int32_t armModel)>;

enum class eToolBoxStart { Activated, Started, ActivationFailed, StartFailed };

class cCompanionLauncher : public IScriptRunner {
public:
    // `window` stands in for the data collector's own main window (tests).
    cCompanionLauncher(sCompanionFolders folders, platform::Clock& clock, IMessageBox* messageBox = nullptr,
                       IDataCollectorWindow* window = nullptr, MethodChooser chooseMethod = {});

    // Starts the data collector with `arguments` (none: alone). A running one is
    // asked to close first when `stopRunning` is set and it plays no script;
    // otherwise it stays and comes to the front (0x25145E1C).
    ResultCode ExecuteDataCollector(const std::vector<std::string>* arguments, bool stopRunning);
    ResultCode ExecuteScript(const sScriptRequest& request, int32_t probeType, int32_t probeSubType,
                             bool childMode, int32_t specsValue1, int32_t specsValue2,
                             uint32_t probeModeFlags, int32_t armModel) override;
    uint32_t StartTarnlet();
    uint32_t StartLowLevelTester();
    // Signals a running tool box's activation event, else starts it.
    eToolBoxStart ActivateToolBox();

    bool IsDataCollectorRunning() const;

private:
    // Running, or started so recently that it may not have registered yet (under
    // the data collector's lock).
    bool IsDataCollectorRunningOrStarting();
    // The process that holds the data collector's mutex, or none.
    static std::optional<uint32_t> DataCollectorProcess();
    void BringDataCollectorToFront();
    uint32_t Launch(const std::filesystem::path& folder, const char* program,
                    const std::vector<std::string>& arguments, uint32_t failureTextId);

    sCompanionFolders m_Folders;
    platform::Clock& m_Clock;
    IMessageBox* m_pMessageBox;
    cDataCollectorWindow m_MainWindow;
    IDataCollectorWindow* m_pWindow;
    MethodChooser m_ChooseMethod;
    std::mutex m_DataCollectorLock;
    std::optional<uint32_t> m_DataCollectorStartTick;  // under m_DataCollectorLock
};

}  // namespace ui
