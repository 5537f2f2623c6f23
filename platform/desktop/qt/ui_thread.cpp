#include "platform/desktop/qt/ui_thread.h"

#include "platform/desktop/qt/display_loss.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <vector>

namespace platform {

namespace {

// How often the loop looks for due user-interface timers while any exists.
constexpr int kTimerPollMs = 10;

}  // namespace

struct cUiThread::sModal {
    int answerOnQuit = 0;
    std::optional<int> answer;  // under the thread's mutex
    Work close;                 // user-interface thread only
    QEventLoop* pLoop = nullptr;
};

cUiThread::cUiThread(Clock& timerClock) : m_clock(timerClock), m_timers(timerClock) {}

cUiThread::~cUiThread()
{
    Quit();
    Join();
}

bool cUiThread::Start()
{
    std::unique_lock lock(m_mutex);
    if (m_state != eState::Stopped) return false;
    m_state = eState::Starting;
    m_thread = std::thread([this] { Run(); });
    m_changed.wait(lock, [&] { return m_state != eState::Starting; });
    return m_state == eState::Running;
}

void cUiThread::Quit()
{
    std::lock_guard lock(m_mutex);
    if (m_state != eState::Running || m_bQuitAsked) return;
    m_bQuitAsked = true;
    m_posted.push_back([this] { OnQuit(); });
    m_pDispatcher->wakeUp();
}

void cUiThread::Join()
{
    if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id()) return;
    // A thread parked after its display went away never ends.
    if (LostDisplay())
        m_thread.detach();
    else
        m_thread.join();
}

bool cUiThread::LostDisplay() const
{
    std::lock_guard lock(m_mutex);
    return m_bDisplayLost;
}

void cUiThread::OnDisplayLost(void* self)
{
    auto* thread = static_cast<cUiThread*>(self);
    {
        std::lock_guard lock(thread->m_mutex);
        thread->m_bDisplayLost = true;
        thread->m_state = eState::Ended;
        for (const std::shared_ptr<sModal>& modal : thread->m_modals)
            if (!modal->answer) modal->answer = modal->answerOnQuit;
        thread->m_pApp = nullptr;
        thread->m_pDispatcher = nullptr;
        thread->m_pPulse = nullptr;
        // Work that never ran stays with the parked thread for good: freeing it
        // here or in another thread could release Qt objects away from their
        // thread. It is kept where the process can still reach it.
        static auto* const parked = new std::vector<std::deque<Work>>();
        parked->push_back(std::move(thread->m_posted));
        thread->m_posted.clear();
    }
    thread->m_changed.notify_all();
    if (thread->m_onDisplayLost) thread->m_onDisplayLost();
}

bool cUiThread::IsRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_state == eState::Running;
}

bool cUiThread::IsUserInterfaceThread() const
{
    std::lock_guard lock(m_mutex);
    return m_state != eState::Stopped && std::this_thread::get_id() == m_threadId;
}

void cUiThread::Run()
{
    int argc = 1;
    char name[] = "kelt";
    char* argv[] = {name, nullptr};
    {
        std::lock_guard lock(m_mutex);
        m_threadId = std::this_thread::get_id();
    }
    ParkThisThreadOnExit(&cUiThread::OnDisplayLost, this);
    // Qt's own event dispatcher: the GLib one does not deliver posted work inside a
    // modal loop that posted work opened.
    qputenv("QT_NO_GLIB", "1");
    auto app = std::make_unique<QApplication>(argc, argv);
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    // Every round of every loop of this thread, the nested loops of boxes too,
    // starts with the work posted meanwhile.
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] { RunPosted(); });
    // Boxes and widgets come and go; only Quit ends the loop.
    QApplication::setQuitOnLastWindowClosed(false);
    QTimer pulse;
    pulse.setInterval(kTimerPollMs);
    QObject::connect(&pulse, &QTimer::timeout, [this, &pulse] {
        m_timers.Poll();
        if (m_timers.Empty()) pulse.stop();
    });
    {
        std::lock_guard lock(m_mutex);
        m_pApp = app.get();
        m_pDispatcher = dispatcher;
        m_pPulse = &pulse;
        m_state = eState::Running;
    }
    m_changed.notify_all();

    QApplication::exec();

    // Whatever is still open ends here, on this thread, before the application goes.
    m_bQuitting = true;
    for (const std::shared_ptr<sModal>& modal : std::vector(m_modals)) {
        if (modal->close) modal->close();
        std::lock_guard lock(m_mutex);
        if (!modal->answer) modal->answer = modal->answerOnQuit;
    }
    m_modals.clear();
    while (!m_endHandlers.empty()) {
        const Work handler = std::move(m_endHandlers.begin()->second);
        m_endHandlers.erase(m_endHandlers.begin());
        handler();
    }
    // Windows nobody ended (notices still open) go with the desktop.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->parentWidget() == nullptr) windows.append(window);
    for (const QPointer<QWidget>& window : windows) delete window.data();
    {
        std::lock_guard lock(m_mutex);
        m_state = eState::Ended;
        m_pApp = nullptr;
        m_pDispatcher = nullptr;
        m_pPulse = nullptr;
    }
    m_changed.notify_all();
    // Boxes answered just before the end go now; work posted but not run is
    // dropped with the application.
    pulse.stop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Work posted but not run goes here, on this thread.
    std::deque<Work> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_posted);
    }
    dropped.clear();
    app.reset();
    ParkThisThreadOnExit(nullptr, nullptr);
}

