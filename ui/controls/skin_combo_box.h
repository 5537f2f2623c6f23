#pragma once
// CSkinComboBox: a combo box painted as a dark field (entry 0) with a near-white
// frame (entry 3) and arrow (entry 23; entry 1 when disabled). A drop-down list
// shows its selection, or its default text when the selection is empty, in entry
// 3 (entry 8 when disabled); a drop-down combo leaves the text to its edit field.
// It keeps its own copy of the font it is given (the default GUI font when none).
// KELT_SKIN_APPLY: own colours entry 5 on entry 0, reflected edit entry 3 on 4.

#include <QComboBox>

#include "ui/controls/skin_control.h"

namespace ui {

class CSkinComboBox : public QComboBox, public CSkinControl {
public:
    explicit CSkinComboBox(QWidget* parent = nullptr);

    virtual void SetFont(const QFont* font, bool redraw);
    void SetDefaultText(const QString& text) { m_strDefaultText = text; }
    const QFont& OwnFont() const { return m_Font; }
    // The arrow button's rectangle of the last paint, client coordinates.
    const QRect& ArrowRect() const { return m_rcArrow; }

    static constexpr int kArrowWidth = 17;  // SM_CXHSCROLL

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect m_rcArrow;
    QFont m_Font;
    QString m_strDefaultText;
};

}  // namespace ui
