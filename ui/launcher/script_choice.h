#pragma once
// Which script the data collector plays for a script request, and the arguments
// it is started with. A request only chooses among the fixed script names; its
// numbers reach the command line formatted as integers, never as text.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/operator/ui_services.h"
#include "foundation/result_codes.h"

namespace ui {

inline constexpr int32_t kScriptKindLeapfrog = 3;
inline constexpr int32_t kScriptKindProbeCheck = 4;

struct sScriptChoice {
    ResultCode result = 0;               // 0, or 0x25145E00 with `error`
    std::string error;                   // "Unrecognized method", ...
    std::vector<std::string> arguments;  // the data collector's arguments
};

// The script (or list) for the request's kind with `method` as its calibration
// method, and the data collector's arguments: a list is shown; a script is
// played, in child mode inside the request's window.
sScriptChoice ChooseScript(const sScriptRequest& request, int32_t method, int32_t probeType,
                           int32_t probeSubType, bool childMode, uint32_t probeModeFlags);

}  // namespace ui
