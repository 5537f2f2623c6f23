#pragma once
// Windows and window messages. A window has a 32-bit handle, belongs to the thread
// that created it and receives posted, sent and timer messages through that
// thread's message queue. Every window is also reachable from other processes
// through its socket in $KELT_RUNTIME_DIR/wnd/ (docs/window-messages.md).
//
// Conventions (as the Windows calls they stand for):
//  - Functions that return bool return false on failure and leave the reason in
//    the thread's last error (platform/win32_error.h): 1400 for a window that does
//    not exist or is gone, 1460 for a send that timed out, 5 for a refused sender,
//    170 for a sender window that stayed too busy to be checked, 1444 for a thread
//    without a message queue, 87 for bad arguments.
//  - A thread's message queue is made by its first call that needs one and ends
//    with the thread; the windows it still owns are then destroyed (without
//    WM_DESTROY) and messages waiting for them are failed with 1400.
//  - Sends block: a send to a window of the calling thread calls its procedure
//    directly; a send to another thread or process queues the message for the
//    owner thread and waits for the result. While it waits, the calling thread
//    keeps handling messages sent to its own windows (unless SMTO_BLOCK), so two
//    threads that send to each other do not dead-lock.
//  - WM_COPYDATA sent to another thread or process carries a copy of the bytes;
//    the receiver's CopyDataStruct is valid only during its procedure.
//  - All waits and timers run on the message clock (SetMessageClock), so tests
//    drive them with a FakeClock.
//  - Across processes a window takes only WM_COPYDATA and registered messages
//    (0xC000 and above) from a sender that owns the window it names; any other
//    message of another process is refused with 5 (reported once per process
//    through the window log sink). Nothing waits without limit on another
//    process: a connection that brings no complete frame within a few seconds is
//    closed, a reply is read (and its connection closed or kept, see
//    SetKeepConnections) as soon as it arrives, whatever the sending thread is
//    doing, and a window that did not answer a
//    send in time counts as hung until its late reply comes (SMTO_ABORTIFHUNG
//    then skips it at once).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event.h"
#include "platform/windows/window_types.h"

