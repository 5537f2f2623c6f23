#pragma once
// The arm status widget: a small always-on-top window that shows, five times a
// second, the facts its owner's source reads (the mover's snapshot and texts,
// taken under the mover lock, and the server's state); the lock is let go before
// any control is written. The owner keeps one cStatusWidget and calls it on the
// user-interface thread. The close box only leaves a "closed" note that the
// owner acts on: it ends the widget (the frame saves its state) before another
// can start. Its labels are reference texts that the bar's translation replaces;
// a click on the probe field opens the control panel at its section 3.

#include <functional>
#include <memory>

#include "ui/status/status_texts.h"
#include "ui/widgets/widget.h"
#include "ui/widgets/widget_dialog.h"
#include "ui/widgets/widget_frame.h"

class QProgressBar;

namespace ui {

class CSkinEdit;

using StatusSource = std::function<sStatusFacts()>;
// Opens the control panel at a section; true when it runs.
using ControlPanelOpener = std::function<bool(uint32_t section)>;

// The labels of the status bar, as reference texts, in their order.
inline constexpr const char* kStatusLabels[] = {"Machine",     "Probe",          "Status",        "Position",
                                                "Temperature", "Battery",        "Clients conn.", "Rate",
                                                "Reference",   "Laser tracking?"};

// Control ids of the status bar's fields.
enum eStatusField {
    kFieldMachine,
    kFieldConnection,
    kFieldProbe,
    kFieldStatus,
    kFieldPosition,
    kFieldTemperature,
    kFieldPower,
    kFieldClients,
    kFieldRate,
    kFieldReference,
    kStatusFieldCount
};

class cStatusWidgetDialog : public cWidgetDialog {
public:
    cStatusWidgetDialog(cWidgetFrame& frame, StatusSource source, ControlPanelOpener openControlPanel);
    bool OnInitDialog() override;
    void OnTimer(uint64_t id) override;
    // The framework's fonts, then "Tiny" on the labels and "TinyBold" on the fields.
    void ApplyFonts() override;
    using cWidgetDialog::ApplyFonts;

    CSkinEdit* Field(eStatusField field) const { return m_pFields[field]; }
    QProgressBar* Progress() const { return m_pProgress; }

protected:
    // The bar's own background: a gradient from RGB 9, 19, 21 to RGB 1, 66, 78.
    void paintEvent(QPaintEvent* event) override;
    // A click on the probe field.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnProbeClicked();

    StatusSource m_Source;
    ControlPanelOpener m_OpenControlPanel;
    CSkinEdit* m_pFields[kStatusFieldCount] = {};
    QProgressBar* m_pProgress = nullptr;
};

class cStatusWidget;

class cStatusWidgetFrame : public cWidgetFrame {
public:
    cStatusWidgetFrame(platform::cUiThread& ui, cStatusWidget& owner);
    int OnCreate() override;
    void OnClose() override;
    cStatusWidgetDialog* Bar() const { return static_cast<cStatusWidgetDialog*>(m_pBars[0]); }

private:
    cStatusWidget& m_Owner;
};

class cStatusWidget : public cWidget {
public:
    cStatusWidget(platform::cUiThread* ui, platform::Clock& clock, StatusSource source,
                  ControlPanelOpener openControlPanel = {});
    // The menu's command: starts the widget, or ends the running one.
    ResultCode Toggle();
    cStatusWidgetFrame* Frame() const;
    const StatusSource& Source() const { return m_Source; }
    const ControlPanelOpener& ControlPanel() const { return m_OpenControlPanel; }

protected:
    std::unique_ptr<cWidgetThread> CreateThread() override;

private:
    StatusSource m_Source;
    ControlPanelOpener m_OpenControlPanel;
};

}  // namespace ui
