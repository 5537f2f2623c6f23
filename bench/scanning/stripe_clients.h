#pragma once
// The client processes of a scanning run: each registers with the server, and from
// its first stripe on counts, for a while, the stripes (chunks 1003) and their
// points, and the stripes missing between them (the camera numbers its frames, and
// each stripe carries its frame's number; records without a stripe carry frame 0
// and are not counted). Each also takes the arm's positions (chunks 1002) of the
// same window: how late each arm event's first position came after the event. The plain baseline sends the
// same messages over Unix sockets to as many reader processes.

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace scanbench {

struct sClientFigures {
    bool ok = false;
    uint64_t stripes = 0;
    uint64_t points = 0;
    uint64_t missing = 0;       // stripes the frame numbers skipped
    uint64_t messageBytes = 0;  // of the last stripe message
    uint64_t positions = 0;     // positions received in the window
    double positionP50Ms = 0;   // from the arm's event to the client
    double positionP99Ms = 0;
    double seconds = 0;
    double PointsPerSecond() const { return seconds > 0 ? static_cast<double>(points) / seconds : 0; }
};

// Starts `count` client processes that measure for `windowMs` after a warm-up of
// `warmUpMs` from their first stripe, and returns their figures (not ok for a client
// that failed or found no stripe within `startMs`).
std::vector<sClientFigures> RunStripeClients(uint32_t count, double warmUpMs, double windowMs,
                                             double startMs);

// One writer process sends messages of `messageBytes` (each credited with `points`,
// a stripe's points), in turn to each of `count` reader processes over Unix stream
// sockets, for `windowMs`; the readers' figures.
std::vector<sClientFigures> RunPlainSockets(uint32_t count, uint64_t messageBytes, uint32_t points,
                                            double windowMs);

}  // namespace scanbench
