#pragma once
// Whether the desktop's windows can reach a display before Qt is asked to: Qt's
// X11 platform ends the process when the display it is given cannot be opened (an
// ended session, a unit that inherited DISPLAY, a lapsed ssh forwarding).
// With the X11 platform (QT_QPA_PLATFORM unset or "xcb"), the display DISPLAY
// names is opened and closed again; another platform (offscreen in tests) is
// trusted to start. Both variables are read from the process's environment, as
// Qt reads them. Empty: the display can be used; else why not, for the log.

#include <string>

namespace platform {

std::string WhyNoDisplay();

}  // namespace platform
