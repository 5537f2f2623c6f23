// The program fonts and how dialogs and dialog bars set them on their controls.
#include <gmock/gmock.h>

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>

#include "tests/ui/support/ui_fixture.h"
#include "ui/dialogs/kelt_dialog.h"
#include "ui/dialogs/kelt_dialog_bar.h"
#include "ui/dialogs/waiting_dialog.h"
#include "ui/helpers/apply_fonts.h"
#include "ui/helpers/control_id.h"
#include "ui/helpers/program_fonts.h"

namespace {

// The waiting dialog's two texts (its template's control ids).
constexpr int32_t kWaitingText1 = 20010;
// The one text of the dialog expected in the caption font; the first text gets the normal font.
constexpr int32_t kWaitingText2 = 20006;

// Faces apart so that a control's font tells which program font it got.
sFontTable Fonts()
{
    sFontTable fonts = DefaultFonts();
    for (sFontSettings& font : fonts) font.sFace = "Face " + font.sName;
    return fonts;
}

// Reads the family the control ends up with. As each font's face is built from its name, "Face
// Button" means the control got the program font "Button".
std::string FaceOf(const QWidget* control)
{
    return control->font().family().toStdString();
}

// The program fonts are shared by the whole program, so the fixture fills them with the marked
// faces before each test and empties them afterwards.
class ProgramFontsTest : public uitest::UiFixture {
protected:
    // The base fixture comes first, because OnUi needs the desktop it sets up.
    void SetUp() override
    {
        UiFixture::SetUp();
        OnUi([] { ui::CreateProgramFonts(Fonts()); });
    }
    void TearDown() override
    {
        OnUi([] { ui::CreateProgramFonts({}); });
    }
};

TEST_F(ProgramFontsTest, AFontIsMadeFromItsFaceHeightAndWeight)
{
    OnUi([] {
        sFontSettings light{"Normal", "Tahoma", 300, 14};
        ui::CreateProgramFonts(std::span(&light, 1));
        const QFont* font = ui::ProgramFont("Normal");
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->family(), "Tahoma");
        EXPECT_EQ(font->pixelSize(), 14);
        EXPECT_EQ(font->weight(), QFont::Light);
        // Creating fonts replaces the whole set: the "Button" font made in SetUp is gone, and an
        // unknown name gives null.
        EXPECT_EQ(ui::ProgramFont("Button"), nullptr);
    });
}

TEST_F(ProgramFontsTest, TheFirstOfTwoFontsWithOneNameIsFound)
{
    OnUi([] {
        // Uses the unmarked default table, where the name Caption occurs twice; the bold one
        // stands first and must be the one found.
        ui::CreateProgramFonts(DefaultFonts());
        EXPECT_EQ(ui::ProgramFont("Caption")->weight(), QFont::Bold);
    });
}

TEST_F(ProgramFontsTest, ADialogGivesButtonsTheButtonFontAndEveryOtherControlTheNormalFont)
{
    OnUi([] {
        ui::CKeltDialog dialog(1, nullptr);
        auto* button = new QPushButton(&dialog);
        auto* label = new QLabel(&dialog);
        auto* group = new QGroupBox(&dialog);
        auto* check = new QCheckBox(group);
        auto* edit = new QLineEdit(group);
        auto* toolBar = new QToolBar(&dialog);
        // Null stands for the dialog itself. The walk also reaches controls inside others: the
        // check box and the edit field sit in the group box and get different fonts.
        dialog.ApplyFonts(nullptr);
        EXPECT_EQ(FaceOf(button), "Face Button");
        EXPECT_EQ(FaceOf(label), "Face Normal");
        // Group boxes and check boxes count as buttons here, since their window class is "Button"
        // as well.
        EXPECT_EQ(FaceOf(group), "Face Button");
        EXPECT_EQ(FaceOf(check), "Face Button");
        EXPECT_EQ(FaceOf(edit), "Face Normal");
        // A dialog treats a tool bar like any other control; only the dialog bar, tested below,
        // gives it a font of its own.
        EXPECT_EQ(FaceOf(toolBar), "Face Normal");
    });
}

