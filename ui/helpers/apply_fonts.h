#pragma once
// ApplyFonts: sets the program fonts on the child controls of a window, the
// children in stacking order, each one before its own children. A rule chooses,
// by the control's window class, the font it gets and whether its children are
// visited; a program font that does not exist is not set.
// WindowClass: a control's window class. A control may declare its own with
// SetWindowClass; otherwise buttons, check boxes, radio buttons and group boxes
// are "Button", tool bars "ToolbarWindow32", line edits "Edit", labels "Static",
// combo boxes "ComboBox" and other widgets their C++ class name.

#include <string>

class QWidget;

namespace ui {

struct sFontChoice {
    const char* font;  // the program font's name; null: the control keeps its own
    bool visitChildren;
};

using FontRule = sFontChoice (*)(const std::string& windowClass);

// Dialogs: "Button" gets the Button font, every other class the Normal font.
sFontChoice DialogFontRule(const std::string& windowClass);
// Dialog bars: "Button" the Button font, "ToolbarWindow32" the ToolBar font,
// "SysIPAddress32" (an address field) and its fields keep theirs, every other
// class the Normal font.
sFontChoice DialogBarFontRule(const std::string& windowClass);

void ApplyFonts(QWidget* window, FontRule rule);

void SetWindowClass(QWidget* control, const std::string& windowClass);
std::string WindowClass(const QWidget* control);

}  // namespace ui
