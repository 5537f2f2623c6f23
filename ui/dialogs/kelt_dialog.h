#pragma once
// CKeltDialog: the base of the system's modal dialogs. It gives each the program
// icon, optional top-most placement (with the taskbar button flashed) or bring to
// front, translated texts (the caption and the texts of its direct controls that
// are reference texts), a painted background (nothing, a two-colour gradient or,
// by default, the skin's background colour) and the program-wide message box
// with the dialog as parent. With a registry key it restores its position and
// size from "Position" and "Size" (two numbers joined by "," or ";") under
// HKEY_LOCAL_MACHINE when it starts and saves them when it ends.
// OnInitDialog runs once, before the dialog is first shown or when Init is
// called; subclasses call the base's first. User-interface thread only.
// OpenKeltDialog opens a dialog from any thread and waits for its result.

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

#include "ui/helpers/dialog_background.h"

namespace platform {
class IDesktop;
}

namespace ui {

inline constexpr uint32_t kDialogTopMost = 0x10000;
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

class CKeltDialog : public QDialog, public cDialogBackground {
public:
    // `desktop` opens the message boxes the dialog shows; none: they run here.
    CKeltDialog(int templateId, QWidget* parent, platform::IDesktop* desktop = nullptr);
    ~CKeltDialog() override;

    // Runs OnInitDialog unless it ran.
    void Init();
    virtual bool OnInitDialog();
    virtual bool RestorePlacement(int ignored);
    // Sets the program fonts on the controls of `window` (this dialog when null)
    // and their children: buttons the "Button" font, the others "Normal".
    void ApplyFonts(QWidget* window);
    void DrawBackground(QPainter& painter, const QRect* area);
    int MessageBox(const std::string& text, const std::string& caption, uint32_t flags);
    // The dialog's end: saves the placement, then closes with `result`.
    void done(int result) override;
    // Escape and the close box: 2 (IDCANCEL).
    void reject() override;

    void setVisible(bool visible) override;

    int TemplateId() const { return m_nTemplateID; }
    bool IsTopMost() const { return m_bTopMost; }

    std::string m_strRegistryKey;
    bool m_bTopMost = false;
    bool m_bBringToFront = false;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void SavePlacement();

    const int m_nTemplateID;
    platform::IDesktop* m_pDesktop;
    bool m_bInitialised = false;
};

// KeltMessageBox with `parent` on `desktop`; without a desktop the box runs here.
int ShowDialogMessageBox(platform::IDesktop* desktop, QWidget* parent, const std::string& text,
                         const std::string& caption, uint32_t flags);

// Opens the dialog that `make` builds on the desktop's user-interface thread and
// blocks the caller until it ends; `ended` reads the dialog there before it goes.
// Returns its result, or 2 (IDCANCEL) when the desktop quits first.
int OpenKeltDialog(platform::IDesktop& desktop, const std::function<CKeltDialog*()>& make,
                   const std::function<void(CKeltDialog&, int)>& ended = {});

}  // namespace ui
