#pragma once
// CKeltMessageBox and KeltMessageBox: the one message box of the system. A
// skinned dialog that sizes itself to its text and the screen, shows the
// message-type icon of its flags and up to three skinned buttons, and answers the
// platform's IDOK .. IDNO of the button pressed; Escape and the close box answer 2.
// Flags are the platform's MB_* values: the button set (low four bits), the icon
// (0x20 question, 0x30 exclamation, 0x40 information; any other shows none) and
// 0x10000 top-most; others are ignored.
// KeltMessageBox may be called on any thread: it opens the box on the desktop's
// user-interface thread and blocks the caller until the box is answered (or the
// desktop quits: 2). A notice opens the same box and returns at once.

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

#include "ui/message_box_layout.h"

class QLabel;

namespace platform {
class IDesktop;
}

namespace ui {

class CSkinButton;
class CSkinStatic;

class CKeltMessageBox : public QDialog {
public:
    CKeltMessageBox(const std::string& caption, const std::string& text, uint32_t flags,
                    QWidget* parent = nullptr);

    const sMessageBoxLayout& Layout() const { return m_layout; }
    CSkinButton* Button(int index) const { return m_buttons.at(static_cast<std::size_t>(index)); }
    CSkinStatic* TextControl() const { return m_pText; }
    bool IsTopMost() const { return m_bTopMost; }

    void reject() override;

private:
    void Build();

    QString m_strCaption;
    QString m_strText;
    uint32_t m_nFlags;
    CSkinStatic* m_pText;
    QLabel* m_pIcon;
    std::array<CSkinButton*, 3> m_buttons{};  // left, middle, right
    bool m_bTopMost = false;
    sMessageBoxLayout m_layout;
};

int KeltMessageBox(platform::IDesktop& desktop, QWidget* parent, const std::string& text,
                   const std::string& caption, uint32_t flags);
// The same box as a notice: opened on the user-interface thread, not waited for.
void KeltMessageBoxNotice(platform::IDesktop& desktop, QWidget* parent, const std::string& text,
                          const std::string& caption, uint32_t flags);

}  // namespace ui
