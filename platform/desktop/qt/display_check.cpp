/*
 * Tries a real X connection to learn whether the display can be opened, and words the reason when
 * it cannot.
 */
#include "platform/desktop/qt/display_check.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace platform {

std::string WhyNoDisplay()
{
    const char* platformName = std::getenv("QT_QPA_PLATFORM");
    const std::string chosen = platformName != nullptr ? platformName : "";
    if (!chosen.empty() && chosen.rfind("xcb", 0) != 0) return {};
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return "DISPLAY is not set";
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const int error = xcb_connection_has_error(connection);
    // xcb_connect returns a connection object even on failure, so it is released on both paths.
    xcb_disconnect(connection);
    if (error == 0) return {};
    return std::string("the display '") + display + "' cannot be opened";
}

}  // namespace platform
