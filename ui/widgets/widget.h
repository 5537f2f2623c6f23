#pragma once
// cWidget and cWidgetThread: a widget's owner-side handle and its life on the
// user-interface thread. The object that feeds a widget holds one cWidget, starts
// it with Init and ends it with Close, and talks to the running widget only by
// posting WM_WIDGET_UPDATE (PostUpdate). The widget's "thread" is an object of
// the desktop's one user-interface thread: Init hands it over and returns; its
// InitInstance makes the frame there; Close has it end there (ExitInstance
// destroys the frame, which saves its state) and waits, bounded: a widget that
// did not end in time is logged and ends on its own later. Never call Close while
// holding a lock that the main loop, a mover, a widget or a request takes. When
// the desktop ends first, its running widgets end with it.

#include <cstdint>
#include <memory>

#include "foundation/result_codes.h"

namespace platform {
class Clock;
class cUiThread;
}  // namespace platform

namespace ui {

// The widget update message: wParam says what changed, lParam an optional value.
inline constexpr uint32_t WM_WIDGET_UPDATE = 0x750;

class cWidget;
class cWidgetFrame;

class cWidgetThread {
public:
    virtual ~cWidgetThread();

    // User-interface thread. The base returns true; a widget's own makes its frame
    // (false ends the widget).
    virtual bool InitInstance();
    // User-interface thread: destroys the frame (saving its state). 1, or 0 after
    // an error.
    virtual int ExitInstance();

    cWidgetFrame* m_pFrame = nullptr;  // owned, until ExitInstance
    cWidget* m_pWidget = nullptr;
    platform::cUiThread* m_pUi = nullptr;

private:
    friend class cWidget;
    // Ends the widget once: ExitInstance and the desktop's end handler go.
    void End();
    bool m_bEnded = false;
};

class cWidget {
public:
    // `desktop` null: there is no desktop, and Init fails as a thread that cannot
    // start. Close waits on `clock` (the owner's).
    cWidget(platform::cUiThread* desktop, platform::Clock& clock);
    virtual ~cWidget();
    cWidget(const cWidget&) = delete;
    cWidget& operator=(const cWidget&) = delete;

    // Starts the widget; 0 also when it runs already; 0x25145E00 when it cannot start.
    ResultCode Init(void* dataSource);
    // Ends the widget; 0. Nothing when none runs.
    ResultCode Close();
    // Posts WM_WIDGET_UPDATE to the running widget's frame; false when none runs.
    bool PostUpdate(uint64_t wParam, int64_t lParam);

    bool IsRunning() const { return m_pThread != nullptr; }
    void* DataSource() const { return m_pDataSource; }
    // User-interface thread: the running widget's thread object.
    cWidgetThread* Thread() const { return m_pThread.get(); }

    static constexpr uint32_t kCloseWaitMs = 5000;

protected:
    // The widget's own thread class (GetThreadClass).
    virtual std::unique_ptr<cWidgetThread> CreateThread() = 0;

private:
    platform::cUiThread* m_pUi;
    platform::Clock& m_clock;
    std::shared_ptr<cWidgetThread> m_pThread;
    void* m_pDataSource = nullptr;
};

}  // namespace ui
