#pragma once
// The scanning widget: a small always-on-top window beside a laser line scanner
// on the arm. The header holds the operator's controls (control panel, status
// light, point and stripe counters, exposure, sensor off, depth gauge, profile
// list), the main bar the status in words and colour over the scanner's stripe
// image with the diagnostics, the footer the arm's speed against the profile's
// limit. The compact state (3) shows only a vertical depth gauge. The close box
// minimises the window: the scanner ends the widget (FreeWidget) when it closes.
// What the bars show and do is cScanningWidgetLogic; the bars draw it.

#include <QImage>
#include <memory>
#include <string>

#include "scanners/scanning_widget_port.h"
#include "ui/scanning/scanning_widget_logic.h"
#include "ui/widgets/widget.h"
#include "ui/widgets/widget_dialog.h"
#include "ui/widgets/widget_frame.h"

class IScanningWidgetSource;

namespace ui {

class CSkinButton;
class CSkinComboBox;
class IMessageBox;
class cDrawnText;
class cGradientGauge;
class cScanningWidget;

// Control ids of the bars.
enum eScanningControl : int {
    SCW_ControlPanel = 142,
    SCW_StatusLight = 144,
    SCW_Points = 145,
    SCW_Stripes = 146,
    SCW_Exposure = 147,
    SCW_SensorOff = 155,
    SCW_SpeedGauge = 1041,
    SCW_Status = 1046,
    SCW_DepthGauge = 1049,
    SCW_Diagnostics = 1058,
    SCW_Profiles = 1142,
};

// Frame states of the scanning widget.
inline constexpr int32_t kScanStateNormal = 0;
inline constexpr int32_t kScanStateLarge = 2;
inline constexpr int32_t kScanStateCompact = 3;

// The main bar: the status text and the diagnostics drawn over the stripe image.
class cScanningWidgetDialog : public cWidgetDialog {
public:
    cScanningWidgetDialog(cWidgetFrame& frame, cScanningWidgetLogic& logic);
    bool OnInitDialog() override;
    int64_t OnUpdate(uint64_t wParam, int64_t lParam) override;

    // Takes the scanner's image (its picture is made now).
    void SetImage(Pellkit::CImage& image, bool immediate);
    void SetShowImage(bool show) { m_bShowImage = show; }
    bool ShowsImage() const { return m_bShowImage; }
    bool HasImage() const { return !m_Image.isNull(); }
    std::string StatusText() const;
    COLORREF StatusColour() const;
    std::string DiagnosticsText() const;
    bool ShowsDiagnostics() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayOutTexts();

    cScanningWidgetLogic& m_Logic;
    QImage m_Image;
    bool m_bShowImage = true;
    cDrawnText* m_pStatus = nullptr;       // 1046
    cDrawnText* m_pDiagnostics = nullptr;  // 1058
};

// The header: the operator's controls.
class cScanningWidgetDialogHeader : public cWidgetDialog {
public:
    cScanningWidgetDialogHeader(cWidgetFrame& frame, cScanningWidgetLogic& logic);
    bool OnInitDialog() override;
    int64_t OnUpdate(uint64_t wParam, int64_t lParam) override;
    // In compact mode the depth gauge turns vertical.
    void SetCompact(bool compact);
    bool IsCompact() const { return m_bCompact; }

    QWidget* Control(eScanningControl id) const;
    void OnExpTime();
    void OnSensorOff();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CSkinButton* AddButton(eScanningControl id, uint32_t icon, int iconSize, uint32_t tip);
    void Show(const sScanningHeaderView& view);
    void ShowProfiles(const sScanningProfileList& list);

    cScanningWidgetLogic& m_Logic;
    bool m_bCompact = false;
    CSkinButton* m_pControlPanel = nullptr;
    CSkinButton* m_pStatusLight = nullptr;
    CSkinButton* m_pPoints = nullptr;
    CSkinButton* m_pStripes = nullptr;
    CSkinButton* m_pExposure = nullptr;
    CSkinButton* m_pSensorOff = nullptr;
    cGradientGauge* m_pDepth = nullptr;
    CSkinComboBox* m_pProfiles = nullptr;
};

// The footer: the speed gauge.
class cScanningWidgetDialogFooter : public cWidgetDialog {
public:
    cScanningWidgetDialogFooter(cWidgetFrame& frame, cScanningWidgetLogic& logic);
    bool OnInitDialog() override;
    int64_t OnUpdate(uint64_t wParam, int64_t lParam) override;
    cGradientGauge* Gauge() const { return m_pSpeed; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    cScanningWidgetLogic& m_Logic;
    cGradientGauge* m_pSpeed = nullptr;
};

class cScanningWidgetFrame : public cWidgetFrame {
public:
    cScanningWidgetFrame(platform::cUiThread& ui, cScanningWidget& owner);
    ~cScanningWidgetFrame() override;
    int OnCreate() override;
    void OnClose() override {}
    void OnSysCommand(uint32_t id) override;
    int64_t OnUpdate(uint64_t wParam, int64_t lParam) override;
    void OnSize(int cx, int cy) override;
    void OnDestroy() override;
    void OnTimer(uint64_t id);

    cScanningWidgetDialog* Main() const { return static_cast<cScanningWidgetDialog*>(m_pBars[0]); }
    cScanningWidgetDialogHeader* Header() const
    {
        return static_cast<cScanningWidgetDialogHeader*>(m_pBars[1]);
    }
    cScanningWidgetDialogFooter* Footer() const
    {
        return static_cast<cScanningWidgetDialogFooter*>(m_pBars[2]);
    }
    cGradientGauge* CompactGauge() const { return m_pDepth; }
    uint32_t IconId() const { return m_nIcon; }

protected:
    void RecalcLayout() override;

private:
    // Shows the bars or the compact gauge for the current state.
    void ApplyStateLayout();
    void SetIcon(uint32_t icon);

    cScanningWidget& m_Owner;
    cScanningWidgetLogic m_Logic;
    cGradientGauge* m_pDepth = nullptr;
    uint32_t m_nIcon = 0;
};

class cScanningWidget : public cWidget, public IScanningWidget {
public:
    // `source` outlives the widget; `messageBox` shows the commands' failures
    // (none: only logged); `desktop` null: the widget never starts.
    cScanningWidget(platform::cUiThread* desktop, platform::Clock& clock, IScanningWidgetSource& source,
                    IMessageBox* messageBox);
    ~cScanningWidget() override;

    // IScanningWidget.
    ResultCode Init() override;
    ResultCode Close() override;
    bool IsRunning() const override { return cWidget::IsRunning(); }
    void PostSettingsChanged() override;

    // User-interface thread: the running widget's frame, or null.
    cScanningWidgetFrame* Frame() const;
    IScanningWidgetSource& Source() const { return m_Source; }
    IMessageBox* MessageBox() const { return m_pMessageBox; }

protected:
    std::unique_ptr<cWidgetThread> CreateThread() override;

private:
    IScanningWidgetSource& m_Source;
    IMessageBox* m_pMessageBox;
};

}  // namespace ui
