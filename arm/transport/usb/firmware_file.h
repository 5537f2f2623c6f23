#pragma once
// Where the USB transports read firmware: from the firmware folder (the program's
// folder unless its owner names another), never from the current folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The firmware file for `given` (a path in the system's form, "\" or "/"), or the
// folder's `defaultName` when `given` is empty. A relative path is taken from the
// folder. A path that leads outside the folder (through "..", a symbolic link or
// an absolute path elsewhere) is refused: none, with the error "Firmware file
// '<given>' is outside the firmware folder '<folder>'" logged.
std::optional<std::filesystem::path> FirmwareFile(const std::filesystem::path& folder, std::string_view given,
                                                  std::string_view defaultName);
// The text after the last "." of the file name; none when it has no ".".
std::optional<std::string> FirmwareExtension(const std::filesystem::path& file);
