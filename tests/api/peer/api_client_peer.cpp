// A client program for the API server tests, run as a second process. It makes
// client windows, each on a thread of its own, sends the server the messages its
// arguments list, reports on stdout one line at a time and ends when its stdin
// closes (so it never outlives the test that started it).
//   api_client_peer <server hwnd> <windows> <message>...
// Each message is "<chunk id>:<total bytes>" with the envelope naming the sending
// window, or "<chunk id>:<total bytes>:<claimed hwnd>" naming another one; the
// message "hang" makes the window stop handling messages.
// Lines: "hwnd <hex>" for each window, "sent <hwnd> <chunk id> <status> <result>"
// for each message, "chunk <hwnd> <type> <request id> <result> <size>" for each
// chunk received and "announce <hwnd> <lParam hex>" for each announcement.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/messages/wire_records.h"
#include "platform/event.h"
#include "platform/windows/registered_messages.h"
#include "platform/win32_error.h"
#include "platform/windows/windows.h"

using namespace platform;
using Halvik::KeltService::APIServer::sChunkHeader;
using Halvik::KeltService::APIServer::sRequestEnvelope;

namespace {

std::mutex g_output;

void Say(const std::string& line)
{
    std::lock_guard lock(g_output);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string Hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof(text), "%08llx", static_cast<unsigned long long>(value));
    return text;
}

void ExitWithStdin()
{
    std::thread([] {
        char buffer[64];
        while (read(0, buffer, sizeof(buffer)) > 0) {
        }
        std::_Exit(0);
    }).detach();
}

LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const CopyDataStruct*>(lParam);
        sChunkHeader header{};
        if (data->cbData >= sizeof header) std::memcpy(&header, data->lpData, sizeof header);
        Say("chunk " + Hex(hwnd) + " " + std::to_string(header.nType) + " " +
            std::to_string(header.nRequestId) + " " + std::to_string(header.nResult) + " " +
            std::to_string(data->cbData));
        return 1;
    }
    if (message == RegisterWindowMessage("KELT_SERVERAVAILABLE")) {
        Say("announce " + Hex(hwnd) + " " + Hex(static_cast<uint64_t>(lParam)));
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void ClientWindow(HWND server, const std::vector<std::string>& messages, std::shared_ptr<Event> done)
{
    const HWND hwnd = CreateWindow("client", Procedure);
    Say("hwnd " + Hex(hwnd));
    bool hang = false;
    for (const std::string& spec : messages) {
        if (spec == "hang") {
            hang = true;
            continue;
        }
        const std::size_t first = spec.find(':');
        const std::size_t second = spec.find(':', first + 1);
        const int32_t chunkId = std::stoi(spec.substr(0, first));
        const std::size_t size = std::stoul(spec.substr(first + 1, second - first - 1));
        sRequestEnvelope envelope{};
        envelope.ChunkID = chunkId;
        envelope.dwClientWindow = second == std::string::npos
                                      ? hwnd
                                      : static_cast<HWND>(std::stoul(spec.substr(second + 1), nullptr, 16));
        std::vector<uint8_t> bytes(std::max(size, sizeof envelope), 0);
        std::memcpy(bytes.data(), &envelope, sizeof envelope);
        const CopyDataStruct data{0, static_cast<uint32_t>(size), bytes.data()};
        LRESULT result = 0;
        const bool ok = SendMessageTimeout(server, WM_COPYDATA, hwnd, reinterpret_cast<LPARAM>(&data),
                                           SMTO_ABORTIFHUNG, 10000, &result);
        Say("sent " + Hex(hwnd) + " " + std::to_string(chunkId) + " " +
            std::to_string(ok ? 0 : GetLastError()) + " " + std::to_string(result));
    }
    done->Set();
    if (hang)
        for (;;) pause();
    MSG msg;
    while (GetMessage(msg)) DispatchMessage(msg);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    ExitWithStdin();
    const HWND server = static_cast<HWND>(std::stoul(argv[1], nullptr, 16));
    const int windows = std::atoi(argv[2]);
    const std::vector<std::string> messages(argv + 3, argv + argc);
    // One window after the other, so the lines of their sends come in order.
    for (int i = 0; i < windows; ++i) {
        auto done = std::make_shared<Event>(ResetMode::Manual);
        std::thread(ClientWindow, server, messages, done).detach();
        done->Wait();
    }
    for (;;) pause();
}
