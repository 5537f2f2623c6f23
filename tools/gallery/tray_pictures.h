#pragma once
// The gallery's picture of the operator's permanent windows: the notification
// area's menu, the arm status widget, a message of the on-screen display and the
// notification-area icon connected and disconnected, all fed with sample facts.

#include <filesystem>

namespace platform {
class cUiThread;
}

namespace gallery {

// Shows them, saves the screen as tray.png in `folder` and closes them again.
bool SaveTrayPicture(platform::cUiThread& ui, const std::filesystem::path& folder);

}  // namespace gallery
