#pragma once
// The on-screen display: one short message at a time in large bold letters across
// the primary screen, frameless, above every window, letting clicks through, with
// no background but the letters (and a picture behind them): pure black is the
// transparent colour, and the window is shaped to the pixels that are not black,
// so that only they cover the desktop, with or without a compositor. The setters may be
// called from any thread: they post the change to the user-interface thread,
// which owns every field. A message shows 100 ms after it was set and stays its
// display time; a new one replaces it at once.

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <string>

#include "foundation/operator/ui_services.h"
#include "ui/osd/osd_layout.h"

namespace platform {
class cUiThread;
}

namespace ui {

inline constexpr COLORREF kOSDDefaultColour = 0x0AF00A;  // RGB 10, 240, 10

class cOSDWnd : public QWidget, public IOnScreenDisplay {
public:
    // User-interface thread. `position` is the option OSD_Position.
    cOSDWnd(platform::cUiThread& ui, int32_t position);
    ~cOSDWnd() override;

    void SetText(const std::string& text, COLORREF colour) override;
    void SetBigText(const std::string& text, COLORREF colour);
    // A picture (an image file) behind the text for `displayTimeMs`; the display
    // time before it comes back once it has gone.
    void SetPictureText(const std::string& picturePath, const std::string& text, uint32_t displayTimeMs,
                        COLORREF colour) override;

    // User-interface thread: what is on show or pending.
    const std::string& Text() const { return m_Text; }
    COLORREF Colour() const { return m_Colour; }
    bool BigFont() const { return m_bBigFont; }
    uint32_t DisplayTime() const { return m_DisplayTimeMs; }
    const std::string& Picture() const { return m_Picture; }
    eOSDAlign Align() const { return m_Placement.align; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Replace(std::string text, COLORREF colour, bool bigFont);
    // The message as shown: black, the picture, then the text.
    QImage Render() const;
    void OnShowTimer();
    void OnHideTimer();

    platform::cUiThread& m_ui;
    sOSDPlacement m_Placement;
    QFont m_NormalFont;
    QFont m_BigFont;
    bool m_bBigFont = false;
    std::string m_Text;
    COLORREF m_Colour = kOSDDefaultColour;
    uint32_t m_DisplayTimeMs = 0;  // 0: automatic
    uint32_t m_SavedDisplayTimeMs = 0;
    // A picture message is pending or showing: its display time goes at the next hide.
    bool m_bPictureTime = false;
    std::string m_Picture;
};

}  // namespace ui
