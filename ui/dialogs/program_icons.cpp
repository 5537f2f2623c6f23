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
        {20080, QStyle::SP_MessageBoxWarning},
        {20129, QStyle::SP_MessageBoxInformation},
        {20132, QStyle::SP_MessageBoxQuestion},
        {20104, QStyle::SP_DialogCancelButton},
        {20105, QStyle::SP_DialogIgnoreButton},
        {20106, QStyle::SP_DialogOkButton},
        {20127, QStyle::SP_BrowserStop},
        {20133, QStyle::SP_DialogRetryButton},
        {100, QStyle::SP_ComputerIcon},
        // The scanning widget: its buttons, status lights and window icons.
        {20135, QStyle::SP_FileDialogContentsView},
        {20204, QStyle::SP_FileDialogDetailedView},
        {20100, QStyle::SP_MessageBoxWarning},
        {20113, QStyle::SP_DialogApplyButton},
        {20128, QStyle::SP_MessageBoxInformation},
        {20166, QStyle::SP_MediaPlay},
        {20180, QStyle::SP_MediaPause},
        {20174, QStyle::SP_FileIcon},
        {20173, QStyle::SP_FileDialogListView},
        {20182, QStyle::SP_BrowserReload},
        {20148, QStyle::SP_MediaStop},
        {20186, QStyle::SP_DriveHDIcon},
        {20187, QStyle::SP_DriveNetIcon},
        {20188, QStyle::SP_DriveHDIcon},
        {20189, QStyle::SP_DriveNetIcon},
        {20210, QStyle::SP_DriveCDIcon},
    };
    for (const sIcon& icon : icons)
        if (icon.id == resourceId) return QApplication::style()->standardIcon(icon.picture);
    return QIcon();
}

}  // namespace ui
