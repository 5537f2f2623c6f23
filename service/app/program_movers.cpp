/*
 * Assembles the factory from which the service gets its movers. One environment variable decides
 * between two results: a list of factories for the different device families, or the simulated
 * factory alone, with its references and probe stream filled in. The small makers for widgets,
 * dialogs and the busy cursor are handed over as callbacks, which work from the context they are
 * called with and return null when it has no desktop thread.
 */
#include "service/app/program_movers.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "arm/mover/current_arm_operations.h"
#include "foundation/log/log.h"
#include "legacyarms/quolla_factory.h"
#include "legacyarms/tavero_factory.h"
#include "platform/desktop/qt/ui_thread.h"
#include "sim/mover/simulated_mover.h"
#include "sim/qbk/scripted_qbk_tracker.h"
#include "sim/quolla/moving_quolla_arm.h"
#include "sim/tavero/moving_tavero_arm.h"
#include "trackers/mx_tracker_factory.h"
#include "trackers/qbk/qbk_tracker_factory.h"
#include "ui/desktop/desktop_tavero_dialogs.h"
#include "ui/helpers/wait_cursor.h"
#include "ui/tracker/mx_tracker_widget.h"
#include "ui/tracker/qbk_tracker_widget.h"

namespace {

// The simulated mover's references and probe stream, as the environment names them.
void ReadSimulatedReferences(sSimulatedMoverState& state)
{
    // The extension test is case-sensitive: "part.vaq" is taken, "part.VAQ" is not. Subfolders are
    // not searched.
    if (const char* folder = std::getenv(kSimReferencesVariable)) {
        std::error_code ec;
        // The error code keeps a missing or unreadable folder from throwing here; the loop then
        // has no entries, and nothing is logged.
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            if (entry.is_regular_file() &&
                (entry.path().extension() == ".vaq" || entry.path().extension() == ".leap"))
                state.referenceFiles.push_back(entry.path().string());
        // Directory order is unspecified, so sorting by path gives the same sequence from run to
        // run.
        std::sort(state.referenceFiles.begin(), state.referenceFiles.end());
    }
    if (const char* stream = std::getenv(kSimProbeStreamVariable)) {
        std::string error;
        if (!ReadProbeStream(stream, state.probeStream, error)) LogError("Simulated mover - %s", error);
    }
}

// The tracker's control widget, on the desktop when there is one.
std::unique_ptr<IMXWidget> MakeTrackerWidget(const sMoverContext& context)
{
    if (context.pUiThread == nullptr) return nullptr;
    return std::make_unique<ui::cVentrelTrackerWidget>(context.pUiThread, context.clock, context.pMessageBox);
}

// The QBK tracker's control widget, on the desktop when there is one.
std::unique_ptr<IQBKWidget> MakeQBKTrackerWidget(const sMoverContext& context)
{
    if (context.pUiThread == nullptr) return nullptr;
    return std::make_unique<ui::cVentrelTrackerQBKWidget>(context.pUiThread, context.clock,
                                                          context.pMessageBox);
}

// The older arm's windows and questions, on the desktop when there is one.
std::unique_ptr<ui::ITaveroDialogs> MakeTaveroDialogs(const sMoverContext& context)
{
    if (context.pUiThread == nullptr) return nullptr;
    // Copied so that the callback holds the pointer itself and not a reference to the context,
    // which may be gone by the time a dialog is opened.
    platform::cUiThread* desktop = context.pUiThread;
    return std::make_unique<ui::cDesktopTaveroDialogs>([desktop] { return desktop; }, context.pMessageBox);
}

// The busy cursor while the Quolla arm library's own window opens, on the desktop when there is one.
std::shared_ptr<void> ShowQuollaBusyCursor(const sMoverContext& context)
{
    if (context.pUiThread == nullptr) return nullptr;
    // A shared pointer to void still destroys the cWaitCursor properly, so the cursor object lasts
    // until the last holder lets go.
    return std::make_shared<ui::cWaitCursor>(context.pUiThread);
}

}  // namespace

std::unique_ptr<IMoverFactory> MakeProgramMoverFactory()
{
    const char* choice = std::getenv(kMoverVariable);
    if (choice == nullptr || std::string_view(choice) != "simulated") {
        auto factories = std::make_unique<cMoverFactories>();
        factories->Add(std::make_unique<cCurrentArmMoverFactory>());
        InstallTaveroArmFromEnvironment();
        factories->Add(std::make_unique<cTaveroMoverFactory>(MakeTaveroDialogs));
        // This call and the factory's options take the same library path; change them together.
        InstallQuollaArmFromEnvironment(DefaultVeskLibraryPath());
        factories->Add(std::make_unique<cQuollaMoverFactory>(
            sQuollaOptions{.libraryPath = DefaultVeskLibraryPath(), .busyCursor = ShowQuollaBusyCursor}));
        factories->Add(std::make_unique<cVentrelTrackerMoverMXFactory>(MakeTrackerWidget));
        InstallQBKTrackerFromEnvironment();
        factories->Add(std::make_unique<cVentrelTrackerMoverQBKFactory>(QBKLibraryPathFromEnvironment(),
                                                                        MakeQBKTrackerWidget));
        return factories;
    }
    auto factory = std::make_unique<cSimulatedMoverFactory>();
    // Filled before the factory is handed out, so that no mover is made from it with half-read
    // references.
    ReadSimulatedReferences(*factory->State());
    return factory;
}
