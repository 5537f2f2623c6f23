/*
 * Works out which calibration methods may be chosen for a probe and turns a click into a method
 * code. The constructor fills a fixed button table; OnInitDialog then applies its rules in
 * sequence, later ones overriding earlier ones, and picks a recommendation. The probe type and arm
 * values must be set before that call. OnShown makes the recommendation the default button, and a
 * click is checked against the same button flags.
 */
#include "references/calibration_method_prompt.h"

#include "foundation/translation/trans_engine.h"
#include "platform/format.h"

namespace {

constexpr uint32_t kTextRecommended = 31107;

bool IsOneOf(int32_t value, std::initializer_list<int32_t> values)
{
    for (int32_t candidate : values)
        if (candidate == value) return true;
    return false;
}

}  // namespace

// The code of a variant with reference probe is the plain code plus 1: 20 and 21 for the sphere.
cProbeCalibrationConfigDlg::cProbeCalibrationConfigDlg()
    : m_Buttons{{{kIdSinglePoint, 10, "Single point"},
                 {kIdSphere, 20, "Sphere"},
                 {kIdPlane, 30, "Plane"},
                 {kIdSinglePointWithReference, 11, "Single point with reference probe"},
                 {kIdSphereWithReference, 21, "Sphere with reference probe"},
                 {kIdPlaneWithReference, 31, "Plane with reference probe"}}}
{
}

bool cProbeCalibrationConfigDlg::OnInitDialog()
{
    const int32_t type = m_nProbeType;
    // The button pointer is not tested, so the ids passed here must be in the table.
    const auto enable = [this](int id, bool on) { MutableButton(id)->bEnabled = on; };

    const bool basic = IsOneOf(type, {2, 10, 12, 13});
    enable(kIdSphere, basic);
    enable(kIdPlane, basic);
    enable(kIdSinglePoint, type == 2);

    bool withReference = basic;
    if (m_nArmValue2 >= 2 && m_nArmValue1 == 1) withReference = false;
    enable(kIdSphereWithReference, withReference);
    enable(kIdPlaneWithReference, withReference);

    if (IsOneOf(type, {12, 13, 24}) && IsOneOf(m_nArmValue3, {1, 2, 8})) {
        enable(kIdPlane, false);
        enable(kIdPlaneWithReference, false);
    }
    // Must stay after the general rules: type 24 is not among the basic types, so Sphere has been
    // disabled above.
    if (type == 24) {
        enable(kIdSphere, true);
        enable(kIdSphereWithReference, false);
        enable(kIdPlane, false);
        enable(kIdPlaneWithReference, false);
    }
    sMethodButton* hidden = MutableButton(kIdSinglePointWithReference);
    hidden->bEnabled = false;
    hidden->bVisible = false;

    m_nRecommended = 0;
    if (IsOneOf(type, {2, 10, 24}))
        m_nRecommended = kIdSphere;
    else if (IsOneOf(type, {12, 13}))
        m_nRecommended = withReference ? kIdSphereWithReference : kIdSphere;
    if (m_nRecommended != 0) {
        sMethodButton* recommended = MutableButton(m_nRecommended);
        // The text is added to the current caption, so a second call on the same object would
        // append it twice.
        recommended->strCaption = platform::Format("%s %s", recommended->strCaption,
                                                   GlobalTransEngine().GetString(kTextRecommended));
    }
    return true;
}

void cProbeCalibrationConfigDlg::OnShown()
{
    m_nDefaultButton = m_nRecommended;
}

int cProbeCalibrationConfigDlg::OnBnClickedMethod(int id)
{
    const sMethodButton* button = Button(id);
    if (button == nullptr || !button->bEnabled || !button->bVisible) return 0;
    m_nMethod = button->nMethod;
    return kIdOk;
}

const cProbeCalibrationConfigDlg::sMethodButton* cProbeCalibrationConfigDlg::Button(int id) const
{
    for (const sMethodButton& button : m_Buttons)
        if (button.nId == id) return &button;
    return nullptr;
}

cProbeCalibrationConfigDlg::sMethodButton* cProbeCalibrationConfigDlg::MutableButton(int id)
{
    // Lets both lookups share one search; the cast is valid because this method runs on a
    // non-const object.
    return const_cast<sMethodButton*>(Button(id));
}
