#include "arm/transport/usb/firmware_file.h"

std::filesystem::path FirmwareFile(const std::filesystem::path& folder, std::string_view given,
                                   std::string_view defaultName)
{
    if (given.empty()) return folder / defaultName;
    const std::size_t slash = given.find_last_of("\\/");
    return folder / given.substr(slash == std::string_view::npos ? 0 : slash + 1);
}

std::optional<std::string> FirmwareExtension(const std::filesystem::path& file)
{
    const std::string name = file.filename().string();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    return name.substr(dot + 1);
}
