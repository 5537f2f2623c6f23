#pragma once
// The tracker-server tracker's control widget: a window with one bar that shows
// the link's step and last answer, offers the measurement modes, reflectors and
// tip adapters, sends the link's raw commands and simulates the probe buttons.
// What the controls hold and do is cVentrelTrackerWidgetLogic; the bar only
// draws it and forwards the operator's clicks. The link starts the widget when
// its receive thread starts and ends it when that thread ends.

#include <QWidget>
#include <array>
#include <memory>

#include "foundation/operator/error_box.h"
#include "trackerlink/mx_widget.h"
#include "trackers/mx_tracker_widget_logic.h"
#include "ui/helpers/dialog_resizer.h"
#include "ui/widgets/widget.h"
#include "ui/widgets/widget_dialog.h"
#include "ui/widgets/widget_frame.h"

class QCheckBox;

namespace ui {

class CSkinButton;
class CSkinComboBox;
class CSkinEdit;
class IMessageBox;

class cVentrelTrackerWidgetDialog : public cWidgetDialog {
public:
    cVentrelTrackerWidgetDialog(cWidgetFrame& frame, IMXWidgetSource& source, IMessageBox* messageBox);

    // The fonts, skin, resizer anchors and controls; an error is logged and shown
    // in a box that nobody waits for. FALSE after an error.
    bool OnInitDialog() override;
    void OnTimer(uint64_t id) override;
    void OnSize(int cx, int cy) override;
    void OnClose() override {}
    int64_t OnUpdate(uint64_t wParam, int64_t lParam) override;

    // The control of a dialog id (a button, check box, list or edit), or none.
    QWidget* Control(eMXWidgetControl id) const;
    const cVentrelTrackerWidgetLogic& Logic() const { return m_Logic; }
    // Pixels per dialog unit: the average character width and the height of the
    // template's font.
    const QSize& BaseUnits() const { return m_BaseUnits; }

private:
    // Writes the logic's controls into the windows.
    void Show();
    void AddButton(eMXWidgetControl id, const char* text);
    void AddLabel(int32_t id, const char* text);
    // Gives the control its id and its place in the template.
    void Place(QWidget* control, int32_t id);

    QSize m_BaseUnits;
    cDialogResizer m_Resizer;
    cErrorBox m_ErrorBox;
    cVentrelTrackerWidgetLogic m_Logic;
    CSkinComboBox* m_pReflectors = nullptr;
    CSkinComboBox* m_pModes = nullptr;
    CSkinComboBox* m_pTips = nullptr;
    CSkinEdit* m_pStatus = nullptr;
    CSkinEdit* m_pCommandResult = nullptr;
    QCheckBox* m_pDisplayRTPos = nullptr;
    std::array<std::pair<eMXWidgetControl, CSkinButton*>, 8> m_Buttons{};
    std::size_t m_nButtons = 0;
};

class cVentrelTrackerWidget;

class cVentrelTrackerWidgetFrame : public cWidgetFrame {
public:
    cVentrelTrackerWidgetFrame(platform::cUiThread& ui, cVentrelTrackerWidget& owner);
    int OnCreate() override;
    void OnClose() override;
    cVentrelTrackerWidgetDialog* Bar() const { return static_cast<cVentrelTrackerWidgetDialog*>(m_pBars[0]); }

private:
    cVentrelTrackerWidget& m_Owner;
};

class cVentrelTrackerWidget : public cWidget, public IMXWidget {
public:
    // `messageBox` shows the failures of the mode and real-time handlers (none:
    // only logged). `desktop` null: the widget never starts.
    cVentrelTrackerWidget(platform::cUiThread* desktop, platform::Clock& clock, IMessageBox* messageBox);
    ~cVentrelTrackerWidget() override;

    // IMXWidget: the link as the data source.
    ResultCode Init(cMXAPI& source) override;
    ResultCode Close() override;
    void PostUpdate(eMXWidgetUpdate what) override;

    // Starts the widget on `source`, which outlives it (0, else a result code).
    ResultCode Start(IMXWidgetSource& source);
    cVentrelTrackerWidgetFrame* Frame() const;
    IMessageBox* MessageBox() const { return m_pMessageBox; }

protected:
    std::unique_ptr<cWidgetThread> CreateThread() override;

private:
    IMessageBox* m_pMessageBox;
    std::unique_ptr<IMXWidgetSource> m_pLinkSource;
};

}  // namespace ui
