#pragma once
// The arm's wire return codes (byte 4 of every answer) in one table: the result
// code each one stands for, and how a request that gets it as its answer ends.

#include <cstdint>

#include "foundation/result_codes.h"

// How ExecuteRequest goes on after an answer with a given return code.
enum class eAnswerOutcome {
    Success,              // the request succeeded (when the answer's letter is the expected one)
    Final,                // the request fails at once, without retry
    StatusReportFollows,  // a board error: the arm sends its status report next; retried
    Retry,                // retried with the next attempt
};

struct sWireReturnCode {
    ResultCode analysed;     // what AnalyseRequestReturnCode stores
    ResultCode requestCode;  // what ExecuteRequest stores when the request ends on it
    eAnswerOutcome outcome;  // in ExecuteRequest
};

// The arm's event buffer overflowed ('e'); the answer still carries events.
inline constexpr uint8_t kWireEventsOverflow = 19;

// The result code of `wire` as AnalyseRequestReturnCode stores it (0 only for 0).
ResultCode AnalysedReturnCode(uint8_t wire);
// What an answer with `wire` means for the request whose letter is `requestLetter`.
sWireReturnCode RequestReturnCode(uint8_t wire, char requestLetter);
