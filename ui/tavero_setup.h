#pragma once
// The logic of the older arm's set-up window (apart from its drawing): its check
// boxes and the six values behind them. The three first values have hidden
// controls and stay as given. "Enable Arm Overlimit Sound" has no data exchange:
// only its click changes its value.

#include "foundation/operator/tavero_dialogs.h"

namespace ui {

class cTaveroSetup {
public:
    explicit cTaveroSetup(const sTaveroSetupValues& values) : m_Values(values) {}

    // The check boxes as the window shows them.
    bool AlwaysLoadChecked() const { return m_Values.nAlwaysLoad != 0; }
    bool LightsOnChecked() const { return m_Values.nLightsOn != 0; }
    bool OverlimitSoundChecked() const { return m_Values.nOverlimitSound != 0; }

    // A click on one of the visible check boxes inverts its value.
    void ClickAlwaysLoad() { Invert(m_Values.nAlwaysLoad); }
    void ClickLightsOn() { Invert(m_Values.nLightsOn); }
    void ClickOverlimitSound() { Invert(m_Values.nOverlimitSound); }

    // OK: the values the mover stores.
    const sTaveroSetupValues& Values() const { return m_Values; }

private:
    static void Invert(int32_t& value) { value = value != 0 ? 0 : 1; }
    sTaveroSetupValues m_Values;
};

}  // namespace ui
