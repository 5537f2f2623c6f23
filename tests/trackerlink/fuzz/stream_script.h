#pragma once
// The link's packet reader and handlers driven by a stream of bytes that stands
// for everything the tracker server sends: a link without its thread connects to
// a scripted socket fed with the stream, runs the initialisation steps and the
// probe evaluation (each command waits by reading the stream), then reads the
// rest. The first byte chooses how the stream is cut into reads. Used by the fuzz
// target and by the regression test over the recorded corpus.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/result_codes.h"
#include "sim/tracker/sim_tracker.h"

namespace trackerfuzz {

struct sScriptOutcome {
    ResultCode clear = 0;
    ResultCode systemStatus = 0;
    ResultCode configure = 0;
    ResultCode probeChanged = 0;
    std::size_t measurements = 0;
    std::size_t reflectors = 0;
    std::size_t tipAdapters = 0;
};

sScriptOutcome RunStreamScript(const uint8_t* data, std::size_t size);

// What a simulated tracker with `config` sends while the script runs against it,
// followed by unprompted packets of every kind (status changes among them): a
// corpus entry, `cut` as its first byte.
std::vector<uint8_t> RecordTrackerStream(const simtracker::sSimTrackerConfig& config, uint8_t cut);

}  // namespace trackerfuzz

// The fuzz entry: runs the script on `data`; never fails.
int FuzzTrackerStream(const uint8_t* data, std::size_t size);
