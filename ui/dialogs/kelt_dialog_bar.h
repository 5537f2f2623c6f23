#pragma once
// CKeltDialogBar: the base of the bars that widgets show. It gives each the
// dialogs' start (translated texts, the skin's background colour), a painted
// background (nothing, a two-colour gradient or a solid colour) painted straight
// into the bar, the program fonts for its controls and the program-wide message
// box with the bar as parent. User-interface thread only.

#include <QWidget>
#include <cstdint>
#include <string>

#include "ui/helpers/dialog_background.h"

namespace platform {
class IDesktop;
}

namespace ui {

// The light blue-grey end of a bar's gradient.
inline constexpr COLORREF kBarGradientTo = 0xE0D5D5;

class CKeltDialogBar : public QWidget, public cDialogBackground {
public:
    // `desktop` opens the message boxes the bar shows; none: they run here.
    explicit CKeltDialogBar(QWidget* parent = nullptr, platform::IDesktop* desktop = nullptr);
    ~CKeltDialogBar() override;

    // The bar's start, once its controls exist: translated texts, the skin's
    // background colour. Derived bars call it first. TRUE.
    virtual bool OnInitDialog();
    // Sets the program fonts on the controls of `window` (this bar when null) and
    // their children: buttons "Button", tool bars "ToolBar", the others "Normal";
    // an address field and its fields keep their own.
    void ApplyFonts(QWidget* window);
    void DrawBackground(QPainter& painter, const QRect* area);
    int MessageBox(const std::string& text, const std::string& caption, uint32_t flags);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    platform::IDesktop* m_pDesktop;
};

}  // namespace ui
