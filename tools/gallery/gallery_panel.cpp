/*
 * Builds the gallery's sample window with fixed positions and texts, so that the skinned controls
 * can be seen side by side in several states. The controls stand in three columns, are skinned
 * together once they all exist, and the list gets its rows last. The panel comes back hidden and
 * without a parent: the caller shows it and deletes it, which deletes the controls as its
 * children. Like other Qt widgets it must be made on the user-interface thread.
 */
#include "tools/gallery/gallery_panel.h"

#include <QWidget>

#include "ui/controls/skin_button.h"
#include "ui/controls/skin_combo_box.h"
#include "ui/controls/skin_edit.h"
#include "ui/controls/skin_group_box.h"
#include "ui/controls/skin_list.h"
#include "ui/controls/skin_message.h"
#include "ui/controls/skin_static.h"
#include "ui/dialogs/program_icons.h"
#include "ui/helpers/apply_skin.h"

namespace gallery {

QWidget* CreateControlsPanel()
{
    auto* panel = new QWidget;
    panel->setWindowTitle("Kelt desktop gallery");
    panel->resize(560, 330);
    QPalette background = panel->palette();
    // palette() gives a copy, so the colour takes effect only through setPalette below.
    background.setColor(QPalette::Window, ui::SkinColour(1));
    panel->setPalette(background);
    panel->setAutoFillBackground(true);

    auto* ok = new ui::CSkinButton(panel);
    ok->setText("Connect");
    ok->SetImage(ui::ProgramIcon(20106));
    ok->setGeometry(16, 16, 160, 50);
    auto* disabled = new ui::CSkinButton(panel);
    disabled->setText("Disabled");
    disabled->setEnabled(false);
    disabled->setGeometry(16, 76, 160, 50);
    // The check box pair shows the checked and the unchecked state; the radio button is shown
    // checked only.
    auto* check = new ui::CSkinButton(panel, ui::BS_AUTOCHECKBOX | ui::BS_LEFT);
    check->setText("Always visible");
    check->setChecked(true);
    check->setGeometry(16, 136, 160, 28);
    auto* unchecked = new ui::CSkinButton(panel, ui::BS_AUTOCHECKBOX | ui::BS_LEFT);
    unchecked->setText("Sound on event");
    unchecked->setGeometry(16, 168, 160, 28);
    auto* radio = new ui::CSkinButton(panel, ui::BS_AUTORADIOBUTTON | ui::BS_LEFT);
    radio->setText("Master trigger");
    radio->setChecked(true);
    radio->setGeometry(16, 200, 160, 28);
    // BS_PUSHLIKE gives a check box the look of a push button, which stays down while checked.
    auto* pushLike = new ui::CSkinButton(panel, ui::BS_AUTOCHECKBOX | ui::BS_PUSHLIKE);
    pushLike->setText("Head light");
    pushLike->setChecked(true);
    pushLike->setGeometry(16, 240, 160, 50);

    auto* label = new ui::CSkinStatic(panel);
    label->SetText("Probe: Ball 6 mm");
    label->setGeometry(196, 16, 160, 24);
    auto* edit = new ui::CSkinEdit(panel);
    edit->setText("Editable value");
    edit->setGeometry(196, 46, 160, 26);
    auto* readOnly = new ui::CSkinEdit(panel);
    readOnly->setText("Read-only value");
    readOnly->setReadOnly(true);
    readOnly->setGeometry(196, 78, 160, 26);
    // One combo box is left without items, with a default text; the other has two items.
    auto* combo = new ui::CSkinComboBox(panel);
    combo->SetDefaultText("Choose a profile");
    combo->setGeometry(196, 112, 160, 26);
    auto* chosen = new ui::CSkinComboBox(panel);
    chosen->addItems({"BuiltIn.Default", "Custom.Shiny parts"});
    chosen->setGeometry(196, 146, 160, 26);
    auto* group = new ui::CSkinGroupBox(panel);
    group->setTitle("Scanner");
    group->setGeometry(196, 184, 160, 106);
    // A child of the panel, not of the group box, so its position is in panel coordinates: 208,
    // 214 lies inside the group's 196 to 356 by 184 to 290. Moving the group does not move it.
    auto* inGroup = new ui::CSkinStatic(panel);
    inGroup->SetText("Exposure: 350 µs");
    inGroup->setGeometry(208, 214, 140, 24);

    auto* list = new ui::CSkinList(panel);
    list->setGeometry(376, 16, 168, 274);
    list->setHeaderLabels({"Reference"});
    ui::ApplySkin(panel);
    // Inserting at the current count appends, so the rows keep the order written here.
    for (const char* name : {"Locator 1", "Locator 2", "Leapfrog A", "Leapfrog B"})
        list->InsertItem(list->topLevelItemCount(), name);
    list->SelectItem(1, false);
    return panel;
}

}  // namespace gallery
