// A second process for the window-message and named-object tests. It does what
// its arguments say, reports on stdout one line at a time and ends when its stdin
// closes (so it never outlives the test that started it). The line "go" on stdin
// releases a peer that waits for it.
//   echo <title> [fds]    a window that answers messages (see Procedure), in a
//                         process allowed <fds> descriptors when given
//   hang <title>          a window whose thread never handles messages
//   stall <title>         a window whose thread handles messages only after "go"
//   send <hwnd> <text>    sends WM_COPYDATA (dwData 7) with <text> to <hwnd>
//   raw <hwnd> <sent|posted>:<message hex>...
//                         sends or posts each message (wParam 1296) to <hwnd> from a
//                         window of its own, saying "<kind> <message> status <s>"
//   single <title>        a window that serves one connection at a time, made by
//                         hand on its socket: it answers WM_COPYDATA, and CallBack()
//                         by sending "pong" to the window in wParam while it holds
//                         the first connection open until a second sender waits
//   busy <hwnd> <text>    sends WM_COPYDATA with <text> to <hwnd> in the name of a
//                         window whose backlog is full ("busy <hex>"), accepts on
//                         that window only after "go", then reports the status
//   stillbusy <hwnd> <text>
//                         the same, but the window never accepts again
//   sendeach <hwnd> <count> <text>
//                         sends WM_COPYDATA with <text> <count> times to <hwnd> from
//                         a window of its own, one connection per message, saying
//                         the status of each; after "go" destroys that window
//                         ("destroyed"), after "again" sends <text> once more in its
//                         name
//   listenat <hwnd>       binds and listens on a socket ("bound"), after "go" gives
//                         it the name of window <hwnd> ("listening"); never accepts
//   idle <hwnd> <count>   opens <count> connections to <hwnd> and sends nothing
//   reopen <hwnd> <count> holds <count> connections to <hwnd> that send nothing,
//                         opening a new one for each that the window closes; says
//                         "holding <n>", and "reopening" when the window first
//                         closes one
//   limit <fds> <program> [arguments...]
//                         runs <program> allowed <fds> descriptors (soft and hard)
//   mutex <name>          holds the named mutex
//   robustmutex <name>    owns the named robust mutex (the test kills it to abandon it)
//   event <name>          holds the named event, waits for it, says "signalled"
//   setevent <name>       opens the named event and sets it
//   arenas <limit>        limits the allocator arenas to <limit> (0: no limit), lets
//                         eight threads allocate at once, says "arenas <n>"
//   reuse <0|1>           with 1 keeps freed memory for reuse, then allocates, fills
//                         and frees eight blocks of 400 KB five times and says
//                         "faults <n>", the page faults of the last four rounds
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/folders.h"
#include "platform/format.h"
#include "platform/named/named_objects.h"
#include "platform/named/named_robust_mutex.h"
#include "platform/process/process_memory.h"
#include "platform/win32_error.h"
#include "platform/windows/registered_messages.h"
#include "platform/windows/window_wire.h"
#include "platform/windows/windows.h"
#include "tests/platform/peer/peer_messages.h"

using namespace platform;

namespace {

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

Event g_go(ResetMode::Manual);
Event g_again(ResetMode::Manual);

// Reads stdin: "go" sets g_go, "again" g_again; the end of stdin ends the process.
void FollowStdin()
{
    std::thread([] {
        std::string line;
        char c;
        while (read(0, &c, 1) == 1) {
            if (c != '\n') {
                line += c;
                continue;
            }
            if (line == "go") g_go.Set();
            if (line == "again") g_again.Set();
            line.clear();
        }
        std::_Exit(0);
    }).detach();
}

int g_posted = 0;
int g_announcements = 0;
LPARAM g_lastAnnouncement = 0;

LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const CopyDataStruct*>(lParam);
        return peer::CopyDataAnswer(data->dwData,
                                    std::string_view(static_cast<const char*>(data->lpData), data->cbData));
    }
    if (message == peer::AskSender()) return GetMessageSender();
    if (message == peer::CallBack()) {
        // Sends back to the caller while the caller waits for this very message.
        const std::string text = "pong";
        CopyDataStruct data{1, static_cast<uint32_t>(text.size()), text.data()};
        LRESULT result = 0;
        if (!SendMessageTimeout(static_cast<HWND>(wParam), WM_COPYDATA, hwnd, reinterpret_cast<LPARAM>(&data),
                                SMTO_NORMAL, 5000, &result))
            return -static_cast<LRESULT>(GetLastError());
        return result;
    }
    if (message == peer::Posted()) Say("posted " + std::to_string(++g_posted));
    if (message == RegisterWindowMessage(peer::kAnnouncement)) {
        g_lastAnnouncement = lParam;
        ++g_announcements;
    }
    if (message == peer::AskAnnouncement()) return g_lastAnnouncement;
    if (message == peer::AskAnnouncementCount()) return g_announcements;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

