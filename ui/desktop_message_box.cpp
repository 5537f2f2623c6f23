/*
 * Passes the caller's text, caption and flags straight to the platform and returns its answer.
 */
#include "ui/desktop_message_box.h"

#include "platform/desktop/message_box.h"

namespace ui {

int cDesktopMessageBox::Show(const std::string& text, const std::string& caption, uint32_t flags)
{
    return platform::MessageBox(platform::kNoWindow, text, caption, flags);
}

}  // namespace ui
