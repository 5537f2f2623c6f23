#pragma once
// The arm link's frame reader and decoders driven by a stream of bytes that stands
// for everything the arm sends: a motherboard runs a fixed script of requests
// (initialisation, probe management, events, status, a direct command, a variable,
// memory blocks) and reads its answers from the stream; the stream is also handed
// to the configuration, status and event decoders directly. Used by the fuzz target
// and by the regression test over the recorded corpus.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace simarm {
struct sSimArmConfig;
}

namespace armfuzz {

struct sScriptOutcome {
    bool initialised = false;
    uint32_t queuedEvents = 0;  // after the event requests
    uint32_t positions = 0;     // position sets handed out
    bool blockRead = false;
};

sScriptOutcome RunFrameScript(const uint8_t* data, std::size_t size);

// What a simulated arm sends while the script runs against it: a corpus entry.
std::vector<uint8_t> RecordArmStream(const simarm::sSimArmConfig& config);

}  // namespace armfuzz

// The fuzz entry: runs the script on `data`; never fails.
int FuzzMotherboardFrames(const uint8_t* data, std::size_t size);
