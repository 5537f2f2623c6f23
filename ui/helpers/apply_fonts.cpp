#include "ui/helpers/apply_fonts.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVariant>
#include <QWidget>

#include "ui/helpers/program_fonts.h"

namespace ui {

namespace {

constexpr const char* kWindowClassProperty = "keltWindowClass";

// Qt hands an unset font down from the parent; a control that keeps its own font
// is pinned to it so that the fonts its parents get do not reach it.
void KeepOwnFont(QWidget* control)
{
    QFont own = control->font();
    own.setResolveMask(QFont::AllPropertiesResolved);
    control->setFont(own);
}

// Visits the controls below `window`, each before its children, with the rule's
// choice; the children of a control whose choice says so are not visited.
template <class Visit>
void ForEachControl(QWidget* window, FontRule rule, const Visit& visit)
{
    for (QObject* child : window->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (control == nullptr || control->isWindow()) continue;
        const sFontChoice choice = rule(WindowClass(control));
        visit(control, choice);
        if (choice.visitChildren) ForEachControl(control, rule, visit);
    }
}

}  // namespace

sFontChoice DialogFontRule(const std::string& windowClass)
{
    return {windowClass == "Button" ? "Button" : "Normal", true};
}

sFontChoice DialogBarFontRule(const std::string& windowClass)
{
    if (windowClass == "Button") return {"Button", true};
    if (windowClass == "ToolbarWindow32") return {"ToolBar", true};
    if (windowClass == "SysIPAddress32") return {nullptr, false};
    return {"Normal", true};
}

void ApplyFonts(QWidget* window, FontRule rule)
{
    // First the controls that keep their font, before their parents' fonts change.
    ForEachControl(window, rule, [](QWidget* control, const sFontChoice& choice) {
        if (choice.font == nullptr) KeepOwnFont(control);
    });
    ForEachControl(window, rule, [](QWidget* control, const sFontChoice& choice) {
        if (choice.font == nullptr) return;
        if (const QFont* font = ProgramFont(choice.font); font != nullptr) control->setFont(*font);
    });
}

void SetWindowClass(QWidget* control, const std::string& windowClass)
{
    control->setProperty(kWindowClassProperty, QString::fromStdString(windowClass));
}

std::string WindowClass(const QWidget* control)
{
    if (const QVariant declared = control->property(kWindowClassProperty); declared.isValid())
        return declared.toString().toStdString();
    if (qobject_cast<const QAbstractButton*>(control) != nullptr ||
        qobject_cast<const QGroupBox*>(control) != nullptr)
        return "Button";
    if (qobject_cast<const QToolBar*>(control) != nullptr) return "ToolbarWindow32";
    if (qobject_cast<const QLineEdit*>(control) != nullptr) return "Edit";
    if (qobject_cast<const QLabel*>(control) != nullptr) return "Static";
    if (qobject_cast<const QComboBox*>(control) != nullptr) return "ComboBox";
    return control->metaObject()->className();
}

}  // namespace ui
