#pragma once
// Where the USB transports read firmware: always from the firmware folder (the
// program's folder unless its owner names another), never from the current
// folder. A given path contributes only its file name.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The firmware file for `given` (a path in the system's form, "\" or "/"), or for
// `defaultName` when `given` is empty.
std::filesystem::path FirmwareFile(const std::filesystem::path& folder, std::string_view given,
                                   std::string_view defaultName);
// The text after the last "." of the file name; none when it has no ".".
std::optional<std::string> FirmwareExtension(const std::filesystem::path& file);
