// The library's state, its control entry points, the connection and the probes.
#include <algorithm>

#include "vendorlibs/vesk/vesk.h"
#include "vendorlibs/vesk/vesk_control.h"
#include "vendorlibs/vesk/vesk_state.h"

namespace vesk {

// The one state behind all entry points, built on the first call; the language makes that first
// construction thread-safe. Callers take state.lock themselves.
sLibraryState& State()
{
    static sLibraryState state;
    return state;
}

// Needs state.lock held. With times 2, the first call leaves 1, the second reaches 0 and erases
// the entry, and the third finds nothing. The code is copied out first because erasing invalidates
// `found`.
std::optional<int32_t> TakeFailure(sLibraryState& state, const char* name)
{
    const auto found = state.failures.find(name);
    if (found == state.failures.end()) return std::nullopt;
    const int32_t code = found->second.code;
    if (--found->second.times <= 0) state.failures.erase(found);
    return code;
}

namespace {

// Leaves the arm and the scripted failures alone. dwLastButtons may stay stale, since
// veskSetEvents refreshes it before an event can be caught.
void ForgetConnection(sLibraryState& state)
{
    state.bConnected = false;
    state.nArmedReadings = 0;
    state.event.reset();
    state.bVideoStarted = false;
}

}  // namespace

IVeskArm* ConnectedArm(sLibraryState& state, int32_t& code)
{
    // Filled in on success too, so `code` means something only when null is returned.
    code = state.pArm == nullptr ? kNoArm : kNotConnected;
    return state.pArm != nullptr && state.bConnected ? state.pArm : nullptr;
}

}  // namespace vesk

using vesk::State;

extern "C" {

void veskControl_SetArm(IVeskArm* arm)
{
    vesk::sLibraryState& state = State();
    std::lock_guard lock(state.lock);
    // The old arm's Disconnect is not called; the new arm needs its own veskConnect. Scripted
    // failures survive the change, unlike in veskControl_Reset.
    vesk::ForgetConnection(state);
    state.pArm = arm;
}

void veskControl_FailCall(const char* name, int32_t code, int32_t times)
{
    vesk::sLibraryState& state = State();
    std::lock_guard lock(state.lock);
    // A second script for the same name replaces the first instead of adding to it. Entry points
    // built on AskArm do not consult this map.
    if (name != nullptr && times > 0) state.failures[name] = {code, times};
}

void veskControl_Reset()
{
    vesk::sLibraryState& state = State();
    std::lock_guard lock(state.lock);
    vesk::ForgetConnection(state);
    state.pArm = nullptr;
    state.failures.clear();
}

// Cannot use CallArm, which demands a connection that does not exist yet.
int32_t veskConnect()
{
    vesk::sLibraryState& state = State();
    std::lock_guard lock(state.lock);
    if (auto failure = vesk::TakeFailure(state, "veskConnect")) return *failure;
    if (state.pArm == nullptr) return vesk::kNoArm;
    // Done before connecting again, so a failed reconnect leaves no old session, armed event or
    // started video behind.
    vesk::ForgetConnection(state);
    const int32_t code = state.pArm->Connect();
    state.bConnected = code == 0;
    return code;
}

int32_t veskDisConnect()
{
    return vesk::CallArm("veskDisConnect", [](vesk::sLibraryState& state, IVeskArm& arm) {
        arm.Disconnect();
        // Follows the arm's own Disconnect, under the same lock, so no other caller sees a
        // half-closed connection.
        vesk::ForgetConnection(state);
        return 0;
    });
}

int32_t veskArmResetDisplayed(int32_t request)
{
    return vesk::CallArm("veskArmResetDisplayed", [request](vesk::sLibraryState&, IVeskArm& arm) {
        return arm.ResetDisplayed(request);
    });
}

int32_t veskSetProbeIndex(int32_t index)
{
    return vesk::CallArm("veskSetProbeIndex",
                         [index](vesk::sLibraryState&, IVeskArm& arm) { return arm.SelectProbe(index); });
}

int32_t veskGetProbeIndex()
{
    // -1 stands for no connected arm, since 0 could be a real index.
    return vesk::AskArm(-1, [](IVeskArm& arm) { return arm.ProbeIndex(); });
}

int32_t veskGetProbeType()
{
    return vesk::AskArm(0, [](IVeskArm& arm) { return arm.ProbeType(); });
}

double veskGetProbeDiameter()
{
    return vesk::AskArm(0.0, [](IVeskArm& arm) { return arm.ProbeDiameter(); });
}

int32_t veskGetNewProbe()
{
    return vesk::AskArm(0, [](IVeskArm& arm) { return arm.NewProbe(); });
}

int32_t veskGetArmInfo(uint32_t* firstWord, uint32_t* boardType, uint32_t* serialNumber, uint32_t* counters,
                       uint32_t* probes, double* diameters, uint32_t* probeTypes)
{
    // Checked before CallArm, so a call with a null pointer does not use up a scripted failure.
    if (firstWord == nullptr || boardType == nullptr || serialNumber == nullptr || counters == nullptr ||
        probes == nullptr || diameters == nullptr || probeTypes == nullptr)
        return vesk::kInvalidArgument;
    return vesk::CallArm("veskGetArmInfo", [&](vesk::sLibraryState&, IVeskArm& arm) {
        const sVeskArmInfo info = arm.Info();
        *firstWord = info.dwFirstWord;
        *boardType = info.dwBoardType;
        *serialNumber = info.dwSerialNumber;
        *counters = info.dwCounters;
        *probes = info.dwProbes;
        // Both arrays are copied whole, whatever dwProbes says: the caller must provide 15
        // diameters and 16 probe types.
        std::copy(info.dDiameters.begin(), info.dDiameters.end(), diameters);
        std::copy(info.dwProbeTypes.begin(), info.dwProbeTypes.end(), probeTypes);
        return 0;
    });
}

}  // extern "C"
