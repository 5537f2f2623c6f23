/*
 * Seeds all three colour sets from the application palette, giving controls usable colours before
 * a skin arrives.
 */
#include "ui/controls/skin_control.h"

#include <QGuiApplication>
#include <QPalette>

namespace ui {

CSkinControl::CSkinControl()
{
    const QPalette system = QGuiApplication::palette();
    for (sColours& set : m_Sets) set = {system.color(QPalette::WindowText), system.color(QPalette::Button)};
}

}  // namespace ui
