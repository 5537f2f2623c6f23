#pragma once
// ApplySkin: sends KELT_SKIN_APPLY to a window and then to each of its direct
// child windows in z-order; grandchildren do not receive it. Dialogs call it once
// at the end of their set-up. Returns true.

class QWidget;

namespace ui {

bool ApplySkin(QWidget* window);

}  // namespace ui
