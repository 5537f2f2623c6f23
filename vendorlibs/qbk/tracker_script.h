#pragma once
// What the scripted tracker is told to be: the values its objects give, the calls
// that fail, and the log of the calls made. One script per loaded library, under
// one lock.

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "vendorlibs/qbk/qbk_script.h"
#include "vendorlibs/qbk/target_script.h"

namespace qbk::standin {

struct ScriptedPrecondition {
    std::u16string first;
    int32_t number = 0;
    std::u16string second;
    std::u16string third;
};

struct TrackerScript {
    std::u16string name = u"Tracker", productName = u"QBK", serialNumber = u"0", comment, firmware;
    bool compensationPresent = true;
    std::u16string compensation[3];
    double compensationNumber = 0;
    double environment[3] = {20, 1013.25, 50};
    int32_t measurementStatus = 0;
    std::vector<ScriptedPrecondition> preconditions;
    std::vector<uint32_t> triggers;
    std::map<std::string, std::pair<HResult, std::u16string>> failures;
    std::string calls;
    bool hasStationary = false;
    QBKScriptedMeasurement stationary{};
    bool holdStationary = false;
    int32_t waitingStationary = 0;
    // A call that waits, once made, until the hold is lifted (empty: none).
    std::string heldCall;
    int32_t waitingCalls = 0;
    double streamRate = 0;
    // The pose the stream holds still instead of its circle (the tracker-mounted scanner's).
    bool hasStreamedPose = false;
    QBKScriptedMeasurement streamedPose{};
    int32_t liveTrackers = 0;
    uint32_t measurementProfile = QBK_PROFILE_OTHER;
    int32_t statusOnStart = 1;
    bool stableProbingOn = false;
    bool relatchOn = false;
    // The target collection, in order, and the GUID text of its selected target (empty: none).
    std::vector<ScriptedTarget> targets;
    std::u16string selectedTarget;
    // The GUID text of the pre-selected target (empty: none).
    std::u16string preselectedTarget;
    // The measurement profiles a probe change walks.
    int32_t profileCount = 0;
    int32_t customProfileIndex = -1;
    // Named profiles of a kind with their values; when there are any, they are
    // the collection and the selected one is among them.
    struct NamedProfile {
        uint32_t kind;
        std::u16string name;
        int32_t accuracy;
        double parameter;
    };
    std::vector<NamedProfile> namedProfiles;
    int32_t selectedNamedProfile = -1;
};

std::mutex& ScriptLock();
// Signalled when a held stationary measurement may go on.
std::condition_variable& StationaryReleased();
// Signalled when a held call may go on.
std::condition_variable& CallReleased();
// The script; the caller holds ScriptLock.
TrackerScript& Script();

// Logs the call `name` (with `value` when not empty), waits while it is the held
// call, and returns its scripted failure, leaving error information on the
// calling thread, or S_Ok.
HResult Call(const std::string& name, const std::string& value = {});
void SetErrorInfo(const std::u16string& description);

}  // namespace qbk::standin
