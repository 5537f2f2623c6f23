#pragma once
// The arm library stand-in's own state, shared by its entry points: the arm
// behind it, the connection, the armed event and the calls scripted to fail.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "vendorlibs/vesk/vesk_arm.h"

namespace vesk {

// The library's own result codes.
inline constexpr int32_t kNoArm = 0x25145801;
inline constexpr int32_t kNotConnected = 0x25145802;
inline constexpr int32_t kInvalidArgument = 0x25145803;
inline constexpr int32_t kNoEvent = 0x25145804;
inline constexpr int32_t kUnknownFunction = 0x25145805;

// A button event caught while armed: the sample of the moment and its readings per axis.
struct sEvent {
    sVeskSample sample;
    int32_t nReadings = 1;
};

struct sLibraryState {
    std::mutex lock;
    IVeskArm* pArm = nullptr;
    bool bConnected = false;
    int32_t nArmedReadings = 0;  // 0: no event armed
    uint32_t dwLastButtons = 0;  // buttons at the last look, for the press that makes an event
    std::optional<sEvent> event;
    bool bVideoStarted = false;
    struct sFailure {
        int32_t code;
        int32_t times;
    };
    std::map<std::string, sFailure> failures;
};

sLibraryState& State();

// The scripted failure of the entry point `name`, counted down; none when it is not to fail.
std::optional<int32_t> TakeFailure(sLibraryState& state, const char* name);

// The connected arm, or null with `code` saying why not.
IVeskArm* ConnectedArm(sLibraryState& state, int32_t& code);

// An entry point that answers with a result code: under the library's lock, the
// scripted failure of `name`, or why no arm answers, or what `call` (state, arm) returns.
template <class Call>
int32_t CallArm(const char* name, Call&& call)
{
    sLibraryState& state = State();
    std::lock_guard lock(state.lock);
    if (auto failure = TakeFailure(state, name)) return *failure;
    int32_t code = 0;
    IVeskArm* arm = ConnectedArm(state, code);
    return arm == nullptr ? code : call(state, *arm);
}

// An entry point that answers with a value: `none` without a connected arm.
template <class Value, class Ask>
Value AskArm(Value none, Ask&& ask)
{
    sLibraryState& state = State();
    std::lock_guard lock(state.lock);
    int32_t code = 0;
    IVeskArm* arm = ConnectedArm(state, code);
    return arm == nullptr ? none : ask(*arm);
}

}  // namespace vesk
