#pragma once
// The listener's thread and its hidden window (internal to the window-message
// listener). The window is made, serves its messages and is destroyed on the
// listener thread.

#include <atomic>
#include <cstdint>
#include <memory>

#include "api/listener.h"
#include "foundation/thread.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/windows/window_types.h"

namespace Halvik::KeltService::APIServer {

class cListenerWM;

class cListenerWMWindow {
public:
    static constexpr uint64_t kBroadcastTimer = 1296;
    static constexpr uint64_t kLivenessTimer = 1297;
    static constexpr uint32_t kTimerPeriodMs = 1000;

    // Makes the window "KELT_SERVICEMESSAGEWINDOW" and starts its two timers.
    // Raises when the window cannot be made.
    cListenerWMWindow(cListenerHandler* handler, cListenerWM* listener);
    ~cListenerWMWindow();
    cListenerWMWindow(const cListenerWMWindow&) = delete;
    cListenerWMWindow& operator=(const cListenerWMWindow&) = delete;

    platform::HWND GetHandle() const { return m_hWnd; }

    // The answer to a WM_COPYDATA from `sender`: the message is read once here
    // (shorter than an envelope: ignored; a size without bytes: logged), taken only
    // from the window its envelope names and handed to the handler as read. TRUE
    // when the handler took it.
    platform::LRESULT OnCopyData(platform::HWND sender, const platform::CopyDataStruct* copyData);

private:
    platform::LRESULT WindowProc(platform::HWND hwnd, platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam);
    void OnTimer(uint64_t id);
    void OnDestroy();

    cListenerHandler* m_pHandler;
    cListenerWM* m_pListener;
    platform::HWND m_hWnd = platform::kNoWindow;
};

class cListenerWMThread : public cThread {
public:
    cListenerWMThread(cListenerHandler* handler, cListenerWM* listener, platform::Clock& clock);
    ~cListenerWMThread() override;

    // Starts the thread and waits up to `timeoutMs` until its window exists or
    // could not be made. 0, or the error of the thread's creation.
    uint32_t StartWindow(uint32_t timeoutMs);
    // Posts WM_QUIT to the thread and waits up to `timeoutMs` for it to end.
    uint32_t Quit(uint32_t timeoutMs);

    platform::HWND GetWindow() const { return m_hWnd; }

    bool OnInitialize() override;
    uint32_t Run() override;
    bool OnUninitialize() override;

private:
    cListenerHandler* m_pHandler;
    cListenerWM* m_pListener;
    std::unique_ptr<cListenerWMWindow> m_pWindow;
    std::atomic<platform::HWND> m_hWnd{platform::kNoWindow};
    platform::Event m_hWindowDone{platform::ResetMode::Manual};
};

}  // namespace Halvik::KeltService::APIServer
