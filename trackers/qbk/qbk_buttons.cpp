/*
 * Times presses of two probe buttons and turns long ones into live button states, and finds the
 * next usable scanner profile. Start marks a press as pending, repeated calls of Complete test its
 * age, and Clear drops it.
 */
#include "trackers/qbk/qbk_buttons.h"

#include <algorithm>

#include "scanners/settings/profile_names.h"

std::optional<std::size_t> cQBKPendingPresses::Slot(std::size_t button)
{
    if (button == 0) return 0;
    if (button == 3) return 1;
    return std::nullopt;
}

void cQBKPendingPresses::Start(std::size_t button)
{
    const auto slot = Slot(button);
    if (!slot) return;
    m_watches[*slot].Start();
    m_pending[*slot] = 1;
}

void cQBKPendingPresses::Clear()
{
    // The watches need no reset, since a cleared mark keeps them from being read until the next
    // Start.
    m_pending.fill(0);
}

void cQBKPendingPresses::Complete(std::array<uint8_t, 4>& live)
{
    for (const std::size_t button : {std::size_t{0}, std::size_t{3}}) {
        // Both listed buttons have a slot, so the result can be dereferenced unchecked.
        const std::size_t slot = *Slot(button);
        if (m_pending[slot] == 0) continue;
        m_watches[slot].Stop();
        // At 499 ms the press stays pending for a later call; at 500 ms it completes.
        if (m_watches[slot].GetElapsed(false) < kLongPressMs) continue;
        m_pending[slot] = 0;
        live[button] = 1;
    }
}

bool cQBKPendingPresses::IsPending(std::size_t button) const
{
    const auto slot = Slot(button);
    return slot && m_pending[*slot] != 0;
}

std::optional<std::string> NextScannerProfile(const std::vector<std::string>& profiles,
                                              const std::string& current)
{
    const auto found = std::find(profiles.begin(), profiles.end(), current);
    if (found == profiles.end()) return std::nullopt;
    const std::size_t start = static_cast<std::size_t>(found - profiles.begin());
    for (std::size_t step = 1; step < profiles.size(); ++step) {
        // The remainder wraps the walk: with four profiles and the current one at index 2, it
        // visits 3, 0 and 1.
        const std::string& candidate = profiles[(start + step) % profiles.size()];
        if (candidate == current) break;
        if (IsNotCalibrationProfile(candidate)) return candidate;
    }
    return std::nullopt;
}
