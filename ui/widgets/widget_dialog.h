#pragma once
// cWidgetDialog: the base of a widget's bars, a dialog bar. A bar lives in its
// frame on the user-interface thread, paints a horizontal gradient from white to
// RGB(208, 208, 221) once started, and routes WM_WIDGET_UPDATE, its timers (on
// the desktop's timer clock), resizing and closing to virtual operations that a
// widget overrides.

#include <cstdint>

#include "ui/dialogs/kelt_dialog_bar.h"

namespace platform {
class cUiThread;
}

namespace ui {

class cWidgetFrame;

class cWidgetDialog : public CKeltDialogBar {
public:
    explicit cWidgetDialog(cWidgetFrame& frame);
    ~cWidgetDialog() override;

    // Set-up, once the bar exists: the dialog bar's start, the gradient and the
    // fonts. TRUE.
    bool OnInitDialog() override;
    virtual void OnTimer(uint64_t id);
    virtual void OnSize(int cx, int cy);
    virtual void OnClose();
    // WM_WIDGET_UPDATE; the base returns 0.
    virtual int64_t OnUpdate(uint64_t wParam, int64_t lParam);
    // The dialog bar's fonts on the bar's controls; widgets add their own.
    virtual void ApplyFonts();
    using CKeltDialogBar::ApplyFonts;

    // Calls OnTimer(id) every `periodMs` of the desktop's timer clock.
    void SetTimer(uint64_t id, uint32_t periodMs);
    void KillTimer(uint64_t id);

    cWidgetFrame& Frame() { return m_frame; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    cWidgetFrame& m_frame;
    // Kept apart from the frame: the frame is gone when its bars are destroyed.
    platform::cUiThread& m_ui;
};

}  // namespace ui
