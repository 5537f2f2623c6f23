#pragma once
// The message box of a server without a desktop (no DISPLAY or WAYLAND_DISPLAY,
// as under the system service manager): nobody can answer, so every box takes its
// default answer at once; the box, its flags and the answer are logged, and the
// box is written to standard error as platform::MessageBox writes it.
// Default answers: a box with the OK button only (MB_OK) is answered OK (1);
// every other button set as a box the operator closed: 2 (IDCANCEL), which each
// question of the system treats as "take no action" (the battery question does
// not switch the arm off, no probe calibration starts, no adapter change is
// recorded). Callable from any thread.

#include "foundation/operator/ui_services.h"

namespace ui {

// The answer of a box closed without a choice (Cancel or the close button).
inline constexpr int kAnswerClosed = 2;

class cHeadlessMessageBox : public IMessageBox {
public:
    // The answer a box with these MB_* flags takes without a desktop.
    static int DefaultAnswer(uint32_t flags);

    int Show(const std::string& text, const std::string& caption, uint32_t flags) override;
};

}  // namespace ui
