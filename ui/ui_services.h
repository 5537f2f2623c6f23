#pragma once
// What the mover base uses of the desktop user interface: the on-screen display,
// the service message box, the multiple-input dialog and the windows of other
// programs. All texts are UTF-8.

#include <cstdint>
#include <memory>
#include <string>

namespace ui {

using COLORREF = uint32_t;

class IOnScreenDisplay {
public:
    virtual ~IOnScreenDisplay() = default;
    virtual void SetText(const std::string& text, COLORREF colour) = 0;
};

class IMessageBox {
public:
    virtual ~IMessageBox() = default;
    // `flags` are the platform's MB_* values (platform/desktop/message_box.h).
    // The pressed button's id (1 OK, 6 Yes, 7 No).
    virtual int Show(const std::string& text, const std::string& caption, uint32_t flags) = 0;
};

// A modal dialog with rows of choices ("number=name, " items).
class IMultipleInputBox {
public:
    virtual ~IMultipleInputBox() = default;
    virtual void AddRow(const std::string& label, const std::string& choices) = 0;
    virtual bool DoModal() = 0;  // true when accepted
    virtual int64_t GetValueAsInt(int row) const = 0;
    virtual std::string GetValue(int row) const = 0;
};

class IMultipleInputBoxFactory {
public:
    virtual ~IMultipleInputBoxFactory() = default;
    virtual std::unique_ptr<IMultipleInputBox> Create(const std::string& caption) = 0;
};

// Windows of other programs, found by title.
class IDesktopWindows {
public:
    virtual ~IDesktopWindows() = default;
    // Restores the window, brings it to the foreground and flashes it three
    // times; its handle, or 0 when there is no such window.
    virtual uint32_t RestoreAndFlash(const std::string& title) = 0;
};

}  // namespace ui
