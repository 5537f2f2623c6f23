#pragma once
// cConsoleClient: a client of the data server over window messages. It makes a
// window of its own, finds the server's window, registers, sends requests and
// hands every message it receives (chunks, and the server's once-a-second
// announcement) to its observer while it handles its window's messages.
// Everything runs on the thread that made the client: the window belongs to it,
// and the server checks that a message comes from the window it names.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "api/messages/wire_records.h"
#include "platform/windows/window_types.h"

class cConsoleClient {
public:
    struct sObserver {
        // The message is valid only during the call.
        std::function<void(std::span<const uint8_t> message)> onChunk;
        std::function<void(platform::HWND serverWindow)> onAnnouncement;
    };

    explicit cConsoleClient(sObserver observer);
    ~cConsoleClient();  // destroys the window
    cConsoleClient(const cConsoleClient&) = delete;
    cConsoleClient& operator=(const cConsoleClient&) = delete;

    // Makes the client's window; false with the last error.
    bool Create();
    platform::HWND GetWindow() const { return m_hWnd; }

    // The server's window, waiting up to `timeoutMs` for it; 0 when none came.
    platform::HWND FindServer(uint32_t timeoutMs);
    platform::HWND GetServer() const { return m_hServer; }

    // Sends the envelope with `chunkId`, up to seven parameters, the envelope's
    // client flags and the payload to the server, waiting up to 5000 ms for its
    // answer (*answer: TRUE when the server took it). False with the last error.
    bool Send(int32_t chunkId, std::span<const int32_t> params, uint32_t envelopeFlags,
              std::span<const uint8_t> payload, int64_t* answer = nullptr);
    // Registers (2000), with the registration payload when one is given.
    bool Register(const Halvik::KeltService::APIServer::sClientRegistration* registration,
                  uint32_t envelopeFlags, int64_t* answer = nullptr);
    bool Unregister(int64_t* answer = nullptr);

    // Handles the window's messages until `done()` holds (true) or `timeoutMs`
    // passed (false).
    bool PumpUntil(const std::function<bool()>& done, uint32_t timeoutMs);

    static constexpr uint32_t kSendTimeoutMs = 5000;

private:
    int64_t OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);

    sObserver m_Observer;
    platform::HWND m_hWnd = platform::kNoWindow;
    platform::HWND m_hServer = platform::kNoWindow;
    platform::UINT m_uAnnouncement = 0;
};
