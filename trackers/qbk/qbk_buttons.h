#pragma once
// The probe buttons of the QBK tracker as the tracker-mounted scanner uses them:
// a press of button A or D while the scanner shows its data is timed and becomes
// a button state only once held long enough, and a double click walks to the
// next scanner profile.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/stopwatch.h"

// The timed presses of buttons A (0) and D (3). Not locked: the mover's button
// lock guards it with the live button bytes.
class cQBKPendingPresses {
public:
    static constexpr uint32_t kLongPressMs = 500;

    explicit cQBKPendingPresses(platform::Clock& clock) : m_watches{cStopwatch(clock), cStopwatch(clock)} {}

    // Starts timing a press of A or D; other buttons are not timed.
    void Start(std::size_t button);
    // Forgets both timed presses.
    void Clear();
    // A press held for at least kLongPressMs stops being timed and sets its byte in `live`.
    void Complete(std::array<uint8_t, 4>& live);
    bool IsPending(std::size_t button) const;

private:
    static std::optional<std::size_t> Slot(std::size_t button);

    std::array<cStopwatch, 2> m_watches;
    std::array<uint8_t, 2> m_pending{};
};

// The profile a double click selects: the first of `profiles` after `current`,
// wrapping from the last to the first, that is no calibration profile. None when
// `current` is not listed or the walk comes back to it.
std::optional<std::string> NextScannerProfile(const std::vector<std::string>& profiles,
                                              const std::string& current);
