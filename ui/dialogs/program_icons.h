#pragma once
// The program's icon resources by number, as the dialogs and buttons name them;
// the pictures come from the style's standard icons (any equivalent picture
// serves). An unknown number gives an empty icon.

#include <QIcon>
#include <cstdint>

namespace ui {

QIcon ProgramIcon(uint32_t resourceId);

}  // namespace ui
