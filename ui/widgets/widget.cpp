/*
 * Starts, feeds and ends a widget whose frame lives on the user-interface thread. Init, Close and
 * PostUpdate hand work to that thread by Post, and shared pointers in the queued work keep the
 * thread object alive until it has run. End is the common way out, whether Close, a failed
 * InitInstance or the desktop's end handler asks for it.
 */
#include "ui/widgets/widget.h"

#include "foundation/error_raising.h"
#include "platform/clock.h"
#include "platform/desktop/qt/ui_thread.h"
#include "platform/event.h"
#include "ui/widgets/widget_frame.h"

namespace ui {

cWidgetThread::~cWidgetThread() = default;

bool cWidgetThread::InitInstance()
{
    return true;
}

int cWidgetThread::ExitInstance()
{
    int result = 1;
    return KELT_GUARDED("cWidgetThread::ExitInstance", result, [&] {
        if (m_pFrame != nullptr) {
            // OnDestroy saves the frame's state, so it must come before the delete.
            m_pFrame->OnDestroy();
            delete m_pFrame;
            m_pFrame = nullptr;
        }
        return 1;
    });
}

void cWidgetThread::End()
{
    // Several paths can lead here; the flag lets the first one through and makes the rest do
    // nothing.
    if (m_bEnded) return;
    m_bEnded = true;
    m_pUi->RemoveEndHandler(this);
    ExitInstance();
}

cWidget::cWidget(platform::cUiThread* desktop, platform::Clock& clock) : m_pUi(desktop), m_clock(clock) {}

cWidget::~cWidget()
{
    Close();
}

ResultCode cWidget::Init(void* dataSource)
{
    if (m_pThread) return 0;
    std::shared_ptr<cWidgetThread> thread;
    if (m_pUi != nullptr && m_pUi->IsRunning()) thread = CreateThread();
    if (!thread) {
        LogError("%s(%d) - %s", "cWidget::Init", __LINE__, "m_pThread -> NULL");
        return ORX_ERROR_UNKNOWN;
    }
    m_pDataSource = dataSource;
    // Set before the hand-over, because InitInstance may use these pointers as soon as the work is
    // posted.
    thread->m_pWidget = this;
    thread->m_pUi = m_pUi;
    // Init does not wait for InitInstance: a failure there ends the thread object but does not
    // change Init's result.
    const bool posted = m_pUi->Post([thread] {
        thread->m_pUi->AddEndHandler(thread.get(), [thread] { thread->End(); });
        if (!thread->InitInstance()) thread->End();
    });
    if (!posted) {
        LogError("%s(%d) - %s", "cWidget::Init", __LINE__, "m_pThread -> NULL");
        return ORX_ERROR_UNKNOWN;
    }
    m_pThread = std::move(thread);
    return 0;
}

ResultCode cWidget::Close()
{
    if (!m_pThread) return 0;
    // Taken out of the member first, so IsRunning is false and PostUpdate refuses from here on.
    const std::shared_ptr<cWidgetThread> thread = std::move(m_pThread);
    // On this thread, waiting for posted work would block the very thread that has to run it.
    if (m_pUi->IsUserInterfaceThread()) {
        thread->End();
        return 0;
    }
    // Shared with the posted work, which may still set the event after the wait below has timed
    // out.
    auto ended = std::make_shared<platform::Event>(platform::ResetMode::Manual);
    // Not posted: the desktop has ended, and the widget with it.
    if (!m_pUi->Post([thread, ended] {
            thread->End();
            ended->Set();
        }))
        return 0;
    platform::Event* const events[] = {ended.get()};
    if (m_clock.WaitAny(events, kCloseWaitMs) != 0)
        LogError("cWidget::Close - the widget did not end within %lu ms; it ends on its own", kCloseWaitMs);
    return 0;
}

bool cWidget::PostUpdate(uint64_t wParam, int64_t lParam)
{
    if (!m_pThread) return false;
    // A weak pointer, so that a waiting update does not keep an ended widget alive; it is dropped
    // instead.
    return m_pUi->Post([weak = std::weak_ptr<cWidgetThread>(m_pThread), wParam, lParam] {
        const std::shared_ptr<cWidgetThread> thread = weak.lock();
        if (thread && thread->m_pFrame != nullptr) thread->m_pFrame->OnUpdate(wParam, lParam);
    });
}

}  // namespace ui
