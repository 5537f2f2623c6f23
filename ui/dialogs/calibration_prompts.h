#pragma once
// The windows of the two probe-calibration prompts. Each shows its model's state
// (references/calibration_reminder_prompt.h, calibration_method_prompt.h),
// hands the operator's input to the model's handlers and ends with the code a
// handler returns (0 keeps the prompt open).

#include <array>

#include "ui/dialogs/kelt_dialog.h"

class QListWidget;
class QRadioButton;
class cOrlantCalibrateDlg;
class cProbeCalibrationConfigDlg;

namespace ui {

class CSkinButton;
class CSkinStatic;

// "Calibrate the probe now?" with the keep-silent choices: 6 Calibrate, 7 Continue.
class cCalibrationReminderDlg : public CKeltDialog {
public:
    cCalibrationReminderDlg(cOrlantCalibrateDlg& prompt, QWidget* parent = nullptr);

    bool OnInitDialog() override;

    QRadioButton* WarnEveryTime() const { return m_pWarn; }
    QRadioButton* KeepQuiet() const { return m_pQuiet; }
    QListWidget* Entries() const { return m_pEntries; }
    CSkinButton* CalibrateButton() const { return m_pCalibrate; }
    CSkinButton* ContinueButton() const { return m_pContinue; }

private:
    void ShowModel();
    void EndWith(int code);

    cOrlantCalibrateDlg& m_prompt;
    CSkinStatic* m_pQuestion;
    QRadioButton* m_pWarn;
    QRadioButton* m_pQuiet;
    QListWidget* m_pEntries;
    CSkinButton* m_pCalibrate;
    CSkinButton* m_pContinue;
};

// The calibration method buttons: 1 (OK) with the model's method, 2 Cancel.
class cCalibrationMethodDlg : public CKeltDialog {
public:
    cCalibrationMethodDlg(cProbeCalibrationConfigDlg& prompt, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void showEvent(QShowEvent* event) override;

    // The button of a method control id, or null.
    CSkinButton* MethodButton(int id) const;
    CSkinButton* CancelButton() const { return m_pCancel; }

private:
    void ShowModel();

    cProbeCalibrationConfigDlg& m_prompt;
    std::array<CSkinButton*, 6> m_methods{};
    CSkinButton* m_pCancel;
};

}  // namespace ui