HWND MakeWindow(const char* title)
{
    const HWND hwnd = CreateWindow(title, Procedure);
    Say(Format("hwnd %08x", hwnd));
    return hwnd;
}

void RunMessageLoop()
{
    MSG msg;
    while (GetMessage(msg)) DispatchMessage(msg);
}

HWND ParseWindow(const char* text)
{
    return static_cast<HWND>(std::stoul(text, nullptr, 16));
}

int Connect(const std::string& path, bool blocking)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string TemporarySocketPath(HWND hwnd)
{
    return (RuntimeDir() / "wnd").string() + Format("/.tmp-hand-%d-%08x", static_cast<int>(getpid()), hwnd);
}

// A socket that listens with `backlog` on the temporary name for `hwnd`; -1 on failure.
int ListeningSocket(HWND hwnd, int backlog)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, TemporarySocketPath(hwnd).c_str(), sizeof(address.sun_path) - 1);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        listen(fd, backlog) == 0)
        return fd;
    close(fd);
    return -1;
}

// Gives the socket on the temporary name for `hwnd` the window's public name.
bool NameWindowSocket(HWND hwnd)
{
    const std::string temporary = TemporarySocketPath(hwnd);
    const bool named = link(temporary.c_str(), (RuntimeDir() / "wnd" / Format("%08x", hwnd)).c_str()) == 0;
    unlink(temporary.c_str());
    return named;
}

