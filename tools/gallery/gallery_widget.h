#pragma once
// The gallery's sample widget: one bar that shows the count of readings its owner
// posts (WM_WIDGET_UPDATE 1, the count) and the seconds its refresh timer counted.

#include "ui/widgets/widget.h"

namespace gallery {

class cGalleryWidget : public ui::cWidget {
public:
    using ui::cWidget::cWidget;

protected:
    std::unique_ptr<ui::cWidgetThread> CreateThread() override;
};

}  // namespace gallery
