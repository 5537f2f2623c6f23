#pragma once
// Faults the simulated arm injects into its answers, one request at a time.

#include <cstdint>

namespace simarm {

enum class eSimFault {
    ReturnCode,       // answer with `returnCode` (6 is followed by a status report)
    WrongLetter,      // answer with another command letter
    Length0,          // a length word of 0, then junk
    Length1,          // a length word of 1, then junk
    Length4097,       // a length word of 4097 followed by 4095 bytes of junk
    TruncatedFrame,   // the answer without its second half
    NoAnswer,         // the request is executed but not answered
    LateAnswer,       // the answer comes `delayMs` late
    ResetConnection,  // the connection is reset instead of answered
    BadCrc,  // a direct-command answer with a wrong CRC-8, or a memory datagram with a corrupted byte
};

struct sSimFault {
    eSimFault kind = eSimFault::NoAnswer;
    char letter = 0;  // the request letter it applies to; 0: any request
    uint8_t returnCode = 0;
    uint32_t delayMs = 0;
    uint32_t skip = 0;   // matching requests to let through first
    uint32_t count = 1;  // matching requests it then applies to
};

}  // namespace simarm
