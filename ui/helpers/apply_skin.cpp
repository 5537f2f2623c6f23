#include "ui/helpers/apply_skin.h"

#include <QCoreApplication>
#include <QWidget>

#include "ui/controls/skin_message.h"

namespace ui {

bool ApplySkin(QWidget* window)
{
    QEvent apply(KeltSkinApplyEvent());
    QCoreApplication::sendEvent(window, &apply);
    // Children in stacking order, bottom first: the order they were made in.
    for (QObject* child : window->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (control == nullptr || control->isWindow()) continue;
        QEvent event(KeltSkinApplyEvent());
        QCoreApplication::sendEvent(control, &event);
    }
    return true;
}

}  // namespace ui
