/*
 * Keeps one script that exported C functions fill and read, and that Call() consults by call name:
 * it logs the call, blocks while that name is held, then returns a scripted failure or S_Ok. A
 * failure's description is stored under the calling thread's id, and QBKGetErrorInfo hands it out
 * once. Script state is guarded by ScriptLock and descriptions by a second mutex, which Call()
 * takes while still holding the first, so code that holds the error mutex must not ask for
 * ScriptLock.
 */
#include "vendorlibs/qbk/tracker_script.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "vendorlibs/qbk/qbk_library.h"

namespace qbk::standin {
namespace {
// The error information of each thread, as the real library keeps it per thread.
// Not thread_local: a library with thread-local storage that is unloaded leaves a
// stale entry in the thread's TLS table, which LeakSanitizer reads and crashes on.
struct ErrorInfos {
    std::mutex mutex;
    std::map<std::thread::id, std::u16string> byThread;
};
ErrorInfos& Errors()
{
    static ErrorInfos errors;
    return errors;
}
// Compared before an entry is added, so the last entry is written whole and the log may end
// slightly above 65536 characters.
constexpr size_t kCallLogLimit = 1 << 16;

// Turns a null pointer into an empty string, so the setters below accept null for each text.
std::u16string Text(const char16_t* text)
{
    return text ? text : u"";
}
}  // namespace

std::mutex& ScriptLock()
{
    static std::mutex lock;
    return lock;
}

std::condition_variable& StationaryReleased()
{
    static std::condition_variable released;
    return released;
}

std::condition_variable& CallReleased()
{
    static std::condition_variable released;
    return released;
}

TrackerScript& Script()
{
    static TrackerScript script;
    return script;
}

void SetErrorInfo(const std::u16string& description)
{
    std::lock_guard lock(Errors().mutex);
    // Replaces a description the thread has not fetched yet; only its latest one is kept.
    Errors().byThread[std::this_thread::get_id()] = description;
}

// Takes ScriptLock itself, and std::mutex is not recursive, so the caller must not hold it.
HResult Call(const std::string& name, const std::string& value)
{
    std::unique_lock lock(ScriptLock());
    TrackerScript& script = Script();
    // The log is for tests; a long streaming run stops adding to it.
    if (script.calls.size() < kCallLogLimit)
        script.calls += value.empty() ? name + "\n" : name + "=" + value + "\n";
    if (script.heldCall == name) {
        ++script.waitingCalls;
        // The wait gives up ScriptLock, so other calls and the setters go on meanwhile. The
        // condition compares names, so holding a different call also lets this one continue.
        CallReleased().wait(lock, [&] { return Script().heldCall != name; });
        --script.waitingCalls;
    }
    // A failure scripted for the call with this value comes before one for every value.
    auto it = value.empty() ? script.failures.end() : script.failures.find(name + "=" + value);
    // With name "Open" and value "3" the key "Open=3" is tried first, then "Open". The entry is
    // not used up: the call keeps failing until the entry is removed.
    if (it == script.failures.end()) it = script.failures.find(name);
    if (it == script.failures.end()) return S_Ok;
    SetErrorInfo(it->second.second);
    return it->second.first;
}

}  // namespace qbk::standin

using namespace qbk::standin;

// Must run on the thread whose call failed, since the lookup goes by thread id. With nothing
// stored it returns S_False and leaves the description untouched.
extern "C" qbk::HResult QBKGetErrorInfo(std::u16string* description)
{
    if (!description) return qbk::E_Pointer;
    std::lock_guard lock(qbk::standin::Errors().mutex);
    auto& byThread = qbk::standin::Errors().byThread;
    const auto found = byThread.find(std::this_thread::get_id());
    if (found == byThread.end()) return qbk::S_False;
    *description = std::move(found->second);
    // Removing the entry makes a second query return S_False until another failure is recorded.
    byThread.erase(found);
    return qbk::S_Ok;
}

extern "C" const char* QBKFileVersion()
{
    return "1.0.0.0";
}

extern "C" void QBKScript_ResetTracker()
{
    {
        std::lock_guard lock(ScriptLock());
        // These two counts describe objects and threads that outlive the reset. A held thread
        // still decrements waitingCalls when it wakes, so starting again from 0 would leave -1.
        const int32_t live = Script().liveTrackers;
        const int32_t waiting = Script().waitingCalls;
        Script() = TrackerScript{};
        Script().liveTrackers = live;
        Script().waitingCalls = waiting;
    }
    // A held call goes on.
    CallReleased().notify_all();
}

extern "C" void QBKScript_SetTrackerInfo(const char16_t* name, const char16_t* productName,
                                         const char16_t* serialNumber, const char16_t* comment,
                                         const char16_t* firmware)
{
    std::lock_guard lock(ScriptLock());
    TrackerScript& s = Script();
    s.name = Text(name);
    s.productName = Text(productName);
    s.serialNumber = Text(serialNumber);
    s.comment = Text(comment);
    s.firmware = Text(firmware);
}

