#include "sim/qbk/scripted_qbk_tracker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "platform/shared_library.h"
#include "vendorlibs/qbk/qbk_script.h"

std::string QBKLibraryPathFromEnvironment()
{
    const char* path = std::getenv(kQBKLibraryVariable);
    return path != nullptr ? path : "";
}

namespace {

// The orientation (w, x, y, z) the tracker measures through `face` of a scanner
// that is not turned: the face's turn undone (faces 1 and 4 a quarter turn about
// y, face 2 about x, face 3 none).
std::array<double, 4> QuaternionSeenThroughFace(int32_t face)
{
    const double half = std::sqrt(0.5);
    switch (face) {
        case 1:
            return {half, 0, -half, 0};
        case 2:
            return {half, -half, 0, 0};
        case 4:
            return {half, 0, half, 0};
        default:
            return {1, 0, 0, 0};
    }
}

// The tracker-mounted scanner, selected and held still: its target with the face,
// a custom trigger profile, the probe-button trigger and the streamed pose.
void InstallHeldScanner(platform::SharedLibrary& library, int32_t face, QBKAddTargetFn addTarget,
                        QBKSelectTargetFn selectTarget)
{
    std::string error;
    auto setProfiles = reinterpret_cast<QBKSetProfilesFn>(library.Symbol("QBKScript_SetProfiles", error));
    auto addTrigger = reinterpret_cast<QBKAddTriggerFn>(library.Symbol("QBKScript_AddTrigger", error));
    auto setPose = reinterpret_cast<QBKSetStreamedPoseFn>(library.Symbol("QBKScript_SetStreamedPose", error));
    if (setProfiles == nullptr || addTrigger == nullptr || setPose == nullptr) return;
    constexpr const char16_t* kScanner = u"{7D1C5E2A-0000-4000-8000-000000000024}";
    QBKScriptedTarget scanner{};
    scanner.kind = QBK_TARGET_SCANNER;
    scanner.guid = kScanner;
    scanner.name = u"WVN";
    scanner.probeNumberText = u"2";
    scanner.hasFace = 1;
    scanner.faceId = face;
    addTarget(&scanner);
    setProfiles(2, 1);
    addTrigger(QBK_TRIGGER_PROBE_BUTTON);
    QBKScriptedMeasurement pose{};
    pose.kind = QBK_MEASUREMENT_POSE;
    pose.xyz[2] = kQBKHeldScannerZ;
    const std::array<double, 4> q = QuaternionSeenThroughFace(face);
    std::copy(q.begin(), q.end(), std::begin(pose.quaternion));
    pose.probeFaceId = face;
    pose.ledsUsed = 1;
    setPose(&pose);
    selectTarget(kScanner);
}

}  // namespace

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
    auto addTarget = reinterpret_cast<QBKAddTargetFn>(library.Symbol("QBKScript_AddTarget", error));
    auto selectTarget = reinterpret_cast<QBKSelectTargetFn>(library.Symbol("QBKScript_SelectTarget", error));
    if (addTarget == nullptr || selectTarget == nullptr) return;
    if (const char* face = std::getenv(kQBKScannerFaceVariable)) {
        InstallHeldScanner(library, static_cast<int32_t>(std::strtol(face, nullptr, 10)), addTarget,
                           selectTarget);
        return;
    }
    // The tracker follows a reflector.
    constexpr const char16_t* kReflector = u"{7D1C5E2A-0000-4000-8000-000000000020}";
    QBKScriptedTarget reflector{};
    reflector.kind = QBK_TARGET_REFLECTOR;
    reflector.guid = kReflector;
    reflector.name = u"Reflector";
    addTarget(&reflector);
    selectTarget(kReflector);
}
