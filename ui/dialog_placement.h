#pragma once
// The placement a dialog restores from the registry: width and height kept within
// 50..2000, left and top at least 0 and at most 50 pixels short of the virtual
// screen's right and bottom edges.

#include "ui/message_box_layout.h"

namespace ui {

sRect ClampDialogPlacement(const sRect& stored, int virtualScreenWidth, int virtualScreenHeight);

}  // namespace ui
