#pragma once
// Starts the control-panel program at one of its sections, or brings the running
// one to the front. The program is "KeltControlPanel.exe" of the program folder
// (or of `folder` when it is given), started directly with an argument vector
// ("<path>" "-section=<n>"), never through a shell. True when the control panel
// runs (started now or before); false when it could not be started (the reason is
// logged and shown in a message box titled "Kelt Control Panel").

#include <cstdint>
#include <filesystem>

namespace ui {
class IDesktopWindows;
class IMessageBox;
}  // namespace ui

inline constexpr const char* kControlPanelProgram = "KeltControlPanel.exe";
// The named mutex the running control panel holds.
inline constexpr const char* kControlPanelMutex = "Global\\KeltControlPanelMutex";

bool OpenControlPanel(uint32_t section, ui::IDesktopWindows* windows, ui::IMessageBox* messageBox,
                      const std::filesystem::path& folder = {});
