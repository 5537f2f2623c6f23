#pragma once
// The light check-box and radio-button pictures of the skinned buttons, drawn for
// a dark background: icon 20192 an empty square frame, 20190 a frame around a
// filled square, 20117 an empty ring, 20116 a ring around a filled dot.

#include <QIcon>

namespace ui {

QIcon CheckBoxIcon(bool checked);
QIcon RadioButtonIcon(bool checked);

}  // namespace ui