// A window socket made by hand: it listens with `backlog` before it gets the
// public name of `hwnd`, as the contract says. -1 on failure.
int HandMadeWindowSocket(HWND hwnd, int backlog)
{
    const int fd = ListeningSocket(hwnd, backlog);
    if (fd >= 0 && NameWindowSocket(hwnd)) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// A window socket of another process's window, made by hand on its handle: bound
// first, named after "go". It never accepts: a sender check connects all the same.
void ListenAt(HWND hwnd)
{
    if (ListeningSocket(hwnd, 16) < 0) return Say("failed listen");
    Say("bound");
    g_go.Wait(kInfinite, SystemClock());
    Say(NameWindowSocket(hwnd) ? "listening" : "failed name");
}

// A window socket of this process whose backlog is full: it listens with the
// smallest backlog and is connected to until it takes no more.
int BusyWindowSocket(HWND hwnd, std::vector<int>& queued)
{
    const int fd = HandMadeWindowSocket(hwnd, 0);
    if (fd < 0) return -1;
    const std::string path = (RuntimeDir() / "wnd" / Format("%08x", hwnd)).string();
    for (int filler; (filler = Connect(path, false)) >= 0;) queued.push_back(filler);
    return fd;
}

// Writes a WM_COPYDATA frame (dwData 7) with `text` in the name of `sender`.
bool WriteCopyDataFrame(int fd, HWND sender, const std::string& text)
{
    FrameHeader header;
    header.message = WM_COPYDATA;
    header.sender = sender;
    header.dwData = 7;
    header.cbData = static_cast<uint32_t>(text.size());
    const auto bytes = EncodeFrameHeader(header);
    return write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
           write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Reads the reply to a frame and says "status <s> result <r>".
void SayReply(int fd)
{
    std::array<std::byte, kReplySize> replyBytes{};
    Reply reply;
    if (read(fd, replyBytes.data(), replyBytes.size()) != static_cast<ssize_t>(replyBytes.size()) ||
        !DecodeReply(replyBytes, reply))
        return Say("failed reply");
    Say("status " + std::to_string(reply.status) + " result " + std::to_string(reply.result));
}

void SendInTheNameOfABusyWindow(HWND target, const std::string& text, bool acceptOnGo)
{
    const HWND busy = 0x5a5a0000u | static_cast<HWND>(getpid() & 0xFFFF);
    std::vector<int> queued;
    const int listenFd = BusyWindowSocket(busy, queued);
    if (listenFd < 0) return Say("failed busy window");
    const int fd = Connect((RuntimeDir() / "wnd" / Format("%08x", target)).string(), true);
    if (fd < 0) return Say("failed connect");
    if (!WriteCopyDataFrame(fd, busy, text)) return Say("failed write");
    Say(Format("busy %08x", busy));
    if (acceptOnGo) {
        g_go.Wait(kInfinite, SystemClock());
        // The window takes its connections again: the waiting check gets through.
        std::thread([listenFd] {
            for (int accepted; (accepted = accept(listenFd, nullptr, nullptr)) >= 0;) close(accepted);
        }).detach();
    }
    SayReply(fd);
}

// Sends WM_COPYDATA to `target` from a window of its own, once per connection;
// after "go" destroys that window, and after "again" sends once more in its name
// (when "listenat" has given its handle to a window of another process).
void SendEachThenInTheNameOfAGoneWindow(HWND target, int count, const std::string& text)
{
    SetKeepConnections(KeepConnections::Never);
    const HWND own = MakeWindow("sender");
    CopyDataStruct data{7, static_cast<uint32_t>(text.size()), const_cast<char*>(text.data())};
    for (int i = 0; i < count; ++i) {
        LRESULT result = 0;
        const bool ok = SendMessageTimeout(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                           SMTO_NORMAL, 5000, &result);
        Say("status " + std::to_string(ok ? 0 : GetLastError()) + " result " + std::to_string(result));
    }
    g_go.Wait(kInfinite, SystemClock());
    DestroyWindow(own);
    Say("destroyed");
    g_again.Wait(kInfinite, SystemClock());
    const int fd = Connect((RuntimeDir() / "wnd" / Format("%08x", target)).string(), true);
    if (fd < 0 || !WriteCopyDataFrame(fd, own, text)) return Say("failed write");
    SayReply(fd);
}

void SendRaw(HWND target, const std::vector<std::string>& messages)
{
    MakeWindow("sender");
    for (const std::string& spec : messages) {
        const std::string kind = spec.substr(0, spec.find(':'));
        const auto message = static_cast<UINT>(std::stoul(spec.substr(spec.find(':') + 1), nullptr, 16));
        LRESULT result = 0;
        const bool ok = kind == "posted"
                            ? PostMessage(target, message, 1296, 0)
                            : SendMessageTimeout(target, message, 1296, 0, SMTO_NORMAL, 5000, &result);
        Say(Format("%s %04x status %u", kind, message, ok ? 0u : GetLastError()));
    }
}

// The reading side of a connection served by hand: whole frames, or false at its end.
bool ReadFrame(int fd, FrameHeader& header, std::string& payload)
{
    std::array<std::byte, kFrameHeaderSize> bytes{};
    if (recv(fd, bytes.data(), bytes.size(), MSG_WAITALL) != static_cast<ssize_t>(bytes.size())) return false;
    if (DecodeFrameHeader(bytes, header) != 0) return false;
    payload.assign(header.cbData, '\0');
    return header.cbData == 0 ||
           recv(fd, payload.data(), payload.size(), MSG_WAITALL) == static_cast<ssize_t>(payload.size());
}

void WriteReply(int fd, LRESULT result)
{
    const auto bytes = EncodeReply(Reply{0, result});
    (void)!write(fd, bytes.data(), bytes.size());
}

// A window made by hand that serves one connection at a time, as the contract
// allows: it reads a connection's frames until the sender closes it, and only then
// accepts the next connection.
void ServeOneConnectionAtATime(const char* title)
{
    CreateWindow("single sender", DefWindowProc);  // the window "pong" is sent from
    const HWND hwnd = 0x51000000u | static_cast<HWND>(getpid() & 0xFFFF);
    const int listenFd = HandMadeWindowSocket(hwnd, 16);
    if (listenFd < 0) return Say("failed single window");
    std::ofstream(RuntimeDir() / "wnd" / Format("%08x.title", hwnd)) << title;
    Say(Format("hwnd %08x", hwnd));
    for (;;) {
        const int fd = accept(listenFd, nullptr, nullptr);
        if (fd < 0) continue;
        FrameHeader header;
        std::string payload;
        while (ReadFrame(fd, header, payload)) {
            if (header.kind != FrameKind::Sent) continue;
            if (header.message == WM_COPYDATA) {
                WriteReply(fd, peer::CopyDataAnswer(header.dwData, payload));
                continue;
            }
            if (header.message != peer::CallBack()) {
                WriteReply(fd, 0);
                continue;
            }
            // Sends "pong" back to the caller, and answers only once another sender
            // waits in the backlog, still holding this connection.
            const auto target = static_cast<HWND>(header.wParam);
            std::thread([target] {
                const std::string text = "pong";
                CopyDataStruct data{1, static_cast<uint32_t>(text.size()), text.data()};
                LRESULT result = 0;
                SendMessageTimeout(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                                   20000, &result);
            }).detach();
            pollfd waiting{listenFd, POLLIN, 0};
            poll(&waiting, 1, 20000);
            WriteReply(fd, 1);
        }
        close(fd);
    }
}

// Room for many connections: the peer's own descriptor limit goes up to its hard limit.
void RaiseOwnDescriptorLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

void HoldIdleConnections(HWND target, int count)
{
    RaiseOwnDescriptorLimit();
    const std::string path = (RuntimeDir() / "wnd" / Format("%08x", target)).string();
    int opened = 0;
    while (opened < count && Connect(path, false) >= 0) ++opened;
    Say("idle " + std::to_string(opened));
}

// The attack on a window's connections: every connection the window closes is
// opened again, for as long as the peer runs.
void ReopenIdleConnections(HWND target, int count)
{
    RaiseOwnDescriptorLimit();
    const std::string path = (RuntimeDir() / "wnd" / Format("%08x", target)).string();
    std::vector<pollfd> held(static_cast<std::size_t>(count), pollfd{-1, POLLIN, 0});
    bool toldHolding = false;
    bool toldReopening = false;
    for (;;) {
        int empty = 0;
        for (pollfd& entry : held) {
            // A full backlog leaves the slot empty until the next round.
            if (entry.fd < 0) entry.fd = Connect(path, false);
            if (entry.fd < 0) ++empty;
        }
        if (!toldHolding) Say("holding " + std::to_string(count - empty));
        toldHolding = true;
        if (poll(held.data(), held.size(), empty > 0 ? 10 : 1000) <= 0) continue;
        for (pollfd& entry : held) {
            if (entry.fd < 0 || entry.revents == 0) continue;
            close(entry.fd);
            entry.fd = -1;
            entry.revents = 0;
            if (!toldReopening) Say("reopening");
            toldReopening = true;
        }
    }
}

// Replaces this process with `argv[0]`, allowed `descriptors` descriptors.
// Limits the allocator arenas to `limit` (none when 0), then lets eight threads
// allocate at once and says how many arenas the process has.
int CountArenasOfThreads(int limit)
{
    if (limit > 0 && !LimitMemoryArenas(limit)) return 3;
    constexpr int kThreads = 8;
    std::atomic<int> allocated{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            // Volatile: an optimiser may drop a block that is only freed, and its malloc with it.
            void* volatile block = std::malloc(1000);
            ++allocated;
            while (!done) std::this_thread::yield();
            std::free(block);
        });
    while (allocated < kThreads) std::this_thread::yield();
    char* text = nullptr;
    std::size_t size = 0;
    FILE* report = open_memstream(&text, &size);
    malloc_info(0, report);
    std::fclose(report);
    done = true;
    for (auto& thread : threads) thread.join();
    int arenas = 0;
    for (std::string_view rest(text, size); rest.find("<heap nr=") != std::string_view::npos; ++arenas)
        rest.remove_prefix(rest.find("<heap nr=") + 1);
    std::free(text);
    Say("arenas " + std::to_string(arenas));
    return 0;
}

// Keeps freed memory for reuse when `keep`, then says how many page faults rounds
// of allocating, filling and freeing large blocks took once the first had run.
int CountFaultsOfReuse(bool keep)
{
    // Counted in small pages, whatever the system's setting for huge ones.
    if (prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0) return 3;
    if (keep && !KeepFreedMemoryForReuse(4u << 20, 8u << 20)) return 3;
    constexpr std::size_t kBlocks = 8;
    constexpr std::size_t kBlockBytes = 400 * 1024;
    long faultsAfterFirst = 0;
    for (int round = 0; round < 5; ++round) {
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        std::vector<void*> blocks;
        for (std::size_t i = 0; i < kBlocks; ++i) {
            blocks.push_back(std::malloc(kBlockBytes));
            if (blocks.back() == nullptr) return 4;
            std::memset(blocks.back(), round + 1, kBlockBytes);
        }
        for (void* block : blocks) std::free(block);
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        if (round > 0) faultsAfterFirst += after.ru_minflt - before.ru_minflt;
    }
    Say("faults " + std::to_string(faultsAfterFirst));
    return 0;
}

int RunWithDescriptorLimit(rlim_t descriptors, char** argv)
{
    const rlimit limit{descriptors, descriptors};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 3;
    execv(argv[0], argv);
    return 4;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    if (mode == "limit" && argc >= 4) return RunWithDescriptorLimit(std::stoul(argv[2]), argv + 3);
    if (mode == "arenas") return CountArenasOfThreads(std::stoi(argv[2]));
    if (mode == "reuse") return CountFaultsOfReuse(std::string(argv[2]) == "1");
    FollowStdin();
    if (mode == "echo") {
        if (argc >= 4) {
            const rlim_t descriptors = std::stoul(argv[3]);
            const rlimit limit{descriptors, descriptors};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 3;
        }
        MakeWindow(argv[2]);
        RunMessageLoop();
    } else if (mode == "hang") {
        MakeWindow(argv[2]);
    } else if (mode == "stall") {
        MakeWindow(argv[2]);
        g_go.Wait(kInfinite, SystemClock());
        RunMessageLoop();
    } else if (mode == "send" && argc >= 4) {
        MakeWindow("sender");
        const std::string text = argv[3];
        CopyDataStruct data{7, static_cast<uint32_t>(text.size()), text.data()};
        LRESULT result = 0;
        const bool ok = SendMessageTimeout(ParseWindow(argv[2]), WM_COPYDATA, 0,
                                           reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000, &result);
        Say("status " + std::to_string(ok ? 0 : GetLastError()) + " result " + std::to_string(result));
    } else if (mode == "raw" && argc >= 4) {
        SendRaw(ParseWindow(argv[2]), std::vector<std::string>(argv + 3, argv + argc));
    } else if (mode == "single") {
        ServeOneConnectionAtATime(argv[2]);
    } else if (mode == "idle" && argc >= 4) {
        HoldIdleConnections(ParseWindow(argv[2]), std::stoi(argv[3]));
    } else if (mode == "reopen" && argc >= 4) {
        ReopenIdleConnections(ParseWindow(argv[2]), std::stoi(argv[3]));
    } else if ((mode == "busy" || mode == "stillbusy") && argc >= 4) {
        SendInTheNameOfABusyWindow(ParseWindow(argv[2]), argv[3], mode == "busy");
    } else if (mode == "sendeach" && argc >= 5) {
        SendEachThenInTheNameOfAGoneWindow(ParseWindow(argv[2]), std::stoi(argv[3]), argv[4]);
    } else if (mode == "listenat") {
        ListenAt(ParseWindow(argv[2]));
    } else if (mode == "mutex") {
        bool existed = false;
        static auto mutex = NamedMutex::Create(argv[2], true, ObjectAccess::KeltGroup, &existed);
        Say(mutex ? "existed " + std::to_string(existed) : "failed " + std::to_string(GetLastError()));
    } else if (mode == "robustmutex") {
        static auto mutex = NamedRobustMutex::Create(argv[2], ObjectAccess::KeltGroup);
        const uint32_t wait = mutex ? mutex->Wait(0, SystemClock()) : kWaitFailed;
        Say(wait == 0 ? "owned" : "failed " + std::to_string(wait) + " " + std::to_string(GetLastError()));
    } else if (mode == "event") {
        bool existed = false;
        static auto event =
            NamedEvent::Create(argv[2], ResetMode::Manual, false, ObjectAccess::KeltGroup, &existed);
        if (!event) {
            Say("failed " + std::to_string(GetLastError()));
        } else {
            Say("existed " + std::to_string(existed));
            event->Wait(kInfinite, SystemClock());
            Say("signalled");
        }
    } else if (mode == "setevent") {
        auto event = NamedEvent::Open(argv[2]);
        Say(event && event->Set() ? "set" : "failed " + std::to_string(GetLastError()));
    } else {
        return 2;
    }
    for (;;) pause();
}
