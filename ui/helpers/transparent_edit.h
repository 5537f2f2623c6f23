#pragma once
// cTransparentEdit: an edit field that paints nothing (neither background nor
// text), so that its parent's drawing shows through it.

#include <QLineEdit>

namespace ui {

class cTransparentEdit : public QLineEdit {
public:
    explicit cTransparentEdit(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace ui
