#pragma once
// Helpers that change a window's enabled state, text or visibility only when the
// value differs, so a refresh that changes nothing repaints nothing, and the
// platform's calls they build on. A window's text is a label's, a button's or an
// edit field's text, else its title. Show commands and results are the
// platform's: SW_HIDE 0, SW_SHOW 5, SW_SHOWNA 8; EnableWindow returns whether the
// window was disabled, ShowWindow whether it was visible.

#include <QString>

class QWidget;

namespace ui {

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_SHOWNA = 8;

bool EnableWindow(QWidget* window, bool enable);
bool ShowWindow(QWidget* window, int command);
QString GetWindowText(const QWidget* window);
void SetWindowText(QWidget* window, const QString& text);

bool EnableWindowIfChanged(QWidget* window, bool enable);
void SetWindowTextIfChanged(QWidget* window, const QString& text);
bool ShowWindowIfChanged(QWidget* window, int command);
// Enables or disables the control when that changes its state (the platform's
// result); else repaints it whole in its skinned colours and returns `enable`.
bool EnableWindowAndRepaint(QWidget* control, bool enable);

}  // namespace ui
