#pragma once
// The arm link's frame reader and decoders driven by a stream of bytes that stands
// for everything the arm sends: a motherboard runs a fixed script of requests
// (initialisation, probe management, events, status, a direct command, a variable,
// memory blocks) and reads its answers from the stream; the stream is also handed
// to the configuration, status and event decoders directly. Used by the fuzz target
// and by the regression test over the recorded corpus.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/arm/sim_arm_config.h"

namespace armfuzz {

// What the link made of the arm's answers.
struct sScriptOutcome {
    bool initialised = false;
    uint32_t queuedEvents = 0;  // after the event requests
    uint32_t positions = 0;     // position sets handed out
    bool blockRead = false;
    uint32_t boards = 0;  // in the board table, the mother board included
    uint32_t encoders = 0;
    uint32_t motherFirmware = 0;  // major x 256 + minor
    uint64_t securityId = 0;
    int32_t battery = -1;
    uint32_t directReplyLength = 0;
    std::array<uint8_t, 4> variable{};
    std::vector<uint8_t> probeSpecs;  // memory block 3 as read
    bool operator==(const sScriptOutcome&) const = default;
};

sScriptOutcome RunFrameScript(const uint8_t* data, std::size_t size);

// The arms of the corpus, by file name without ".bin".
std::vector<std::pair<std::string, simarm::sSimArmConfig>> CorpusArms();

// The script run live against a simulated arm: what a replay of its recorded
// stream must give.
sScriptOutcome RunScriptAgainst(const simarm::sSimArmConfig& config);

// What a simulated arm sends while the script runs against it: a corpus entry.
std::vector<uint8_t> RecordArmStream(const simarm::sSimArmConfig& config);

}  // namespace armfuzz

// The fuzz entry: runs the script on `data`; never fails.
int FuzzMotherboardFrames(const uint8_t* data, std::size_t size);
