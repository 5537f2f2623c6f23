/*
 * Translates the return code byte of an arm answer into the program's result codes and tells the
 * request loop whether to accept, stop, retry or read a status report. Both public functions
 * search one constant table and fall back to kOther, but only RequestReturnCode takes the request
 * letter into account.
 */
#include "arm/motherboard/parts/wire_return_codes.h"

#include <algorithm>
#include <array>

#include "arm/arm_result_codes.h"

namespace {

using enum eAnswerOutcome;

struct sRow {
    uint8_t wire;
    sWireReturnCode meaning;
    char onlyFor;  // the meaning holds for this request letter only (0: every request)
};

// Codes missing here mean "check the arm's return code" and are retried.
constexpr sWireReturnCode kOther{armcode::kCheckArmReturnCode, armcode::kCheckArmReturnCode, Retry};

// The search stops at the first match, so each wire code needs a single row; a second row for 25
// with another letter would never be reached.
constexpr std::array kTable{
    sRow{0, {0, 0, Success}, 0},
    sRow{2, {armcode::kUnknownRequest, armcode::kUnknownRequest, Final}, 0},
    sRow{3, {armcode::kNotSupportedByArm, armcode::kNotSupportedByArm, Final}, 0},
    sRow{4, {armcode::kBadArgument, armcode::kBadArgument, Final}, 0},
    sRow{5, {armcode::kBadArgumentSize, armcode::kBadArgumentSize, Final}, 0},
    sRow{6, {armcode::kCheckArmReturnCode, armcode::kCheckArmReturnCode, StatusReportFollows}, 0},
    sRow{kWireEventsOverflow, {armcode::kCheckArmReturnCode, armcode::kTooManyElements, Final}, 0},
    sRow{22, {armcode::kSecurityIdCorrupted, armcode::kSecurityIdCorrupted, Final}, 0},
    sRow{23, {armcode::kSecurityIdComponentNotFound, armcode::kSecurityIdComponentNotFound, Final}, 0},
    sRow{24, {armcode::kSecurityIdCorrupted, armcode::kSecurityIdCorrupted, Final}, 0},
    sRow{25, {armcode::kNoProbeBoard, armcode::kNoProbeBoard, Final}, 'f'},
};

// The pointer refers to the constant table and stays valid; null means the code has no row.
const sRow* Find(uint8_t wire)
{
    const auto row =
        std::find_if(kTable.begin(), kTable.end(), [&](const sRow& r) { return r.wire == wire; });
    return row != kTable.end() ? &*row : nullptr;
}

}  // namespace

// Ignores onlyFor: 25 gives kNoProbeBoard whatever the request was.
ResultCode AnalysedReturnCode(uint8_t wire)
{
    const sRow* row = Find(wire);
    return row ? row->meaning.analysed : kOther.analysed;
}

// A row limited to another letter counts as missing: 25 is final for 'f', but for 'v' it yields
// kOther and is retried.
sWireReturnCode RequestReturnCode(uint8_t wire, char requestLetter)
{
    const sRow* row = Find(wire);
    if (row == nullptr || (row->onlyFor != 0 && row->onlyFor != requestLetter)) return kOther;
    return row->meaning;
}
