/*
 * Runs the hidden window that takes in client requests, and the thread that owns it. StartWindow
 * creates the thread, OnInitialize makes the window there, Run pumps its messages until it is told
 * to stop, and OnUninitialize destroys it. WindowProc passes WM_COPYDATA to OnCopyData, which
 * checks the sender, finds the session and calls the handler, while two timers drive the
 * announcement and the liveness check. The handler and the listener are borrowed pointers and must
 * outlive the thread.
 */
#include "api/listener_wm_window.h"

#include <mutex>

#include "api/listener_wm.h"
#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "platform/format.h"
#include "platform/win32_error.h"
#include "platform/windows/windows.h"

namespace Halvik::KeltService::APIServer {
namespace {

constexpr const char* kWindowTitle = "KELT_SERVICEMESSAGEWINDOW";
constexpr platform::LRESULT kTrue = 1;
constexpr platform::LRESULT kFalse = 0;

}  // namespace

cListenerWMWindow::cListenerWMWindow(cListenerHandler* handler, cListenerWM* listener)
    : m_pHandler(handler), m_pListener(listener)
{
    static constexpr const char* kMethod =
        "Halvik::KeltService::APIServer::cListenerWMWindow::cListenerWMWindow";
    // The window procedure captures this, so the window must not outlive the object; the
    // destructor destroys it, and copying is disabled.
    m_hWnd = platform::CreateWindow(
        kWindowTitle, [this](platform::HWND hwnd, platform::UINT message, platform::WPARAM wParam,
                             platform::LPARAM lParam) { return WindowProc(hwnd, message, wParam, lParam); });
    if (m_hWnd == platform::kNoWindow)
        RaiseError("CreateWindow('%s') -> %ld", kWindowTitle, static_cast<long>(platform::GetLastError()));

    LogTrace("%s - Starting broadcast timer...", kMethod);
    platform::SetTimer(m_hWnd, kBroadcastTimer, kTimerPeriodMs);
    platform::SetTimer(m_hWnd, kLivenessTimer, kTimerPeriodMs);
}

cListenerWMWindow::~cListenerWMWindow()
{
    // Destroying the window delivers WM_DESTROY while this object still exists, and OnDestroy then
    // stops both timers.
    platform::DestroyWindow(m_hWnd);
}

platform::LRESULT cListenerWMWindow::WindowProc(platform::HWND hwnd, platform::UINT message,
                                                platform::WPARAM wParam, platform::LPARAM lParam)
{
    switch (message) {
        case platform::WM_COPYDATA:
            // The sender is taken from the window layer and not from wParam, which the sending
            // program fills in itself.
            return OnCopyData(platform::GetMessageSender(),
                              reinterpret_cast<const platform::CopyDataStruct*>(lParam));
        case platform::WM_TIMER:
            if (wParam == kBroadcastTimer || wParam == kLivenessTimer) {
                OnTimer(wParam);
                return 0;
            }
            break;
        case platform::WM_DESTROY:
            OnDestroy();
            return 0;
        default:
            break;
    }
    return platform::DefWindowProc(hwnd, message, wParam, lParam);
}

platform::LRESULT cListenerWMWindow::OnCopyData(platform::HWND sender,
                                                const platform::CopyDataStruct* copyData)
{
    static constexpr const char* kMethod = "Halvik::KeltService::APIServer::cListenerWMWindow::OnCopyData";
    platform::LRESULT answer = kFalse;
    return KELT_GUARDED(kMethod, answer, [&]() -> platform::LRESULT {
        KELT_RAISE_UNLESS(copyData != nullptr);
        const sEnvelopeReading reading = ReadRequestEnvelope(copyData->lpData, copyData->cbData);
        // Tested before the handler, so that a message too short to be a request is dropped
        // without a log line.
        if (reading.eResult == eEnvelopeRead::TOO_SHORT) return kFalse;
        if (m_pHandler == nullptr) RaiseError("Handler not defined");
        if (reading.eResult == eEnvelopeRead::NO_DATA) {
            LogError("pCopyDataStruct->lpData is nullptr");
            return kFalse;
        }

        const uint32_t claimedWindow = reading.Request.Envelope.dwClientWindow;
        // If window 500 sends an envelope that names window 700, the message is refused here,
        // before a session is looked up, so a refused message never adds an entry to the map.
        if (claimedWindow != sender) {
            m_pListener->Refusals().Refused(
                sender, kMethod,
                platform::Format("%s - Message of window %lu refused: it names window %lu", kMethod,
                                 static_cast<unsigned long>(sender),
                                 static_cast<unsigned long>(claimedWindow)));
            return kFalse;
        }

        // The session stays locked while its message is handled: a client retired
        // meanwhile (the orchestrator's over-cap pass only tries this lock) would
        // take its session out of the map and free it under the handler's feet.
        std::lock_guard sessions(m_pListener->SessionLock());
        // This takes the session lock a second time on the same thread, which works only because
        // the mutex is recursive.
        cSessionBase* session = m_pListener->FindOrCreateSession(claimedWindow);
        // The handler reports success as 0, while the sender of the message expects a nonzero
        // answer for success, so the result is turned round.
        return m_pHandler->OnReceiveData(m_pListener, session, reading.Request) == 0 ? kTrue : kFalse;
    });
}

void cListenerWMWindow::OnTimer(uint64_t id)
{
    static constexpr const char* kMethod = "Halvik::KeltService::APIServer::cListenerWMWindow::OnTimer";
    bool done = false;
    KELT_GUARDED(kMethod, done, [&] {
        if (id == kBroadcastTimer) {
            m_pListener->Announce();
        } else {
            // WindowProc lets only the two timer ids through, so this branch is the liveness
            // timer. The refusal lines are flushed on the same tick, after the check.
            m_pListener->CheckSessionsAlive();
            m_pListener->Refusals().Flush();
        }
        return true;
    });
}

void cListenerWMWindow::OnDestroy()
{
    static constexpr const char* kMethod = "Halvik::KeltService::APIServer::cListenerWMWindow::OnDestroy";
    LogTrace("%s - Stopping broadcast timer ...", kMethod);
    platform::KillTimer(m_hWnd, kBroadcastTimer);
    platform::KillTimer(m_hWnd, kLivenessTimer);
    LogTrace("%s OK", kMethod);
}

cListenerWMThread::cListenerWMThread(cListenerHandler* handler, cListenerWM* listener, platform::Clock& clock)
    : cThread("cListenerWMThread", clock), m_pHandler(handler), m_pListener(listener)
{
}

cListenerWMThread::~cListenerWMThread()
{
    // Run and the hooks use this object's members.
    Stop(platform::kInfinite, true);
}

uint32_t cListenerWMThread::StartWindow(uint32_t timeoutMs)
{
    // The event is manual-reset and stays set after an earlier start; without the reset, the wait
    // below would return before the new window is made.
    m_hWindowDone.Reset();
    if (const uint32_t created = Create(); created != 0) return created;
    // The outcome of the wait is not passed on: 0 means that the thread was created, and GetWindow
    // tells whether it has a window yet.
    m_hWindowDone.Wait(timeoutMs, m_clock);
    return 0;
}

uint32_t cListenerWMThread::Quit(uint32_t timeoutMs)
{
    if (m_dwThreadID != 0) platform::PostThreadMessage(m_dwThreadID, platform::WM_QUIT, 0, 0);
    return Stop(timeoutMs, true);
}

bool cListenerWMThread::OnInitialize()
{
    static constexpr const char* kMethod = "Halvik::KeltService::APIServer::cListenerWMThread::InitInstance";
    bool made = false;
    made = KELT_GUARDED(kMethod, made, [&] {
        bool built = false;
        // The inner guard turns a failed construction into false, so that the outer one can add
        // its own error on top and made stays false.
        built = KELT_GUARDED(kMethod, built, [&] {
            m_pWindow = std::make_unique<cListenerWMWindow>(m_pHandler, m_pListener);
            return true;
        });
        if (!built) RaiseError("new cListenerWMWindow -> nullptr");
        // Published through an atomic, since GetWindow may be called from other threads.
        m_hWnd = m_pWindow->GetHandle();
        return true;
    });
    // Set on failure too, or StartWindow would wait out its whole time-out for a window that will
    // not come.
    m_hWindowDone.Set();
    return made;
}

uint32_t cListenerWMThread::Run()
{
    for (;;) {
        platform::Event* events[] = {&m_hStopEvent};
        // Index 0 is the stop event; any other result means that messages may be waiting.
        if (platform::MsgWaitForMultipleObjects(events, platform::kInfinite) == 0) return 0;
        platform::MSG msg;
        // The queue is emptied before the next wait, because that wait wakes for new messages and
        // not for ones already seen and left behind.
        while (platform::PeekMessage(msg, platform::PM_REMOVE)) {
            // WM_QUIT is posted to the thread and belongs to no window, so dispatching it would
            // reach no window procedure; it has to be caught here.
            if (msg.message == platform::WM_QUIT) return 0;
            platform::DispatchMessage(msg);
        }
    }
}

bool cListenerWMThread::OnUninitialize()
{
    // The handle is cleared first, so that GetWindow stops giving it out before the window goes.
    // The window is destroyed here because Windows lets only the creating thread do it.
    m_hWnd = platform::kNoWindow;
    m_pWindow.reset();
    return true;
}

}  // namespace Halvik::KeltService::APIServer
