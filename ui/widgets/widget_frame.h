#pragma once
// cWidgetFrame: a widget's top-level window. It docks up to three bars one below
// the other, keeps a table of client sizes per frame state, snaps to the screen
// edges and the taskbar, keeps itself on its monitor, offers the always-visible
// switch and the opacity choice in its system menu (the window's context menu),
// turns maximise into a cycle through its size table, and saves its position,
// size, state, always-visible flag and opacity under
// "Software\Halvik\Kelt\Service\<key name>" when it is destroyed.
// User-interface thread only.

#include <QWidget>
#include <array>
#include <cstdint>
#include <string>

#include "ui/widget_frame_rules.h"

class QAction;
class QMenu;

namespace platform {
class cUiThread;
}

namespace ui {

class cWidgetDialog;

// System commands, as the platform numbers them.
inline constexpr uint32_t SC_MINIMIZE = 0xF020;
inline constexpr uint32_t SC_MAXIMIZE = 0xF030;
inline constexpr uint32_t SC_CLOSE = 0xF060;
inline constexpr uint32_t SC_RESTORE = 0xF120;
inline constexpr uint32_t kSysCommandAlwaysVisible = 0x600;
inline constexpr uint32_t kSysCommandOpacity20 = 0x610;  // 0x620, 0x630, 0x640, 0x650: 40 .. 100 %

// What LoadState reads.
inline constexpr int32_t kLoadPosition = 1;
inline constexpr int32_t kLoadSize = 2;
inline constexpr int32_t kLoadAlwaysVisible = 4;
inline constexpr int32_t kLoadFrameState = 8;
inline constexpr int32_t kLoadOpacity = 16;

class cWidgetFrame : public QWidget {
public:
    // `keyName` empty: the frame keeps no state.
    cWidgetFrame(platform::cUiThread& ui, const std::string& keyName);
    ~cWidgetFrame() override;

    virtual bool LoadState(int32_t mask);
    virtual bool SaveState();
    // WM_WIDGET_UPDATE: the base hands it to each bar (main, second, third).
    virtual int64_t OnUpdate(uint64_t wParam, int64_t lParam);
    // Run last by every widget's own creation, after its bars, title, default
    // position and size rows; 0, or -1 after an error.
    virtual int OnCreate();
    // The close box: the base keeps the widget open.
    virtual void OnClose();
    virtual void OnSize(int cx, int cy);
    virtual void OnSysCommand(uint32_t id);
    // Before the window goes: saves the state.
    virtual void OnDestroy();

    void SetStateSizes(int32_t state, int32_t cx, int32_t cy, int32_t minCx, int32_t minCy, int32_t maxCx,
                       int32_t maxCy);
    void FitToMonitor(int32_t clientCx, int32_t clientCy);
    void ReapplyFrame();
    bool SetOpacity(int32_t percent);

    platform::cUiThread& Ui() { return m_ui; }
    // The layered style is on (opacity below 100) and its alpha.
    bool IsLayered() const { return m_bLayered; }
    int32_t Alpha() const { return m_nAlpha; }
    bool IsToolWindow() const { return m_bToolWindow; }
    bool IsTopMost() const;
    QMenu* SystemMenu() const { return m_pSystemMenu; }
    QMenu* OpacityMenu() const { return m_pOpacityMenu; }
    const std::string& RegistryKey() const { return m_sRegistryKey; }

    std::array<cWidgetDialog*, 3> m_pBars{};  // main, second, third; owned (children)
    bool m_bAlwaysVisible = true;
    sPosition m_ptDefault;
    int32_t m_nPreviousState = kFrameStateNormal;
    int32_t m_nCurrentState = kFrameStateNormal;
    FrameSizeTable m_StateSizes;
    sPosition m_ptPosition;
    int32_t m_cxClient = 0, m_cyClient = 0;
    int32_t m_cxSaved = 0, m_cySaved = 0;
    int32_t m_nDefaultOpacity = kMaxOpacity;
    int32_t m_nOpacity = kMaxOpacity;
    int32_t m_nLoadMask = kLoadPosition | kLoadSize | kLoadAlwaysVisible | kLoadFrameState | kLoadOpacity;
    bool m_bOpacityAllowed = true;

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void SetToolWindow(bool toolWindow);
    // Docks the bars one below the other, the last one filling the rest.
    virtual void RecalcLayout();

private:
    void BuildSystemMenu();
    void ApplyStateLimits();
    void SetTopMost(bool topMost);
    QSize Border() const;
    sBox WorkAreaNear(sPosition position) const;

    platform::cUiThread& m_ui;
    std::string m_sRegistryKey;
    QMenu* m_pSystemMenu = nullptr;
    QMenu* m_pOpacityMenu = nullptr;
    QAction* m_pAlwaysVisibleItem = nullptr;
    bool m_bLayered = false;
    int32_t m_nAlpha = 255;
    bool m_bToolWindow = false;
    bool m_bInSysCommand = false;
    bool m_bSnapping = false;
};

}  // namespace ui