TEST_F(ProgramFontsTest, ADialogSetsFontsOnTheControlsOfTheWindowItIsGiven)
{
    OnUi([] {
        ui::CKeltDialog dialog(1, nullptr);
        auto* outside = new QLabel(&dialog);
        auto* panel = new QWidget(&dialog);
        auto* inside = new QLabel(panel);
        // Remembered before the call, since the label outside the panel must keep whatever face it
        // had and not a known one.
        const std::string before = FaceOf(outside);
        dialog.ApplyFonts(panel);
        EXPECT_EQ(FaceOf(inside), "Face Normal");
        EXPECT_EQ(FaceOf(outside), before);
    });
}

TEST_F(ProgramFontsTest, ABarGivesToolBarsTheToolBarFontAndLeavesAnAddressFieldAndItsFieldsAlone)
{
    OnUi([] {
        ui::CKeltDialogBar bar;
        auto* button = new QPushButton(&bar);
        auto* toolBar = new QToolBar(&bar);
        auto* group = new QGroupBox(&bar);
        auto* address = new QWidget(group);
        // Declares a plain widget to be an address field; the bar goes by this window class and
        // not by the Qt type.
        ui::SetWindowClass(address, "SysIPAddress32");
        auto* field = new QLineEdit(address);
        auto* label = new QLabel(&bar);
        // Qt passes a parent's font on to its children, and the group box does get the button
        // font, so this comparison also shows that the font does not leak into the address field
        // or the edit inside it.
        const std::string own = FaceOf(address);
        bar.ApplyFonts(nullptr);
        EXPECT_EQ(FaceOf(button), "Face Button");
        EXPECT_EQ(FaceOf(toolBar), "Face ToolBar");
        EXPECT_EQ(FaceOf(group), "Face Button");
        EXPECT_EQ(FaceOf(label), "Face Normal");
        EXPECT_EQ(FaceOf(address), own);
        EXPECT_EQ(FaceOf(field), own);
    });
}

TEST_F(ProgramFontsTest, AFontThatDoesNotExistIsNotSet)
{
    OnUi([] {
        sFontTable fonts = Fonts();
        // Renaming the entry leaves the table without a "Normal" font. The label then keeps its
        // face, while the button still gets its own font: one missing font does not stop the
        // others.
        fonts[2].sName = "Other";  // no "Normal" font
        ui::CreateProgramFonts(fonts);
        ui::CKeltDialog dialog(1, nullptr);
        auto* button = new QPushButton(&dialog);
        auto* label = new QLabel(&dialog);
        const std::string before = FaceOf(label);
        dialog.ApplyFonts(nullptr);
        EXPECT_EQ(FaceOf(button), "Face Button");
        EXPECT_EQ(FaceOf(label), before);
    });
}

TEST_F(ProgramFontsTest, ControlsHaveTheWindowClassOfTheirKindUnlessTheyDeclareOne)
{
    OnUi([] {
        QWidget window;
        auto* declared = new QLabel(&window);
        ui::SetWindowClass(declared, "SysIPAddress32");
        // The declared label would be "Static" by its type, so the last case shows that a declared
        // class goes before the type. The window owns the controls and deletes them when it goes
        // out of scope.
        const std::vector<std::pair<QWidget*, std::string>> cases = {
            {new QPushButton(&window), "Button"}, {new QCheckBox(&window), "Button"},
            {new QGroupBox(&window), "Button"},   {new QToolBar(&window), "ToolbarWindow32"},
            {new QLineEdit(&window), "Edit"},     {new QLabel(&window), "Static"},
            {declared, "SysIPAddress32"},
        };
        for (const auto& [control, windowClass] : cases) EXPECT_EQ(ui::WindowClass(control), windowClass);
    });
}

TEST_F(ProgramFontsTest, TheWaitingDialogsSecondTextHasTheCaptionFontAndItsOtherControlsTheDialogFonts)
{
    OnUi([this] {
        ui::cWaitingDlg dialog(ui, nullptr, 0);
        // Init sets the fonts, so the controls are looked up by their ids after it. The second
        // text must end with the caption font although the general rule for dialogs would give it
        // the normal one.
        dialog.Init();
        EXPECT_EQ(FaceOf(ui::GetDlgItem(&dialog, ui::kIdCancel)), "Face Button");
        EXPECT_EQ(FaceOf(ui::GetDlgItem(&dialog, kWaitingText1)), "Face Normal");
        EXPECT_EQ(FaceOf(ui::GetDlgItem(&dialog, kWaitingText2)), "Face Caption");
    });
}

}  // namespace
