#pragma once
// The user-interface service's message box: the platform's message box, owned by
// no window.

#include "ui/ui_services.h"

namespace ui {

class cDesktopMessageBox : public IMessageBox {
public:
    int Show(const std::string& text, const std::string& caption, uint32_t flags) override;
};

}  // namespace ui
