/*
 * Turns a configured name into a path for the firmware loaders, holding a given path inside the
 * firmware folder, and extracts the extension that decides whether an image is accepted.
 */
#include "arm/transport/usb/firmware_file.h"

#include "foundation/log/log.h"
#include "platform/folders.h"
#include "platform/io/path_containment.h"

std::optional<std::filesystem::path> FirmwareFile(const std::filesystem::path& folder, std::string_view given,
                                                  std::string_view defaultName)
{
    if (given.empty()) return folder / defaultName;
    std::filesystem::path file;
    if (!platform::ResolveMaybeMissingInsideFolder(folder, platform::ToNativePath(given), file)) {
        LogError("Firmware file '%s' is outside the firmware folder '%s'", std::string(given),
                 platform::FromNativePath(folder));
        return std::nullopt;
    }
    return file;
}

std::optional<std::string> FirmwareExtension(const std::filesystem::path& file)
{
    const std::string name = file.filename().string();
    const std::size_t dot = name.rfind('.');
    // A missing dot is not the same as a trailing one: "fw" gives none, "fw." an empty text and
    // "a.b.hex" gives "hex". Case is kept.
    if (dot == std::string::npos) return std::nullopt;
    return name.substr(dot + 1);
}
