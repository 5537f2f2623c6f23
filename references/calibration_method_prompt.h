#pragma once
// cProbeCalibrationConfigDlg: the rules of the prompt in which the operator picks
// the calibration method for the mounted probe, without any drawing. The caller
// sets the probe type and the three arm values, the desktop runs the prompt
// modally (ui::IProbeCalibrationPrompts), calls OnInitDialog, shows the buttons as
// the model says and hands the operator's clicks to the handlers. The result is
// IDOK with m_nMethod set, or IDCANCEL with m_nMethod left at 0.
//
// Enabled methods by probe type t (arm values 1 and 2 name the probe adapter: it
// is in use when value 2 >= 2 and value 1 == 1):
//  - Sphere and Plane for t in {2, 10, 12, 13}; Single point for t == 2 only;
//  - the "with reference probe" variants of Sphere and Plane likewise, unless the
//    adapter is in use;
//  - t in {12, 13, 24} with arm value 3 in {1, 2, 8}: no plane methods;
//  - t == 24: Sphere alone;
//  - "Single point with reference probe" is always hidden and disabled.
// Recommended: Sphere for t in {2, 10, 24}; for t in {12, 13} Sphere with
// reference probe when that is allowed, else Sphere; none otherwise. Its caption
// gets " " and translation 31107 appended, and it becomes the default button once
// the prompt is shown. One thread; the prompt's own.

#include <array>
#include <cstdint>
#include <string>

class cProbeCalibrationConfigDlg {
public:
    // Control ids of the prompt.
    static constexpr int kIdSinglePoint = 1016;
    static constexpr int kIdSphere = 1017;
    static constexpr int kIdPlane = 1018;
    static constexpr int kIdSinglePointWithReference = 1019;
    static constexpr int kIdSphereWithReference = 1020;
    static constexpr int kIdPlaneWithReference = 1021;
    static constexpr int kIdCancel = 2;
    static constexpr int kIdOk = 1;

    struct sMethodButton {
        int nId = 0;
        int32_t nMethod = 0;  // the method code the button returns
        std::string strCaption;
        bool bEnabled = true;
        bool bVisible = true;
    };

    cProbeCalibrationConfigDlg();

    // Enables, hides and recommends the method buttons. Always true.
    bool OnInitDialog();
    // The prompt is on screen: the recommended button becomes the default one.
    void OnShown();
    // A method button: sets m_nMethod and ends with IDOK. A button that is
    // disabled, hidden or unknown does nothing (0: the prompt stays open).
    int OnBnClickedMethod(int id);
    int OnBnClickedCancel() { return kIdCancel; }

    // The state of a method button; null for another id.
    const sMethodButton* Button(int id) const;
    const std::array<sMethodButton, 6>& Buttons() const { return m_Buttons; }
    // The default push button: the recommended one once shown, else 0.
    int DefaultButton() const { return m_nDefaultButton; }

    int32_t m_nProbeType = 0;
    int32_t m_nArmValue1 = 0;
    int32_t m_nArmValue2 = 0;
    int32_t m_nArmValue3 = 0;
    int32_t m_nMethod = 0;       // chosen method, 0 until a method button is pressed
    int32_t m_nRecommended = 0;  // control id of the recommended method, 0 for none

private:
    sMethodButton* MutableButton(int id);

    std::array<sMethodButton, 6> m_Buttons;
    int m_nDefaultButton = 0;
};
