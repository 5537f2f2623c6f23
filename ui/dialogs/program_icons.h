#pragma once
// The program's icon resources by number, as the tray, the menus, the dialogs and
// the widgets name them. Their pictures are our own drawings, shipped as
// Icons/<number>.png (32 x 32) in the shipped data (platform::ShippedDataFolder;
// `kelt-gallery --draw-icons data/Icons` draws them anew). A number without a
// picture gives an empty icon.

#include <QIcon>
#include <cstdint>
#include <string>

namespace ui {

// Every icon number the desktop shows: each has a picture.
inline constexpr uint32_t kProgramIconIds[] = {
    100,   20080, 20100, 20101, 20104, 20105, 20106, 20110, 20113, 20116, 20117, 20120, 20127, 20128,
    20129, 20132, 20133, 20134, 20135, 20141, 20142, 20143, 20145, 20146, 20147, 20148, 20166, 20170,
    20173, 20174, 20180, 20182, 20183, 20186, 20187, 20188, 20189, 20190, 20192, 20203, 20204, 20210,
    20213, 20214, 20215, 20216, 20217, 20218, 20219, 20225, 20226, 20227, 20228, 20229,
};

// The file name of an icon number's picture ("20141.png").
std::string ProgramIconFile(uint32_t resourceId);

QIcon ProgramIcon(uint32_t resourceId);

}  // namespace ui
