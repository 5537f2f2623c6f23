#pragma once
// The simulated trackers whose streams make up the fuzz corpus, shared by the
// corpus writer and the test that checks the corpus against the simulator.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/tracker/sim_tracker.h"

namespace trackerfuzz {

struct sCorpusTracker {
    std::string name;
    simtracker::sSimTrackerConfig config;
    uint8_t cut = 0;  // the stream's first byte: how it is cut into reads
};

inline std::vector<sCorpusTracker> CorpusTrackers()
{
    simtracker::sSimTrackerConfig cold;
    cold.initializationState = 0;
    simtracker::sSimTrackerConfig wand;
    wand.measurementStatusInfo = 0x80;
    wand.probeInfo[3] = 2;
    simtracker::sSimTrackerConfig mast;
    mast.measurementStatusInfo = 0x80;
    mast.probeInfo[3] = 4;
    mast.pointsPerPacket = 12;
    simtracker::sSimTrackerConfig bare;
    bare.reflectors.clear();
    bare.tipAdapters.clear();
    bare.measurementStatusInfo = 0x80;
    bare.probeInfoStatus = 75;
    bare.environmentState = 1;
    return {{"reflector_whole", {}, 0}, {"reflector_small_reads", {}, 8}, {"cold_tracker", cold, 0x2B},
            {"wand_probe", wand, 0x13}, {"mast_probe", mast, 0},          {"no_probe_no_lists", bare, 0x44}};
}

}  // namespace trackerfuzz