void cUiThread::OnQuit()
{
    // Qt ends every loop of the thread, a box's nested loop and the loops around it;
    // what is still open is closed and answered when the outermost one has ended.
    m_bQuitting = true;
    QCoreApplication::exit(0);
}

bool cUiThread::Post(Work work)
{
    std::lock_guard lock(m_mutex);
    if (m_state != eState::Running) return false;
    m_posted.push_back(std::move(work));
    m_pDispatcher->wakeUp();
    return true;
}

void cUiThread::RunPosted()
{
    // One at a time: work that opens a box runs the rest from the box's loop.
    for (;;) {
        Work work;
        {
            std::lock_guard lock(m_mutex);
            if (m_posted.empty()) return;
            work = std::move(m_posted.front());
            m_posted.pop_front();
        }
        work();
    }
}

bool cUiThread::Send(Work work)
{
    if (IsUserInterfaceThread()) {
        work();
        return true;
    }
    auto ran = std::make_shared<bool>(false);
    if (!Post([this, ran, work = std::move(work)] {
            work();
            {
                std::lock_guard lock(m_mutex);
                *ran = true;
            }
            m_changed.notify_all();
        }))
        return false;
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return *ran || m_state == eState::Ended; });
    return *ran;
}

int cUiThread::RunModal(ModalOpener open, int answerOnQuit)
{
    auto modal = std::make_shared<sModal>();
    modal->answerOnQuit = answerOnQuit;
    // Called by the box on this thread; the first answer counts.
    Answer answer = [this, weak = std::weak_ptr<sModal>(modal)](int result) {
        const std::shared_ptr<sModal> box = weak.lock();
        if (!box) return;
        {
            std::lock_guard lock(m_mutex);
            if (box->answer) return;
            box->answer = result;
        }
        std::erase(m_modals, box);
        if (box->pLoop != nullptr) box->pLoop->exit();
        m_changed.notify_all();
    };
    const auto openHere = [this, modal, open = std::move(open), answer] {
        if (m_bQuitting) {
            std::lock_guard lock(m_mutex);
            modal->answer = modal->answerOnQuit;
        } else {
            m_modals.push_back(modal);
            modal->close = open(answer);
        }
        m_changed.notify_all();
    };

    if (IsUserInterfaceThread()) {
        openHere();
        std::unique_lock lock(m_mutex);
        if (!modal->answer) {
            QEventLoop loop;
            modal->pLoop = &loop;
            lock.unlock();
            loop.exec();
            lock.lock();
            modal->pLoop = nullptr;
        }
        return modal->answer.value_or(answerOnQuit);
    }

    if (!Post(openHere)) return answerOnQuit;
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return modal->answer.has_value() || m_state == eState::Ended; });
    return modal->answer.value_or(answerOnQuit);
}

void cUiThread::SetTimer(const void* owner, uint64_t id, uint32_t periodMs, std::function<void()> handler)
{
    m_timers.Set(owner, id, periodMs, std::move(handler));
    KeepPolling();
}

void cUiThread::KillTimer(const void* owner, uint64_t id)
{
    m_timers.Kill(owner, id);
}

void cUiThread::KillTimers(const void* owner)
{
    m_timers.KillAll(owner);
}

void cUiThread::KeepPolling()
{
    if (m_pPulse != nullptr && !m_timers.Empty() && !m_pPulse->isActive()) m_pPulse->start();
}

void cUiThread::AddEndHandler(const void* owner, Work handler)
{
    m_endHandlers[owner] = std::move(handler);
}

void cUiThread::RemoveEndHandler(const void* owner)
{
    m_endHandlers.erase(owner);
}

}  // namespace platform
