/*
 * Turns stored component rows into one set and decides whether two sets describe the same
 * components. The reader consumes the rows of a single set and returns how many it passed, so a
 * caller can step through a list holding several sets in sequence. The comparison goes by
 * position, so the same components in another order count as different.
 */
#include "monitoring/engine/smart_components.h"

#include <cmath>

#include "foundation/log/log.h"

namespace {

constexpr float kVersionTolerance = 0.001f;

// The tolerance absorbs float rounding: 1.2 and 1.2004 are the same version, 1.2 and 1.21 are not.
// A NaN equals nothing, itself included.
bool IsSameVersion(float a, float b)
{
    return std::fabs(a - b) <= kVersionTolerance;
}

}  // namespace

std::size_t FeedArmComponents(sSMARTComponentSet& set, std::span<const sArmComponentRow> rows)
{
    set = sSMARTComponentSet{};
    if (rows.empty()) return 0;
    set.ComponentSetID = rows.front().ComponentSetID;
    std::size_t read = 0;
    bool overflowLogged = false;
    for (; read < rows.size() && rows[read].ComponentSetID == set.ComponentSetID; ++read) {
        if (static_cast<std::size_t>(set.Count) == kMaxSMARTArmComponents) {
            if (!overflowLogged)
                LogError("ComponentSet %ld holds more than %lu components; the others are ignored",
                         set.ComponentSetID, static_cast<unsigned long>(kMaxSMARTArmComponents));
            overflowLogged = true;
            // Surplus rows still advance `read`, so the caller lands on the next set and not
            // inside this one.
            continue;
        }
        set.Components[static_cast<std::size_t>(set.Count++)] = rows[read].Component;
    }
    return read;
}

bool AreComponentSetsDifferent(const sSMARTComponentSet& a, const sSMARTComponentSet& b)
{
    if (a.Count != b.Count) return true;
    // The second bound keeps the index inside the array should Count be too large.
    for (std::size_t i = 0; i < static_cast<std::size_t>(a.Count) && i < kMaxSMARTArmComponents; ++i) {
        const sSMARTArmComponent& x = a.Components[i];
        const sSMARTArmComponent& y = b.Components[i];
        if (x.Type != y.Type || x.Address != y.Address || x.SubType != y.SubType ||
            x.DetailedType != y.DetailedType || x.UniqueID != y.UniqueID ||
            !IsSameVersion(x.HardwareVersion, y.HardwareVersion) ||
            !IsSameVersion(x.FirmwareVersion, y.FirmwareVersion) ||
            !IsSameVersion(x.BootVersion, y.BootVersion))
            return true;
    }
    return false;
}
