#pragma once
// The prompts of a server without a desktop: nobody can answer, so each takes the
// answer of a closed box at once and is logged (a password prompt logs its
// caption only). The input boxes answer 2 (IDCANCEL) and leave the caller's text
// as it was; the multiple input box is not accepted; the calibration reminder
// continues without calibrating (7) and stores nothing, the method choice is
// cancelled (2); the arm reset dialog counts as closed by the operator, so the
// reset fails as aborted.

#include "foundation/operator/ui_services.h"

namespace ui {

class cHeadlessInputBox : public IInputBox {
public:
    int DoModal(const std::string& caption, const std::string& prompt, std::string& text,
                uint32_t flags) override;
};

class cHeadlessInputBoxes : public IMultipleInputBoxFactory {
public:
    std::unique_ptr<IMultipleInputBox> Create(const std::string& caption) override;
};

class cHeadlessCalibrationPrompts : public IProbeCalibrationPrompts {
public:
    int DoModal(cOrlantCalibrateDlg& prompt) override;
    int DoModal(cProbeCalibrationConfigDlg& prompt) override;
};

class cHeadlessArmResetDisplay : public IArmResetDisplay {
public:
    void Open(int32_t armType, const std::vector<char>& axisLetters) override;
    void ShowAxisReset(std::size_t) override {}
    void ShowStatus(const std::string&) override {}
    bool ClosedByOperator() const override { return true; }
    void Close() override {}
};

}  // namespace ui