namespace platform {

class Clock;
class Event;

inline constexpr uint32_t kErrorInvalidThreadId = 1444;
// MsgWaitForMultipleObjects: returned index when queue input woke the wait.
inline constexpr uint32_t kWaitInput(std::size_t eventCount)
{
    return static_cast<uint32_t>(eventCount);
}

// The clock of every message wait, send time-out and timer of the process
// (SystemClock() until set). Tests set a FakeClock and restore the old one. It
// returns once no callback of the fd watcher still reads the clock it replaced:
// not to be called from one.
void SetMessageClock(Clock& clock);
Clock& MessageClock();

// Where new window handles come from: CreateWindow draws candidates until one is
// free (a candidate of HWND_BROADCAST or below, 0xFFFFFFFF or a handle in use is
// passed over; 64 draws at most). RandomWindowHandles() until set; tests set a
// source of their own and restore the old one.
class WindowHandleSource {
public:
    virtual ~WindowHandleSource() = default;
    virtual uint32_t NextCandidate() = 0;
};
WindowHandleSource& RandomWindowHandles();
void SetWindowHandleSource(WindowHandleSource& source);
WindowHandleSource& GetWindowHandleSource();

// Receives the lines the window layer has for the process's log (none until set;
// an empty function removes the sink). Called on the layer's own threads.
void SetWindowLogSink(std::function<void(const std::string& line)> sink);

// Whether the process keeps its connection to a window of another process after
// a message, for the next one (Always until set; see window_kept_connections.h).
// Every window made here serves several connections at once and says so (its
// file wnd/<H>.keep); a window made by another program may serve one connection
// at a time. A process whose peers may be such windows, as the server's clients
// may, keeps connections only to the windows that say so (WhereServed); with
// Never, each connection ends with its message.
enum class KeepConnections { Always, WhereServed, Never };
void SetKeepConnections(KeepConnections keep);

// --- windows -----------------------------------------------------------------

// Creates a window owned by the calling thread; 0 on failure (last error).
// The title may be empty; it is what FindWindow matches.
HWND CreateWindow(std::string_view title, WindowProc procedure);
// Calls the procedure with WM_DESTROY, then removes the window: its timers, its
// queued messages (sent ones fail with 1400) and its files. Only the owner thread
// may destroy a window (else 5).
bool DestroyWindow(HWND hwnd);
// True while the window exists, in this process or another one. A dead window of
// another process has its files removed by the caller that finds it.
bool IsWindow(HWND hwnd);
bool SetWindowText(HWND hwnd, std::string_view title);
std::optional<std::string> GetWindowText(HWND hwnd);
// The first live window whose title equals `title` (letters compared without
// regard to case), this process's windows first; 0 when none.
HWND FindWindow(std::string_view title);
// Kernel thread id of the window's owner thread; 0 for a window of another process.
uint32_t GetWindowThreadId(HWND hwnd);
// The live windows that the process `processId` owns, in ascending handle order:
// this process's own windows, or those whose socket the other process listens on.
std::vector<HWND> GetProcessWindows(uint32_t processId);
// The default processing: answers 0.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// --- messages ----------------------------------------------------------------

// Queues a message for the window's owner thread and returns at once; only a
// window of another process whose backlog of connections is full is waited for,
// about two seconds at most, before the post fails with 1460. hwnd 0 posts a
// thread message to the calling thread; HWND_BROADCAST posts to every listed
// window. WM_COPYDATA cannot be posted (87).
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
bool PostThreadMessage(uint32_t threadId, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

// Sends and waits without a time limit; 0 when the send failed (last error).
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Sends and waits at most `timeoutMs` (kInfinite: no limit). True with the
// procedure's result in *result, or false with 1400 (window gone), 1460 (no reply
// in time), 5 (sender or message refused by the receiver), 170 (the sender window
// stayed too busy for the receiver to check it) or another Win32 error.
// With SMTO_ABORTIFHUNG a window of another process that is hung (it did not
// answer an earlier send in time and has not answered since) fails at once with
// 1460.
// A process needs a window of its own to send to another process: the receiver
// checks the sender's window against the sending process (the calling thread's
// oldest window is named, else the process's oldest).
// HWND_BROADCAST sends to every window listed in the runtime folder in turn, each
// with the full time-out; windows that are gone are skipped, and the first other
// failure (1460 for a window that did not answer in time) is reported after all
// windows had their turn.
bool SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, uint32_t timeoutMs,
                        LRESULT* result);

// SendMessageTimeout of a WM_COPYDATA whose bytes the caller shares instead of
// lending them for the call: a window of another thread of this process reads
// `bytes` in place (kept alive until its procedure is done, even past a
// time-out) instead of a copy; any other window gets them as from
// SendMessageTimeout.
bool SendSharedCopyDataTimeout(HWND hwnd, WPARAM wParam, uint32_t dwData,
                               std::shared_ptr<const uint8_t[]> bytes, uint32_t size, UINT flags,
                               uint32_t timeoutMs, LRESULT* result);

// One message of SendSharedCopyDataBatch: bytes shared as for
// SendSharedCopyDataTimeout, and how long its answer is waited for.
struct SharedCopyDataMessage {
    std::shared_ptr<const uint8_t[]> bytes;
    uint32_t size = 0;
    uint32_t timeoutMs = kInfinite;
};
// What became of a batch: its first `answered` messages went through; the next
// `unanswered` ones (the failed one, and those written after it, which the window
// may still have handled) did not and are not sent again; the rest were not sent.
// `error` is the failed message's Win32 error, 0 when all went through.
struct CopyDataBatchResult {
    std::size_t answered = 0;
    std::size_t unanswered = 0;
    uint32_t error = 0;
};

// Sends WM_COPYDATA messages (wParam 0, dwData 0) to one window in order, each as
// SendSharedCopyDataTimeout would with `flags` and its own time-out, counted from
// the answer to the message before it, and stops at the first failure (also left
// in the last error). To a window of another process that serves several
// connections at once, the frames are all written on the connection kept to it
// before their replies are read, so that the window takes the batch in one
// wake-up instead of one per message; to any other window they go one by one.
CopyDataBatchResult SendSharedCopyDataBatch(HWND hwnd, std::span<const SharedCopyDataMessage> messages,
                                            UINT flags);

// The window that sent the message now being handled on the calling thread: for a
// message from another process the sender checked against its process, for one of
// this process the sending thread's oldest window (else the process's oldest);
// 0 for posted messages and when there is none.
HWND GetMessageSender();

// --- the message loop --------------------------------------------------------

// Handles waiting sent messages, then waits for a posted message, WM_QUIT or a
// due timer. False when the message is WM_QUIT (msg.wParam holds the exit code).
bool GetMessage(MSG& msg);
// Handles waiting sent messages, then looks for a posted message, WM_QUIT or a
// due timer without blocking. False when there is none.
bool PeekMessage(MSG& msg, UINT removeFlags);
// Calls the procedure of msg.hwnd; 0 for a thread message or a gone window.
LRESULT DispatchMessage(const MSG& msg);
// Waits until one of `events` is set (its index, lowest first), new queue input
// arrives (kWaitInput(events.size())) or `timeoutMs` passes (kWaitTimeout).
// Input counts when it arrived after the last GetMessage/PeekMessage of the thread.
uint32_t MsgWaitForMultipleObjects(std::span<Event* const> events, uint32_t timeoutMs);

// Timers: WM_TIMER with wParam = id to the window every `elapseMs` milliseconds of
// the message clock. At most one WM_TIMER per timer waits at a time; the period
// restarts when it is handed out. Setting an existing id replaces it. Timer
// messages come after posted messages and WM_QUIT.
bool SetTimer(HWND hwnd, uint64_t id, uint32_t elapseMs);
bool KillTimer(HWND hwnd, uint64_t id);

}  // namespace platform
