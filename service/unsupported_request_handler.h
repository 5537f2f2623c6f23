#pragma once
// The request and event handler of the API server until the main thread, which
// executes client requests, exists: every request (the 2013 and 2014 that a
// registration queues included) is answered with a result chunk carrying the
// client result "not supported" (9). Client events need nothing yet.
// Called on the orchestrator thread.

#include <memory>

#include "api/messages/client_request.h"

namespace Halvik::KeltService::APIServer {
class cOrchestrator;
}

class cUnsupportedRequestHandler : public Halvik::KeltService::APIServer::cClientRequestHandler,
                                   public Halvik::KeltService::APIServer::cKeltEventHandler {
public:
    explicit cUnsupportedRequestHandler(Halvik::KeltService::APIServer::cOrchestrator& apiServer)
        : m_APIServer(apiServer)
    {
    }

    void Execute(std::unique_ptr<Halvik::KeltService::APIServer::sClientRequest>& request) override;
    void OnEvent(const Halvik::KeltService::APIServer::sClientEvent& event) override;

private:
    Halvik::KeltService::APIServer::cOrchestrator& m_APIServer;
};
