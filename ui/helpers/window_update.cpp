/*
 * Gives Qt widgets the calls and results of the platform's window functions, and adds variants
 * that look at the present state first and pass a real change on to the plain functions.
 */
#include "ui/helpers/window_update.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace ui {

bool EnableWindow(QWidget* window, bool enable)
{
    // Read before the change. A widget also counts as disabled while its parent is.
    const bool wasDisabled = !window->isEnabled();
    window->setEnabled(enable);
    return wasDisabled;
}

bool ShowWindow(QWidget* window, int command)
{
    const bool wasVisible = window->isVisible();
    if (command == SW_HIDE) {
        window->hide();
    } else {
        // SW_SHOWNA and the like show the window without activating it.
        window->setAttribute(Qt::WA_ShowWithoutActivating, command == SW_SHOWNA);
        window->show();
    }
    return wasVisible;
}

QString GetWindowText(const QWidget* window)
{
    // SetWindowText tests the same kinds in the same order, so the comparison in
    // SetWindowTextIfChanged reads the very text that would be replaced.
    if (const auto* label = qobject_cast<const QLabel*>(window)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(window)) return button->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(window)) return edit->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(window)) return group->title();
    return window->windowTitle();
}

void SetWindowText(QWidget* window, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(window))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(window))
        button->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(window))
        edit->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(window))
        group->setTitle(text);
    else
        window->setWindowTitle(text);
}

bool EnableWindowIfChanged(QWidget* window, bool enable)
{
    // Both paths give `enable`: a real change to enabled returns true because the window was
    // disabled, a real change to disabled returns false.
    if (window->isEnabled() == enable) return enable;
    return EnableWindow(window, enable);
}

void SetWindowTextIfChanged(QWidget* window, const QString& text)
{
    if (GetWindowText(window) != text) SetWindowText(window, text);
}

bool ShowWindowIfChanged(QWidget* window, int command)
{
    const bool visible = window->isVisible();
    // Only SW_SHOW and SW_HIDE can be skipped; any other command goes to ShowWindow even when the
    // window is visible. A skipped call returns true, for a hidden window too, whereas ShowWindow
    // returns the earlier visibility.
    if ((command == SW_SHOW && visible) || (command == SW_HIDE && !visible)) return true;
    return ShowWindow(window, command);
}

bool EnableWindowAndRepaint(QWidget* control, bool enable)
{
    if (control->isEnabled() != enable) return EnableWindow(control, enable);
    control->update();
    return enable;
}

}  // namespace ui
