/*
 * Turns a script request into the data collector's command line in two steps. The request's kind,
 * with the probe's type and mode, picks a target: a script, a list or an error. ChooseScript then
 * turns that target into arguments, or into a failed result. Nothing is kept between calls, so a
 * choice depends on the parameters alone.
 */
#include "ui/launcher/script_choice.h"

#include <optional>

namespace ui {
namespace {

constexpr int32_t kProbeTypeNonContact = 1;
constexpr int32_t kProbeTypeWvn = 24;
constexpr int32_t kWvnListSubType = 61;

// One member is filled and the other two stay empty; Script, List and Refused below keep to this.
// ChooseScript tells the cases apart by testing for empty strings.
struct sTarget {
    std::string script;  // relative to the data collector's script folder
    std::string list;    // or a list to show
    std::string error;   // or why there is none
};

sTarget Script(std::string script)
{
    return {std::move(script), {}, {}};
}
sTarget List(std::string list)
{
    return {{}, std::move(list), {}};
}
sTarget Refused(std::string error)
{
    return {{}, {}, std::move(error)};
}

// The caller's prefix supplies the folder and the probe family. Method 21 with the prefix
// "Accessories\\Scanner calibration - " gives "Accessories\\Scanner calibration - Sphere with
// reference.sc". A method outside the table gives nullopt, which Calibration turns into a refusal.
std::optional<std::string> MethodScript(int32_t method, const char* prefix)
{
    switch (method) {
        case 20:
            return std::string(prefix) + "Sphere.sc";
        case 21:
            return std::string(prefix) + "Sphere with reference.sc";
        case 30:
            return std::string(prefix) + "Plane.sc";
        case 31:
            return std::string(prefix) + "Plane with reference.sc";
        default:
            return std::nullopt;
    }
}

sTarget Calibration(int32_t method, int32_t probeType, int32_t probeSubType, uint32_t probeModeFlags)
{
    switch (probeType) {
        case kProbeTypeNonContact:
            // Bit 0 alone decides: flags 3 pick the double mode script, flags 2 the single mode
            // one.
            return Script((probeModeFlags & 1) != 0
                              ? "Accessories\\NonContact probe calibration - Double mode.sc"
                              : "Accessories\\NonContact probe calibration - Single mode.sc");
        case 2:
        case 10: {
            // Method 10 must be caught before the table, which does not hold it. Types 12 and 13
            // have no such case, so they refuse method 10.
            if (method == 10) return Script("Accessories\\Contact probe calibration - Single point.sc");
            const auto script = MethodScript(method, "Accessories\\Contact probe calibration - ");
            return script ? Script(*script) : Refused("Unrecognized method");
        }
        case 12:
        case 13: {
            const auto script = MethodScript(method, "Accessories\\Scanner calibration - ");
            return script ? Script(*script) : Refused("Unrecognized method");
        }
        case kProbeTypeWvn:
            return probeSubType == kWvnListSubType ? List("AccessoriesList")
                                                   : Script("Accessories\\WVN Alignment.sc");
        default:
            return Refused("Unsupported probe type");
    }
}

// Takes no calibration method, so an unknown method cannot make a check fail. The probe types
// accepted are the same as in Calibration.
sTarget Check(int32_t probeType, int32_t probeSubType, uint32_t probeModeFlags)
{
    switch (probeType) {
        case kProbeTypeNonContact:
            return Script((probeModeFlags & 1) != 0
                              ? "Diagnostics\\NonContact probe - Quick Check - Double mode.sc"
                              : "Diagnostics\\NonContact probe - Quick Check - Single mode.sc");
        case 2:
        case 10:
            return Script("Diagnostics\\Probing - quick check.sc");
        case 12:
        case 13:
            return Script("Certification\\Scanner - Checkout.sc");
        case kProbeTypeWvn:
            return probeSubType == kWvnListSubType ? List("DiagnosticsList")
                                                   : Script("Diagnostics\\WVN Sphere Check.sc");
        default:
            return Refused("Unsupported probe type");
    }
}

}  // namespace

sScriptChoice ChooseScript(const sScriptRequest& request, int32_t method, int32_t probeType,
                           int32_t probeSubType, bool childMode, uint32_t probeModeFlags)
{
    sTarget target;
    switch (request.nKind) {
        case kScriptKindProbeCalibration:
            target = Calibration(method, probeType, probeSubType, probeModeFlags);
            break;
        case kScriptKindLeapfrog:
            // Neither probe nor method is looked at here, so this kind is not refused for an
            // unsupported probe.
            target = Script("Accessories\\Leapfrog.sc");
            break;
        case kScriptKindProbeCheck:
            target = Check(probeType, probeSubType, probeModeFlags);
            break;
        default:
            target = Refused("Script type not supported");
    }
    sScriptChoice choice;
    // Tested first because a refused target has no script name, and the branches below would build
    // a bare "-script=" from it.
    if (!target.error.empty()) {
        choice.result = ORX_ERROR_UNKNOWN;
        choice.error = target.error;
        return choice;
    }
    if (!target.list.empty()) {
        // The list name joins the switch without a separator, as in "-showAccessoriesList". Child
        // mode makes no difference to a list.
        choice.arguments = {"-show" + target.list};
    } else if (childMode) {
        // Script names contain spaces, so each argument is a separate element. A window at 10, 20
        // of 800 x 600 gives "-position=10,20,800,600".
        choice.arguments = {"-script=" + target.script,
                            "-nosplash",
                            "-notoolbar",
                            "-playscript",
                            "-exitifscriptover",
                            "-position=" + std::to_string(request.nX) + "," + std::to_string(request.nY) +
                                "," + std::to_string(request.nWidth) + "," + std::to_string(request.nHeight),
                            "-childmode"};
    } else {
        choice.arguments = {"-script=" + target.script, "-playscript"};
    }
    return choice;
}

}  // namespace ui
