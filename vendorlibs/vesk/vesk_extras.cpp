// The mouse modes, the arm configuration, the video probe, vertex ids and the
// arm's stored texts.
#include <algorithm>

#include "vendorlibs/vesk/vesk.h"
#include "vendorlibs/vesk/vesk_state.h"

using vesk::State;

extern "C" {

void veskSetMouseMode(int32_t on)
{
    // Without a connected arm the request is silently dropped; the 0 is there because AskArm needs
    // a value to return.
    vesk::AskArm(0, [on](IVeskArm& arm) {
        arm.MouseMode(on, false);
        return 0;
    });
}

void veskSetMouseModeEx(int32_t on)
{
    vesk::AskArm(0, [on](IVeskArm& arm) {
        arm.MouseMode(on, true);
        return 0;
    });
}

// Does not go through CallArm, which would hold the lock for as long as the window is open. It
// asks for an arm but not for a connection, so it also works before veskConnect.
int32_t veskConfigArm()
{
    vesk::sLibraryState& state = State();
    IVeskArm* arm = nullptr;
    {
        std::lock_guard lock(state.lock);
        if (auto failure = vesk::TakeFailure(state, "veskConfigArm")) return *failure;
        if (state.pArm == nullptr) return vesk::kNoArm;
        // Used after the lock is released, so the arm must outlive ConfigArm even if
        // veskControl_SetArm replaces it meanwhile.
        arm = state.pArm;
    }
    // The window stays open without keeping the library's other callers waiting.
    return arm->ConfigArm();
}

int32_t veskVideoProbeFunctions(int32_t function, void* data)
{
    return vesk::CallArm("veskVideoProbeFunctions", [&](vesk::sLibraryState& state, IVeskArm& arm) {
        switch (function) {
            case kVeskVideoStart:
                state.bVideoStarted = true;
                return 0;
            case kVeskVideoStop:
                state.bVideoStarted = false;
                return 0;
            case kVeskVideoClearBuffer:
                // Taking the points removes them from the arm; dropping the result is what clears
                // the buffer.
                arm.TakeVideoPoints();
                return 0;
            case kVeskVideoSerialNumber:
                // The serial number travels as the result itself, so a non-zero value here is not
                // an error code.
                return arm.VideoSerialNumber();
            case kVeskVideoCameraInfo: {
                if (data == nullptr) return vesk::kInvalidArgument;
                const std::array<double, 2> info = arm.CameraInfo();
                // `data` must have room for two doubles; the other functions ignore it.
                std::copy(info.begin(), info.end(), static_cast<double*>(data));
                return 0;
            }
            case kVeskVideoDataWithoutButton1:
                return 0;
            default:
                return vesk::kUnknownFunction;
        }
    });
}

int32_t veskGetVideoProbePoints(double* buffer, int32_t* count, int32_t /*mode*/)
{
    if (buffer == nullptr || count == nullptr) return vesk::kInvalidArgument;
    *count = 0;
    return vesk::CallArm("veskGetVideoProbePoints", [&](vesk::sLibraryState& state, IVeskArm& arm) {
        if (!state.bVideoStarted) return kVeskNoNewVideoPoints;
        // Taking empties the arm's store, so points that do not fit below cannot be fetched by a
        // later call.
        const auto points = arm.TakeVideoPoints();
        if (points.empty()) return kVeskNoNewVideoPoints;
        // The caller's buffer holds 7 values per pixel of a line and 3 more.
        const auto width = static_cast<std::size_t>(std::max(0.0, arm.CameraInfo()[0]));
        // A width of 2 gives 17 values, so 5 whole points (15 values) fit; a width of 0 still
        // leaves room for one.
        const std::size_t fits = (7 * width + 3) / 3;
        const std::size_t kept = std::min(points.size(), fits);
        for (std::size_t i = 0; i < kept; ++i) std::copy(points[i].begin(), points[i].end(), buffer + 3 * i);
        *count = static_cast<int32_t>(kept);
        // The dropped result still comes with valid data: `buffer` and `count` hold the points
        // that fitted.
        return kept < points.size() ? kVeskVideoPointsDropped : 0;
    });
}

int32_t veskGetVertexID()
{
    return vesk::AskArm(-1, [](IVeskArm& arm) { return arm.VertexId(); });
}

int32_t veskGetStuff(int32_t item, VeskString* text)
{
    // Rejected before CallArm, leaving `text` untouched and any scripted failure still pending.
    if (text == nullptr || item != kVeskStuffSpecsHeader) return vesk::kInvalidArgument;
    return vesk::CallArm("veskGetStuff", [text](vesk::sLibraryState&, IVeskArm& arm) {
        *text = VeskAllocString(arm.SpecsHeader());
        return 0;
    });
}

int32_t veskUseEventSound(int32_t /*on*/)
{
    // Succeeds without an arm or a connection, and changes no state.
    return 0;
}

int32_t veskStuffMngtMode(int32_t /*mode*/)
{
    return 0;
}

}  // extern "C"
