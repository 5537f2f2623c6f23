#pragma once
// What the API server hands to the service: client requests, to the request
// handler, and client connection events, to the event handler. Both handlers are
// called on the orchestrator thread.

#include <cstdint>
#include <memory>
#include <vector>

namespace Halvik::KeltService::APIServer {

// One request of a registered client: the envelope's words and a copy of its
// payload.
struct sClientRequest {
    int32_t lClientId = -1;
    int32_t lRequestId = 0;        // envelope word 0
    int32_t lParams[7] = {};       // envelope words 1 to 7
    std::vector<uint8_t> Payload;  // the bytes behind the envelope; empty when none
    bool bUnicodeCharset = true;   // the client's texts: true wide, false narrow
};

enum eClientEventId : int32_t {
    CLIENT_EVENT_CONNECTED = 1,
    CLIENT_EVENT_DISCONNECTED = 2,
};

struct sClientEvent {
    int32_t lClientId = -1;
    int32_t lEventId = 0;     // eClientEventId
    int32_t lClientType = 0;  // eClientType
    int32_t lReserved = 0;
};

class cClientRequestHandler {
public:
    virtual ~cClientRequestHandler() = default;
    // Takes the request over by moving it out of `request`; a request left in place
    // is freed by the caller once Execute returns.
    virtual void Execute(std::unique_ptr<sClientRequest>& request) = 0;
};

class cKeltEventHandler {
public:
    virtual ~cKeltEventHandler() = default;
    virtual void OnEvent(const sClientEvent& event) = 0;
};

}  // namespace Halvik::KeltService::APIServer
