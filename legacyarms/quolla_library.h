#pragma once
// The Quolla arm library as the mover reaches it: the library loaded by its
// absolute path and the table of its resolved entry points.

#include <filesystem>
#include <string>

#include "platform/shared_library.h"
#include "vendorlibs/vesk/vesk.h"

struct sVeskEntryPoints {
    decltype(&veskConnect) pveskConnect = nullptr;
    decltype(&veskDisConnect) pveskDisConnect = nullptr;
    decltype(&veskArmResetDisplayed) pveskArmResetDisplayed = nullptr;
    decltype(&veskSetProbeIndex) pveskSetProbeIndex = nullptr;
    decltype(&veskGetProbeIndex) pveskGetProbeIndex = nullptr;
    decltype(&veskGetProbeType) pveskGetProbeType = nullptr;
    decltype(&veskGetProbeDiameter) pveskGetProbeDiameter = nullptr;
    decltype(&veskGetNewProbe) pveskGetNewProbe = nullptr;
    decltype(&veskGetArmInfo) pveskGetArmInfo = nullptr;
    decltype(&veskGetErrorMessage) pveskGetErrorMessage = nullptr;
    decltype(&veskButtonState) pveskButtonState = nullptr;
    decltype(&veskSetEvents) pveskSetEvents = nullptr;
    decltype(&veskResetEvents) pveskResetEvents = nullptr;
    decltype(&veskPoint) pveskPoint = nullptr;
    decltype(&veskLatchCounter) pveskLatchCounter = nullptr;
    decltype(&veskSound) pveskSound = nullptr;
    decltype(&veskSetMouseMode) pveskSetMouseMode = nullptr;
    decltype(&veskSetMouseModeEx) pveskSetMouseModeEx = nullptr;
    decltype(&veskConfigArm) pveskConfigArm = nullptr;
    decltype(&veskVideoProbeFunctions) pveskVideoProbeFunctions = nullptr;
    decltype(&veskGetVideoProbePoints) pveskGetVideoProbePoints = nullptr;
    decltype(&veskGetVertexID) pveskGetVertexID = nullptr;
    decltype(&veskGetStuff) pveskGetStuff = nullptr;
    decltype(&veskUseEventSound) pveskUseEventSound = nullptr;
    decltype(&veskStuffMngtMode) pveskStuffMngtMode = nullptr;
};

// The library in the program's folder, where it is installed beside the programs.
std::filesystem::path DefaultVeskLibraryPath();

// Loads the library at `path` into `library` and resolves every entry point into
// `entries`. Raises "LoadLibrary('<path>') -> <error>" when it cannot be loaded
// and "<name> not found in VeskDLL.dll" for a missing entry point; the library is
// then closed and `entries` left empty.
void LoadVeskLibrary(const std::filesystem::path& path, platform::SharedLibrary& library,
                     sVeskEntryPoints& entries);
