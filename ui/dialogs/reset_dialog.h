#pragma once
// CResetDlg: the "Arm reset" dialog. It shows the picture of the arm type
// ("ArmType<n>.tga" of the picture folder) with the regions of the axes that
// still need their reset painted red, or, without a picture or when its mask
// ("ArmType<n>_mask.tga") does not fit it, one "<letter> Axis" check box per
// axis. It only shows: the thread that resets the arm polls it and sends each
// change (ui::cArmResetPolling). Escape or the close box report the operator's
// cancel through `closed`. User-interface thread only.

#include <QDialog>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "foundation/operator/arm_reset_picture.h"

class QCheckBox;

namespace ui {

class CResetDlg : public QDialog {
public:
    static constexpr int kFirstCheckBox = 25001;

    CResetDlg(int32_t armType, const std::vector<char>& axisLetters, const std::string& pictureFolder,
              std::function<void()> closed, QWidget* parent = nullptr);

    void MarkAxis(std::size_t axis);
    void SetStatus(const QString& text);
    void reject() override;

    bool HasPicture() const { return m_bPicture; }
    // The picture as shown now (composed from the marks).
    QImage ShownPicture() const;
    QCheckBox* CheckBox(std::size_t axis) const { return m_checkBoxes.at(axis); }
    const QString& Status() const { return m_strStatus; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool LoadPictures(int32_t armType, const std::string& folder);

    sResetPicture m_arm;
    sResetPicture m_mask;
    std::vector<uint8_t> m_armPixels;
    std::vector<uint8_t> m_maskPixels;
    bool m_bPicture = false;
    std::array<uint8_t, kResetDialogAxes> m_marks{};
    std::size_t m_nAxes;
    std::array<QCheckBox*, kResetDialogAxes + 1> m_checkBoxes{};
    QString m_strStatus;
    QFont m_StatusFont;
    std::function<void()> m_closed;
};

}  // namespace ui