extern "C" void QBKScript_SetCompensation(int32_t present, const char16_t* first, const char16_t* second,
                                          const char16_t* third, double number)
{
    std::lock_guard lock(ScriptLock());
    TrackerScript& s = Script();
    s.compensationPresent = present != 0;
    s.compensation[0] = Text(first);
    s.compensation[1] = Text(second);
    s.compensation[2] = Text(third);
    s.compensationNumber = number;
}

extern "C" void QBKScript_SetEnvironment(double value1, double value2, double value3)
{
    std::lock_guard lock(ScriptLock());
    Script().environment[0] = value1;
    Script().environment[1] = value2;
    Script().environment[2] = value3;
}

extern "C" void QBKScript_SetMeasurementStatus(int32_t status)
{
    std::lock_guard lock(ScriptLock());
    Script().measurementStatus = status;
}

extern "C" void QBKScript_AddPrecondition(const char16_t* first, int32_t number, const char16_t* second,
                                          const char16_t* third)
{
    std::lock_guard lock(ScriptLock());
    Script().preconditions.push_back({Text(first), number, Text(second), Text(third)});
}

extern "C" void QBKScript_AddTrigger(uint32_t kind)
{
    std::lock_guard lock(ScriptLock());
    Script().triggers.push_back(kind);
}

// The key is a call name, or "name=value" to match one value as Call() builds it. S_Ok removes the
// entry; a null name is ignored.
extern "C" void QBKScript_FailCall(const char* call, qbk::HResult hr, const char16_t* description)
{
    if (!call) return;
    std::lock_guard lock(ScriptLock());
    if (hr == qbk::S_Ok)
        Script().failures.erase(call);
    else
        Script().failures[call] = {hr, Text(description)};
}

// Returns the full log length without the terminator, even when less was copied. For the log
// "A\nB\n" and size 3 it copies "A\n" plus the terminator and returns 4, so a null buffer can be
// used to ask for the length first.
extern "C" uint32_t QBKScript_CallLog(char* buffer, uint32_t size)
{
    std::lock_guard lock(ScriptLock());
    const std::string& calls = Script().calls;
    if (buffer && size > 0) {
        const size_t n = std::min<size_t>(calls.size(), size - 1);
        std::memcpy(buffer, calls.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<uint32_t>(calls.size());
}

extern "C" void QBKScript_SetStationaryMeasurement(const QBKScriptedMeasurement* script, int32_t hold)
{
    std::lock_guard lock(ScriptLock());
    // Null only clears the flag and leaves the old values stored; the hold is set in both cases.
    Script().hasStationary = script != nullptr;
    if (script) Script().stationary = *script;
    Script().holdStationary = hold != 0;
}

extern "C" int32_t QBKScript_StationaryWaiting()
{
    std::lock_guard lock(ScriptLock());
    return Script().waitingStationary;
}

extern "C" void QBKScript_ReleaseStationary()
{
    {
        std::lock_guard lock(ScriptLock());
        // Changed under the lock before the notification, so a waiter cannot test the old value
        // and then miss the wake-up.
        Script().holdStationary = false;
    }
    StationaryReleased().notify_all();
}

extern "C" void QBKScript_HoldCall(const char* call)
{
    {
        std::lock_guard lock(ScriptLock());
        // Null or an empty name lifts the hold. Threads held under the previous name are woken
        // below and find that it no longer matches.
        Script().heldCall = call ? call : "";
    }
    CallReleased().notify_all();
}

// Call() raises the count before it waits, so a test can poll this to learn that the held call has
// arrived.
extern "C" int32_t QBKScript_CallsWaiting()
{
    std::lock_guard lock(ScriptLock());
    return Script().waitingCalls;
}

extern "C" void QBKScript_SetStreamRate(double perSecond)
{
    std::lock_guard lock(ScriptLock());
    Script().streamRate = perSecond;
}

extern "C" void QBKScript_SetStreamedPose(const QBKScriptedMeasurement* pose)
{
    std::lock_guard lock(ScriptLock());
    Script().hasStreamedPose = pose != nullptr;
    // Null also puts the stored pose back to its default values, not just the flag.
    Script().streamedPose = pose != nullptr ? *pose : QBKScriptedMeasurement{};
}

extern "C" int32_t QBKScript_LiveTrackers()
{
    std::lock_guard lock(ScriptLock());
    return Script().liveTrackers;
}

extern "C" void QBKScript_SetMeasurementProfile(uint32_t kind)
{
    std::lock_guard lock(ScriptLock());
    Script().measurementProfile = kind;
}

extern "C" void QBKScript_SetStatusOnStart(int32_t status)
{
    std::lock_guard lock(ScriptLock());
    Script().statusOnStart = status;
}
