#pragma once
// What the older arm's mover shows of the desktop: the reset window, which shows
// the axes still to move through their reference marks while the mover polls the
// arm, the arm set-up window, and the questions of a probe change (a probe file,
// whether to calibrate). All are reached from the mover's threads; the desktop
// draws them on its own thread. Without a desktop there are none: the mover takes
// the default answer (the reset is cancelled, the set-up is left unchanged, no
// probe file is chosen, the probe is not calibrated) and logs it.

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>

namespace ui {

// An open reset window. Callable from the thread that opened it; closing is
// destroying it.
class IResetScreenView {
public:
    virtual ~IResetScreenView() = default;
    // Ticks the check box of `axis` (0 = "A").
    virtual void CheckAxis(int axis) = 0;
    // Whether the operator pressed Cancel.
    virtual bool CancelPressed() = 0;
};

// The six values of the arm set-up window.
struct sTaveroSetupValues {
    int32_t nIgnoreSmartProbes = 1;
    int32_t nForceProbe = 1;
    int32_t nSetupValue = 1;
    int32_t nAlwaysLoad = 1;
    int32_t nLightsOn = 0;
    int32_t nOverlimitSound = 0;
    bool operator==(const sTaveroSetupValues&) const = default;
};

// The operator's probe file: the chosen one, or none when cancelled.
using ProbeFileAnswer = std::shared_future<std::optional<std::string>>;
// The operator's answer to a Yes/No question: false only for No.
using YesNoAnswer = std::shared_future<bool>;

class ITaveroDialogs {
public:
    virtual ~ITaveroDialogs() = default;
    // Opens the reset window with a check box for each bit of `resetMask`; none
    // when it cannot be shown.
    virtual std::unique_ptr<IResetScreenView> OpenResetScreen(uint32_t resetMask) = 0;
    // Runs the set-up window and waits for it: the values after OK, none after
    // Cancel or when it cannot be shown.
    virtual std::optional<sTaveroSetupValues> RunSetup(const sTaveroSetupValues& values) = 0;
    // The questions return at once and are asked on a thread of the desktop, so
    // that a mover holding its locks, or the main loop, never waits for them.
    // Shows `message` (OK, question icon, top-most), then a file-open dialog.
    virtual ProbeFileAnswer AskProbeFile(const std::string& message) = 0;
    // Asks `message` with Yes and No (question icon, top-most).
    virtual YesNoAnswer AskYesNo(const std::string& message) = 0;
};

}  // namespace ui
