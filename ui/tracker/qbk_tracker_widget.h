#pragma once
// The QBK tracker's control widget: a window of fixed size with one bar of two
// pages, the main page (status line, target list, measuring commands) and the
// settings page (profile with its accuracy or parameter, Initialize, Relatch,
// reflector search). What the controls hold and do is
// cVentrelTrackerQBKWidgetLogic; the bar draws it and forwards the operator's
// clicks. The mover starts the widget once connected and ends it at its
// close-down; the close box only minimises the window.

#include <QWidget>
#include <map>
#include <memory>

#include "foundation/operator/error_box.h"
#include "trackers/qbk/qbk_widget.h"
#include "trackers/qbk/qbk_widget_logic.h"
#include "ui/helpers/control_groups.h"
#include "ui/helpers/dialog_resizer.h"
#include "ui/widgets/widget.h"
#include "ui/widgets/widget_dialog.h"
#include "ui/widgets/widget_frame.h"

namespace ui {

class CSkinButton;
class CSkinComboBox;
class CSkinEdit;
class CSkinStatic;
class IMessageBox;

// The refresh timer; it also posts the first refresh at the start.
inline constexpr uint64_t kQBKRefreshTimer = 0x750;
inline constexpr uint32_t kQBKRefreshMs = 200;

class cVentrelTrackerQBKWidgetDialog : public cWidgetDialog {
public:
    cVentrelTrackerQBKWidgetDialog(cWidgetFrame& frame, IQBKWidgetSource& source, IMessageBox* messageBox);

    // The mover, skin, buttons, pages, lists and the refresh timer; an error is
    // logged and shown in a box that nobody waits for. FALSE after an error.
    bool OnInitDialog() override;
    void OnTimer(uint64_t id) override;
    void OnSize(int cx, int cy) override;
    void OnClose() override {}
    int64_t OnUpdate(uint64_t wParam, int64_t lParam) override;
    // Labels, buttons and lists get the Tiny font, edits TinyBold.
    void ApplyFonts() override;
    using cWidgetDialog::ApplyFonts;
    // F2: the first shown of Start, Stop and Measure.
    void OnF2();

    // The control of a dialog id, or none.
    QWidget* Control(int32_t id) const;
    const cVentrelTrackerQBKWidgetLogic& Logic() const { return m_Logic; }
    const cControlGroups& Pages() const { return m_Pages; }

private:
    // Writes the logic's controls into the windows.
    void Show();
    CSkinButton* AddButton(int32_t id, uint32_t style);
    CSkinStatic* AddLabel(int32_t id, const char* text);
    void Place(QWidget* control, int32_t id);

    IQBKWidgetSource& m_Source;
    QSize m_BaseUnits;
    cDialogResizer m_Resizer;
    cErrorBox m_ErrorBox;
    cVentrelTrackerQBKWidgetLogic m_Logic;
    cControlGroups m_Pages;
    std::map<int32_t, QWidget*> m_Controls;
    CSkinEdit* m_pInformation = nullptr;
    CSkinComboBox* m_pTargets = nullptr;
    CSkinComboBox* m_pProfiles = nullptr;
    CSkinComboBox* m_pAccuracy = nullptr;
    CSkinEdit* m_pParameter = nullptr;
    CSkinStatic* m_pParameterLabel = nullptr;
    CSkinStatic* m_pUnitLabel = nullptr;
    CSkinButton* m_pRelatch = nullptr;
    CSkinButton* m_pStableProbing = nullptr;
};

class cVentrelTrackerQBKWidget;

class cVentrelTrackerQBKWidgetFrame : public cWidgetFrame {
public:
    cVentrelTrackerQBKWidgetFrame(platform::cUiThread& ui, cVentrelTrackerQBKWidget& owner);
    int OnCreate() override;
    // A close from elsewhere ends the widget without waiting.
    void OnClose() override;
    // The close command minimises instead.
    void OnSysCommand(uint32_t id) override;
    cVentrelTrackerQBKWidgetDialog* Bar() const
    {
        return static_cast<cVentrelTrackerQBKWidgetDialog*>(m_pBars[0]);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    cVentrelTrackerQBKWidget& m_Owner;
};

class cVentrelTrackerQBKWidget : public cWidget, public IQBKWidget {
public:
    // `messageBox` shows the commands' failures (none: only logged). `desktop`
    // null: the widget never starts.
    cVentrelTrackerQBKWidget(platform::cUiThread* desktop, platform::Clock& clock, IMessageBox* messageBox);
    ~cVentrelTrackerQBKWidget() override;

    ResultCode Init(IQBKWidgetSource& source) override;
    // Forgets the mover (waiting for a command that uses it), then ends the widget.
    ResultCode Close() override;
    void PostUpdate(uint32_t code) override;

    cVentrelTrackerQBKWidgetFrame* Frame() const;
    IMessageBox* MessageBox() const { return m_pMessageBox; }

protected:
    std::unique_ptr<cWidgetThread> CreateThread() override;

private:
    IMessageBox* m_pMessageBox;
};

}  // namespace ui
