// A stand-in companion program for the launcher tests. It makes one window with
// a fixed handle and writes what reaches it, one line at a time, to a record file:
// "ready <pid>" once it can be found, then "restore", "close" or "barrier" for
// the registered messages of those names. It ends with the process that started
// it.
//   collector <record> <handle hex>   the data collector: holds its mutex, window
//                                     "Kelt Data Collector - Measuring"
//   impostor <record> <handle hex>    an unrelated program whose window title
//                                     begins with the same text, no mutex
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/named/named_objects.h"
#include "platform/windows/registered_messages.h"
#include "platform/windows/windows.h"

using namespace platform;

namespace {

class FixedHandle : public WindowHandleSource {
public:
    explicit FixedHandle(uint32_t handle) : m_handle(handle) {}
    uint32_t NextCandidate() override { return m_handle; }

private:
    uint32_t m_handle;
};

std::string g_record;

void Record(const std::string& line)
{
    std::ofstream(g_record, std::ios::app) << line << '\n';
}

constexpr std::pair<const char*, const char*> kRecordedMessages[] = {{"KELT_COMPANION_RESTORE", "restore"},
                                                                     {"KELT_COMPANION_CLOSE", "close"},
                                                                     {"KELT_TEST_BARRIER", "barrier"}};

LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    for (const auto& [name, line] : kRecordedMessages)
        if (message == RegisterWindowMessage(name)) Record(line);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) return 2;
    // Never outlive the test that started this program.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) return 3;
    const std::string_view mode = argv[1];
    g_record = argv[2];
    std::unique_ptr<NamedMutex> registration;
    if (mode == "collector")
        registration = NamedMutex::Create("Global\\KeltDataCollectorMutex", true, ObjectAccess::KeltGroup);
    else if (mode != "impostor")
        return 2;
    FixedHandle handles(static_cast<uint32_t>(std::stoul(argv[3], nullptr, 16)));
    SetWindowHandleSource(handles);
    const char* title = mode == "collector" ? "Kelt Data Collector - Measuring" : "Kelt Data Collector";
    if (CreateWindow(title, Procedure) == kNoWindow) return 4;
    Record("ready " + std::to_string(getpid()));
    MSG msg;
    while (GetMessage(msg)) DispatchMessage(msg);
    return 0;
}
