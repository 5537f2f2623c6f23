/*
 * A line edit that keeps QLineEdit's editing but draws nothing.
 */
#include "ui/helpers/transparent_edit.h"

namespace ui {

cTransparentEdit::cTransparentEdit(QWidget* parent) : QLineEdit(parent)
{
    // Otherwise Qt would fill the background before paintEvent runs.
    setAttribute(Qt::WA_NoSystemBackground);
    setFrame(false);
}

void cTransparentEdit::paintEvent(QPaintEvent*) {}

}  // namespace ui
