/*
 * Turns a library path into a filled table of entry points, or fails and leaves nothing half
 * loaded. LoadVeskLibrary checks the path, opens the module and then resolves the names one after
 * the other. The first step that fails raises, and a failure while resolving also undoes the
 * opening. The pointers are usable only while the SharedLibrary that was passed in stays open, so
 * the caller has to keep the two together.
 */
#include "legacyarms/quolla_library.h"

#include <system_error>

#include "foundation/error_raising.h"
#include "platform/folders.h"
#include "platform/process/trusted_path.h"

namespace {

// What the system's loader reports for a module that is not there, and for one it cannot load.
constexpr long kVeskModuleNotFound = 126;
constexpr long kVeskBadModule = 193;

// Entry is deduced from the table field, so the raw address takes the signature declared for that
// field. Nothing compares the name with the field: a mismatched pair compiles and calls the wrong
// function.
template <class Entry>
void ResolveVeskEntry(const platform::SharedLibrary& library, const char* name, Entry& entry)
{
    std::string error;
    entry = reinterpret_cast<Entry>(library.Symbol(name, error));
    if (entry == nullptr) RaiseError("%s not found in %s", name, kVeskLibraryFileName);
}

// A field added to sVeskEntryPoints needs its line here, or it stays null after a successful load.
void ResolveVeskEntries(const platform::SharedLibrary& library, sVeskEntryPoints& e)
{
    ResolveVeskEntry(library, "veskConnect", e.pveskConnect);
    ResolveVeskEntry(library, "veskDisConnect", e.pveskDisConnect);
    ResolveVeskEntry(library, "veskArmResetDisplayed", e.pveskArmResetDisplayed);
    ResolveVeskEntry(library, "veskSetProbeIndex", e.pveskSetProbeIndex);
    ResolveVeskEntry(library, "veskGetProbeIndex", e.pveskGetProbeIndex);
    ResolveVeskEntry(library, "veskGetProbeType", e.pveskGetProbeType);
    ResolveVeskEntry(library, "veskGetProbeDiameter", e.pveskGetProbeDiameter);
    ResolveVeskEntry(library, "veskGetNewProbe", e.pveskGetNewProbe);
    ResolveVeskEntry(library, "veskGetArmInfo", e.pveskGetArmInfo);
    ResolveVeskEntry(library, "veskGetErrorMessage", e.pveskGetErrorMessage);
    ResolveVeskEntry(library, "veskButtonState", e.pveskButtonState);
    ResolveVeskEntry(library, "veskSetEvents", e.pveskSetEvents);
    ResolveVeskEntry(library, "veskResetEvents", e.pveskResetEvents);
    ResolveVeskEntry(library, "veskPoint", e.pveskPoint);
    ResolveVeskEntry(library, "veskLatchCounter", e.pveskLatchCounter);
    ResolveVeskEntry(library, "veskSound", e.pveskSound);
    ResolveVeskEntry(library, "veskSetMouseMode", e.pveskSetMouseMode);
    ResolveVeskEntry(library, "veskSetMouseModeEx", e.pveskSetMouseModeEx);
    ResolveVeskEntry(library, "veskConfigArm", e.pveskConfigArm);
    ResolveVeskEntry(library, "veskVideoProbeFunctions", e.pveskVideoProbeFunctions);
    ResolveVeskEntry(library, "veskGetVideoProbePoints", e.pveskGetVideoProbePoints);
    ResolveVeskEntry(library, "veskGetVertexID", e.pveskGetVertexID);
    ResolveVeskEntry(library, "veskGetStuff", e.pveskGetStuff);
    ResolveVeskEntry(library, "veskUseEventSound", e.pveskUseEventSound);
    ResolveVeskEntry(library, "veskStuffMngtMode", e.pveskStuffMngtMode);
}

}  // namespace

std::filesystem::path DefaultVeskLibraryPath()
{
    return platform::ProgramFolder() / kVeskLibraryFileName;
}

void LoadVeskLibrary(const std::filesystem::path& path, platform::SharedLibrary& library,
                     sVeskEntryPoints& entries)
{
    // The library runs inside the server: only a trusted one is loaded. A missing
    // one is left to the loader, which says so with its own code.
    if (const std::string problem = platform::TrustedPathProblemUnlessMissing(path); !problem.empty())
        RaiseError("LoadLibrary('%s') refused: %s", path.string(), problem);
    std::string error;
    if (!library.Open(path.string(), error)) {
        // The reported code is derived from the file alone: 193 when the path exists, 126 when it
        // does not. The error_code overload keeps a failing existence check from throwing, and
        // such a path counts as missing.
        std::error_code ec;
        RaiseError("LoadLibrary('%s') -> %ld", path.string(),
                   std::filesystem::exists(path, ec) ? kVeskBadModule : kVeskModuleNotFound);
    }
    try {
        ResolveVeskEntries(library, entries);
    } catch (const cRaisedError&) {
        // The table may be partly filled here. It is emptied before the module is closed, so no
        // pointer into unloaded code remains.
        entries = {};
        library.Close();
        throw;
    }
}
