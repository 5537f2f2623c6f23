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
}
