/*
 * Runs the link's start, probe evaluation and packet handling on the calling thread, against a
 * scripted socket in place of a server. Replaying takes the answers from recorded bytes; recording
 * lets a simulated tracker answer and keeps what was delivered. Both go through RunScript, so a
 * recorded stream holds its answers in the order in which a replay asks for them. A change to the
 * steps there therefore changes what the corpus must contain.
 */
#include "tests/trackerlink/fuzz/stream_script.h"

#include <algorithm>
#include <memory>

#include "foundation/settings/kelt_settings.h"
#include "platform/clock.h"
#include "tests/trackerlink/support/scripted_socket.h"
#include "trackerlink/mx_api.h"

namespace trackerfuzz {
namespace {

// Runs the script over `script`; `unprompted` is queued after the steps.
sScriptOutcome RunScript(const std::shared_ptr<trackerlinktest::sScript>& script,
                         const std::vector<simtracker::Bytes>& unprompted = {})
{
    // Nothing advances this clock, so no time-out can end a wait; that is left to the stream.
    platform::FakeClock clock;
    CKeltSettings settings;
    cMXAPI link(sMXAPIOptions{
        .settings = settings, .clock = clock, .socketFactory = trackerlinktest::ScriptedSockets(script)});
    sScriptOutcome outcome;
    if (link.Connect("127.0.0.1", 700) != 0) return outcome;
    outcome.clear = link.InitSystem_Clear();
    outcome.systemStatus = link.InitSystem_CheckSystemStatus();
    outcome.configure = link.InitSystem_Configure();
    outcome.probeChanged = link.OnProbeChanged();
    outcome.reflectors = link.GetReflectors().size();
    outcome.tipAdapters = link.GetTipAdapters().size();
    {
        // Queued only now, these packets cannot be read by a step still waiting for its answer.
        std::lock_guard lock(script->mutex);
        for (const simtracker::Bytes& packet : unprompted) trackerlinktest::Queue(*script, packet);
    }
    while (link.IsConnected()) link.CheckIfDataAvailable();
    sMXMeasurementRecord record;
    while (link.PopMeasurement(record) == 0) ++outcome.measurements;
    link.GetStepText();
    return outcome;
}

}  // namespace

sScriptOutcome RunStreamScript(const uint8_t* data, std::size_t size)
{
    if (size == 0) return {};
    auto script = std::make_shared<trackerlinktest::sScript>();
    // Reads of 1 to 8 bytes and of 8 to 256 bytes in turn, or whole.
    if (data[0] != 0) script->pieces = {1u + (data[0] & 7u), 8u * (1u + (data[0] >> 3))};
    // The first byte is not sent to the link. For example 0x2B gives reads of 4 and 48 bytes in
    // turn: 1 + 3 and 8 * (1 + 5).
    script->incoming.assign(data + 1, data + size);
    return RunScript(script);
}

std::vector<uint8_t> RecordTrackerStream(const simtracker::sSimTrackerConfig& config, uint8_t cut)
{
    simtracker::cSimTracker tracker(config);
    auto script = std::make_shared<trackerlinktest::sScript>();
    script->pTracker = &tracker;
    std::vector<simtracker::Bytes> unprompted;
    for (int32_t type : {2, 3, 4, 5, 7, 11}) unprompted.push_back(tracker.DataPacket(type));
    for (int32_t code : {100, 110, 130, 0, 998}) unprompted.push_back(simtracker::StatusChangePacket(code));
    unprompted.push_back(simtracker::ErrorPacket(42, 7));
    unprompted.push_back(simtracker::ContinuousProbePacket(3, 0, {}));
    RunScript(script, unprompted);
    // The cut is only stored: it shapes the replay, not this recording.
    std::vector<uint8_t> stream(1 + script->delivered.size());
    stream[0] = cut;
    std::copy(script->delivered.begin(), script->delivered.end(), stream.begin() + 1);
    return stream;
}

}  // namespace trackerfuzz

int FuzzTrackerStream(const uint8_t* data, std::size_t size)
{
    trackerfuzz::RunStreamScript(data, size);
    return 0;
}
