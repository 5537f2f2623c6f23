/*
 * Maps an icon number to its picture file, 100 to "100.png", and loads it from the shipped data.
 */
#include "ui/dialogs/program_icons.h"

#include <filesystem>

#include "platform/shipped_data.h"

namespace ui {

std::string ProgramIconFile(uint32_t resourceId)
{
    return std::to_string(resourceId) + ".png";
}

QIcon ProgramIcon(uint32_t resourceId)
{
    const std::filesystem::path file = platform::ShippedDataFolder() / "Icons" / ProgramIconFile(resourceId);
    std::error_code error;
    // The error_code form returns false here instead of throwing.
    if (!std::filesystem::is_regular_file(file, error)) return QIcon();
    return QIcon(QString::fromStdString(file.string()));
}

}  // namespace ui
