#include "sim/qbk/scripted_qbk_tracker.h"

#include <cstdlib>

#include "platform/shared_library.h"
#include "vendorlibs/qbk/qbk_script.h"

std::string QBKLibraryPathFromEnvironment()
{
    const char* path = std::getenv(kQBKLibraryVariable);
    return path != nullptr ? path : "";
}

void InstallQBKTrackerFromEnvironment()
{
    const std::string path = QBKLibraryPathFromEnvironment();
    const char* rate = std::getenv(kQBKStreamRateVariable);
    if (path.empty() || rate == nullptr) return;
    // Loaded once for the process: the mover's own load of the same path shares it.
    static platform::SharedLibrary library;
    std::string error;
    if (!library.Open(path, error)) return;
    if (auto setRate = reinterpret_cast<QBKSetStreamRateFn>(library.Symbol("QBKScript_SetStreamRate", error)))
        setRate(std::strtod(rate, nullptr));
    // The tracker follows a reflector.
    constexpr const char16_t* kReflector = u"{7D1C5E2A-0000-4000-8000-000000000020}";
    auto addTarget = reinterpret_cast<QBKAddTargetFn>(library.Symbol("QBKScript_AddTarget", error));
    auto selectTarget = reinterpret_cast<QBKSelectTargetFn>(library.Symbol("QBKScript_SelectTarget", error));
    if (addTarget == nullptr || selectTarget == nullptr) return;
    QBKScriptedTarget reflector{};
    reflector.kind = QBK_TARGET_REFLECTOR;
    reflector.guid = kReflector;
    reflector.name = u"Reflector";
    addTarget(&reflector);
    selectTarget(kReflector);
}
