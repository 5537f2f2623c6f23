#include "ui/dialogs/program_icons.h"

#include <QApplication>
#include <QStyle>

namespace ui {

QIcon ProgramIcon(uint32_t resourceId)
{
    struct sIcon {
        uint32_t id;
        QStyle::StandardPixmap picture;
    };
    static constexpr sIcon icons[] = {
        {20080, QStyle::SP_MessageBoxWarning},  {20129, QStyle::SP_MessageBoxInformation},
        {20132, QStyle::SP_MessageBoxQuestion}, {20104, QStyle::SP_DialogCancelButton},
        {20105, QStyle::SP_DialogIgnoreButton}, {20106, QStyle::SP_DialogOkButton},
        {20127, QStyle::SP_BrowserStop},        {20133, QStyle::SP_DialogRetryButton},
        {100, QStyle::SP_ComputerIcon},
    };
    for (const sIcon& icon : icons)
        if (icon.id == resourceId) return QApplication::style()->standardIcon(icon.picture);
    return QIcon();
}

}  // namespace ui
