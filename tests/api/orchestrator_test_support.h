#pragma once
// A running orchestrator on a fake listener, with handlers that record what the
// orchestrator hands to the service.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/client_type_token.h"
#include "api/orchestrator.h"
#include "foundation/log/logging_level.h"
#include "tests/api/api_test_support.h"
#include "tests/api/step_clock.h"

namespace testsupport {

using Halvik::KeltService::APIServer::cClientRequestHandler;
using Halvik::KeltService::APIServer::cKeltEventHandler;
using Halvik::KeltService::APIServer::cOrchestrator;
using Halvik::KeltService::APIServer::eClientType;
using Halvik::KeltService::APIServer::sClientEvent;
using Halvik::KeltService::APIServer::sClientRequest;

class RecordingRequestHandler : public cClientRequestHandler {
public:
    void Execute(std::unique_ptr<sClientRequest>& request) override
    {
        if (onRequest) onRequest(*request);
        std::lock_guard lock(m_mutex);
        m_requests.push_back(*request);
        m_changed.notify_all();
    }
    bool WaitFor(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_requests.size() >= count; });
    }
    std::vector<sClientRequest> Requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    // Runs on the orchestrator thread before the request is recorded.
    std::function<void(const sClientRequest&)> onRequest;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<sClientRequest> m_requests;
};

class RecordingEventHandler : public cKeltEventHandler {
public:
    void OnEvent(const sClientEvent& event) override
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(event);
        m_changed.notify_all();
    }
    bool WaitFor(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_events.size() >= count; });
    }
    std::vector<sClientEvent> Events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<sClientEvent> m_events;
};

// The registration payload of a client of `type`, with a token made from the
// clock's local time (type 0: a token that matches no key).
inline sClientRegistration Registration(platform::Clock& clock, int32_t type,
                                        uint32_t apiVersion = 0x04010000, uint32_t flags = 0,
                                        uint8_t charset = 1)
{
    sClientRegistration registration{};
    registration.dwApiVersion = apiVersion;
    registration.dwClientFlags = flags;
    registration.btCharset = charset;
    if (type != 0)
        Halvik::KeltService::APIServer::MakeClientTypeToken(static_cast<eClientType>(type), clock.LocalTime(),
                                                            registration.btToken);
    return registration;
}

class OrchestratorFixture {
public:
    OrchestratorFixture()
    {
        orchestrator.SetRequestHandler(&requests);
        orchestrator.SetEventHandler(&events);
    }

    // Hands `bytes` to the orchestrator as the listener does for `window`, read.
    int Receive(uint32_t window, const std::vector<uint8_t>& bytes)
    {
        return orchestrator.OnReceiveData(listener, listener->FindOrCreateSession(window),
                                          testsupport::Received(bytes));
    }
    int Register(uint32_t window, const sClientRegistration* registration = nullptr,
                 uint32_t envelopeFlags = 0)
    {
        return Receive(window, Envelope(2000, window, registration ? sizeof *registration : 0, registration,
                                        envelopeFlags));
    }
    int RegisterAs(uint32_t window, int32_t type, uint32_t flags = 0, uint32_t apiVersion = 0x04010000,
                   uint8_t charset = 1)
    {
        const sClientRegistration registration = Registration(clock, type, apiVersion, flags, charset);
        return Register(window, &registration);
    }

    StepClock clock;
    TestApiOptions options;
    cLoggingLevel serviceLogging;
    FakeListener* listener = nullptr;  // owned by the orchestrator
    RecordingRequestHandler requests;
    RecordingEventHandler events;
    cOrchestrator orchestrator{options, serviceLogging, clock, [this] {
                                   auto made = std::make_unique<FakeListener>();
                                   listener = made.get();
                                   return made;
                               }};
};

// The process's resident memory in kB, from /proc/self/status.
inline long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// How the resident memory went while a client's queue was filled until refused.
struct QueueFill {
    int pushed = 0;  // chunks queued before the first refusal (kMaxPushes: none refused)
    long before = 0, peak = 0, after = 0;
};

// Pushes result chunks with 16 KiB of payload to the client until one is refused,
// at most kMaxPushes.
inline QueueFill FillQueueUntilRefused(cOrchestrator& orchestrator, int32_t clientId)
{
    constexpr int kMaxPushes = 100000;
    const std::vector<uint8_t> payload(16 * 1024, 0x5A);
    QueueFill fill;
    fill.before = fill.peak = ResidentKb();
    while (fill.pushed < kMaxPushes && orchestrator.SendResultChunk(clientId, 2100, 0, payload) == 0) {
        ++fill.pushed;
        fill.peak = std::max(fill.peak, ResidentKb());
    }
    fill.after = ResidentKb();
    return fill;
}

}  // namespace testsupport
