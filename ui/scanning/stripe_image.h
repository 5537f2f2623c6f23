#pragma once
// The scanner's camera picture made smaller for the widget without losing the
// laser stripe: each pixel of the smaller picture takes the brightest value (per
// colour) of the pixels it stands for, so a stripe one camera pixel wide stays a
// continuous line on the dark picture instead of a few scattered dots. A picture
// no larger than the size asked is scaled as it is.

#include <QImage>
#include <QSize>

namespace ui {

QImage ShrinkKeepingLight(const QImage& picture, QSize size);

}  // namespace ui
