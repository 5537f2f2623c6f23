#pragma once
// The older arm's two windows. CTaveroResetDlg ("Reset") shows one check box per
// axis still to move through its reference mark (the bits of the reset mask)
// while the mover polls the arm; Cancel is remembered for the poller, which
// closes the window. CTaveroSetupDlg shows the arm set-up's check boxes from
// cTaveroSetup and gives its values after OK. Both stay in front of other
// windows. User-interface thread only.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "ui/dialogs/kelt_dialog.h"
#include "ui/tavero_setup.h"

class QCheckBox;
class QLineEdit;

namespace ui {

inline constexpr int kTaveroFirstAxisBox = 1000;
inline constexpr int kTaveroAxisBoxes = 8;

class CTaveroResetDlg : public CKeltDialog {
public:
    // `cancelled` is set when the operator presses Cancel or closes the window.
    CTaveroResetDlg(uint32_t resetMask, std::shared_ptr<std::atomic<bool>> cancelled);

    void CheckAxis(int axis);
    void reject() override;

private:
    std::array<QCheckBox*, kTaveroAxisBoxes> m_axes{};
    std::shared_ptr<std::atomic<bool>> m_pCancelled;
};

class CTaveroSetupDlg : public CKeltDialog {
public:
    explicit CTaveroSetupDlg(const sTaveroSetupValues& values);

    const sTaveroSetupValues& Values() const { return m_Setup.Values(); }

private:
    // Writes the values into the visible check boxes.
    void Show();

    cTaveroSetup m_Setup;
    QCheckBox* m_pAlwaysLoad = nullptr;
    QCheckBox* m_pLightsOn = nullptr;
    QCheckBox* m_pOverlimitSound = nullptr;
};

}  // namespace ui
