#pragma once
// The identifiers of a dialog's controls (the template's control ids): a
// property of each control, and the look-up of a window's direct child by it.

#include <cstdint>

class QWidget;

namespace ui {

void SetControlId(QWidget* control, int32_t id);
// 0 for a control without an id.
int32_t ControlId(const QWidget* control);
// The direct child of `window` with that id, or null.
QWidget* GetDlgItem(const QWidget* window, int32_t id);

}  // namespace ui
