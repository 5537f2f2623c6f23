/*
 * Turns one copy of the facts into the finished strings of the status widget, without keeping
 * state between calls. StatusTexts fills the result from top to bottom, and several fields are
 * given a first value that a later line replaces, so the order of its statements decides which
 * text is shown. The three name and temperature functions serve it as lookups; part of the wording
 * comes from the global translation engine and the rest is fixed here.
 */
#include "ui/status/status_texts.h"

#include <algorithm>

#include "foundation/translation/trans_engine.h"
#include "platform/format.h"

namespace ui {
namespace {

constexpr uint32_t kTextNotAvailable = 10161;
constexpr uint32_t kTextNoProbe = 10134;
constexpr uint32_t kTextProbeFlag = 10042;
constexpr uint32_t kTextError = 10043;

// The same three mover types whose connection names begin with Orx below.
bool IsOrx(int32_t moverType)
{
    return moverType == 0 || moverType == 1 || moverType == 7;
}

}  // namespace

std::string ConnectionTypeName(int32_t moverType, int32_t brandFlag)
{
    // The flag affects only types 0, 1 and 7; the other names are the same whatever its value.
    const bool unbranded = brandFlag == 1;
    switch (moverType) {
        case 0:
            return unbranded ? "NA" : "Orx USB";
        case 1:
            return unbranded ? "NA" : "Orx WiFi";
        case 7:
            return unbranded ? "NA" : "Orx TCP";
        case 2:
            return "Quolla Ethernet";
        case 3:
            return "Quolla WiFi";
        case 4:
            return "Tavero USB";
        case 5:
            return "Tavero WiFi";
        case 6:
            return "No arm found";
        case 20:
            return "Ventrel tracker (Morlex)";
        case 21:
            return "Ventrel tracker (QBK)";
        default:
            // Also reached with -1, the default of the configured mover type.
            return {};
    }
}

std::string ArmModelName(int32_t armModel, int32_t brandKind)
{
    // Brand kind 2 renames models 2, 3, 4, 8 and 9 alike, while kind 3 matters for model 2 alone:
    // model 2 then reads Helio3DBar, but model 3 still reads KX7si.
    switch (armModel) {
        case 1:
            return "Tri-Vane";
        case 2:
            return brandKind == 2 ? "TPVx" : brandKind == 3 ? "Helio3DBar" : "KX7";
        case 3:
            return brandKind == 2 ? "TPVx" : "KX7si";
        case 4:
            return brandKind == 2 ? "TPVx" : "KX7se";
        case 5:
            return "Tavero";
        case 6:
            return "Tavero7";
        case 7:
            return "Palver";
        case 8:
            return brandKind == 2 ? "TPVx" : "Spindrel";
        case 9:
            return brandKind == 2 ? "TPVx" : "KX7sei";
        default:
            return {};
    }
}

std::string TemperatureText(uint8_t boardTemperature)
{
    if (boardTemperature == 0 || boardTemperature == 255)
        return GlobalTransEngine().GetString(kTextNotAvailable);
    // The literal is split because C is a hexadecimal digit and would otherwise be read as part of
    // the escape before it. A reading of 47 is shown as 23.5 degrees.
    return platform::Format(
        "%.1lf \xC2\xB0"
        "C",
        boardTemperature * 0.5);
}

sStatusTexts StatusTexts(const sStatusFacts& facts)
{
    const cTransEngine& texts = GlobalTransEngine();
    sStatusTexts shown;
    shown.machine = ConnectionTypeName(facts.configuredMoverType, facts.brandFlag);
    // The configured type names the machine until the snapshot is filled; from then on an Orx arm
    // is named by its model.
    if (IsOrx(facts.snapshotMoverType) && facts.armInfoFilled)
        shown.machine = ArmModelName(facts.armModel, facts.brandKind);
    shown.connection = facts.connectionState;

    shown.probe = facts.probeName;
    // Without filled arm information an empty name stays empty, since it is not yet known that no
    // probe is mounted.
    if (shown.probe.empty() && facts.armInfoFilled) shown.probe = texts.GetString(kTextNoProbe);
    if ((facts.probeFlags & 2) != 0)
        shown.probe += platform::Format(" (%s)", texts.GetString(kTextProbeFlag).c_str());

    if (facts.moverExists) {
        // The last error takes precedence over the arm's status. The mover's own text is the last
        // resort, used when both are empty and it asks to be shown.
        shown.status = facts.armStatusText;
        if (!facts.lastErrorText.empty())
            shown.status = texts.GetString(kTextError) + ": " + facts.lastErrorText;
        if (shown.status.empty() && facts.statusTextShown) shown.status = facts.moverStatusText;
        shown.power = facts.powerText;
        shown.reference = facts.referenceName;
    }
    // Must follow the block above, because it replaces the power text copied there: only Orx types
    // keep theirs.
    if (facts.configuredMoverType < 0 || !IsOrx(facts.configuredMoverType))
        shown.power = texts.GetString(kTextNotAvailable);

    shown.position = platform::Format("X=%.2lf  Y=%.2lf  Z=%.2lf (mm)", facts.x, facts.y, facts.z);
    shown.temperature = TemperatureText(facts.boardTemperature);
    shown.clients = platform::Format("%ld", static_cast<long>(facts.clients));
    shown.rate = platform::Format("%.2lf Hz", facts.rate);
    // Message kind 3 alone carries progress. The clamp keeps it within the bar's range, so 130 is
    // shown as 100.
    shown.progressShown = facts.statusMessageKind == 3;
    shown.progress = shown.progressShown ? std::clamp(facts.statusMessageProgress, 0, 100) : 0;
    return shown;
}

}  // namespace ui
