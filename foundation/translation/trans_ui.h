#pragma once
// What the translation engine needs of the desktop's menus and windows, so that
// cTransEngine::TranslateMenu and cTransEngine::TranslateWindow can replace their
// reference-language texts. The desktop layer implements these over its menus and
// windows; the engine only reads and writes texts through them.

#include <string>
#include <string_view>
#include <vector>

class ITransMenu;

// One menu item as the engine reads and writes it.
struct sTransMenuItem {
    bool bString = false;  // a text item
    std::string sText;
    ITransMenu* pSubMenu = nullptr;  // null when the item opens no sub-menu
};

class ITransMenu {
public:
    virtual ~ITransMenu() = default;
    virtual int GetMenuItemCount() = 0;
    // Read and write the item at `position` (from 0). False, with the Win32 error
    // in the thread's last error, when that fails.
    virtual bool GetMenuItemInfo(int position, sTransMenuItem& item) = 0;
    virtual bool SetMenuItemInfo(int position, const sTransMenuItem& item) = 0;
};

class ITransWindow {
public:
    virtual ~ITransWindow() = default;
    virtual std::string GetWindowText() = 0;
    virtual void SetWindowText(std::string_view text) = 0;
    // The direct child windows, not their children.
    virtual std::vector<ITransWindow*> GetChildWindows() = 0;
};
