/*
 * Stores a control's id as a dynamic Qt property and finds controls by comparing it.
 */
#include "ui/helpers/control_id.h"

#include <QVariant>
#include <QWidget>

namespace ui {

namespace {

constexpr const char* kControlIdProperty = "keltControlId";

}  // namespace

void SetControlId(QWidget* control, int32_t id)
{
    control->setProperty(kControlIdProperty, id);
}

int32_t ControlId(const QWidget* control)
{
    return control->property(kControlIdProperty).toInt();
}

QWidget* GetDlgItem(const QWidget* window, int32_t id)
{
    for (QObject* child : window->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        // The first match wins; id 0 matches the first child widget that has no id.
        if (control != nullptr && ControlId(control) == id) return control;
    }
    return nullptr;
}

}  // namespace ui
