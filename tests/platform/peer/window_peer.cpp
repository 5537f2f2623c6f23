// A second process for the window-message and named-object tests. It does what
// its arguments say, reports on stdout one line at a time and ends when its
// stdin closes (so it never outlives the test that started it).
//   echo <title>          a window that answers messages (see Procedure)
//   hang <title>          a window whose thread never handles messages
//   send <hwnd> <text>    sends WM_COPYDATA (dwData 7) with <text> to <hwnd>
//   mutex <name>          holds the named mutex
//   robustmutex <name>    owns the named robust mutex (the test kills it to abandon it)
//   event <name>          holds the named event, waits for it, says "signalled"
//   setevent <name>       opens the named event and sets it
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "platform/clock.h"
#include "platform/named/named_objects.h"
#include "platform/named/named_robust_mutex.h"
#include "platform/windows/registered_messages.h"
#include "platform/win32_error.h"
#include "platform/windows/windows.h"
#include "tests/platform/peer/peer_messages.h"

using namespace platform;

namespace {

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Ends the process when the test closes our stdin.
void ExitWithStdin()
{
    std::thread([] {
        char buffer[64];
        while (read(0, buffer, sizeof(buffer)) > 0) {
        }
        std::_Exit(0);
    }).detach();
}

int g_posted = 0;
LPARAM g_lastAnnouncement = 0;

LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const CopyDataStruct*>(lParam);
        return peer::CopyDataAnswer(data->dwData,
                                    std::string_view(static_cast<const char*>(data->lpData), data->cbData));
    }
    if (message == peer::kAskSender) return GetMessageSender();
    if (message == peer::kCallBack) {
        // Sends back to the caller while the caller waits for this very message.
        const std::string text = "pong";
        CopyDataStruct data{1, static_cast<uint32_t>(text.size()), text.data()};
        LRESULT result = 0;
        if (!SendMessageTimeout(static_cast<HWND>(wParam), WM_COPYDATA, hwnd, reinterpret_cast<LPARAM>(&data),
                                SMTO_NORMAL, 5000, &result))
            return -static_cast<LRESULT>(GetLastError());
        return result;
    }
    if (message == peer::kPosted) Say("posted " + std::to_string(++g_posted));
    if (message == RegisterWindowMessage(peer::kAnnouncement)) g_lastAnnouncement = lParam;
    if (message == peer::kAskAnnouncement) return g_lastAnnouncement;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

HWND MakeWindow(const char* title)
{
    const HWND hwnd = CreateWindow(title, Procedure);
    char text[32];
    std::snprintf(text, sizeof(text), "hwnd %08x", hwnd);
    Say(text);
    return hwnd;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    ExitWithStdin();
    if (mode == "echo") {
        MakeWindow(argv[2]);
        MSG msg;
        while (GetMessage(msg)) DispatchMessage(msg);
    } else if (mode == "hang") {
        MakeWindow(argv[2]);
    } else if (mode == "send" && argc >= 4) {
        MakeWindow("sender");
        const std::string text = argv[3];
        CopyDataStruct data{7, static_cast<uint32_t>(text.size()), text.data()};
        LRESULT result = 0;
        const bool ok =
            SendMessageTimeout(static_cast<HWND>(std::stoul(argv[2], nullptr, 16)), WM_COPYDATA, 0,
                               reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000, &result);
        Say("status " + std::to_string(ok ? 0 : GetLastError()) + " result " + std::to_string(result));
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
