#pragma once
// What the main thread uses of the API server: sending messages to one or every
// client and asking about the registered clients. The service hands the main
// thread the API server through this interface (cOrchestratorPort); tests hand it
// a recording double.

#include <cstdint>

#include "api/messages/chunk.h"
#include "references/reference_event.h"

class IApiServerPort {
public:
    virtual ~IApiServerPort() = default;
    // 0, or the failure of the send.
    virtual uint32_t SendMessageToClient(int32_t clientId, Halvik::KeltService::APIServer::cChunk& data,
                                         Halvik::KeltService::APIServer::cChunk* privData = nullptr) = 0;
    // Each client's delivery waits at most `timeoutMs` for its window.
    virtual uint32_t SendMessageToAllClients(Halvik::KeltService::APIServer::cChunk& data,
                                             Halvik::KeltService::APIServer::cChunk* privData,
                                             uint32_t timeoutMs) = 0;
    virtual uint32_t SendReferenceToAllClients(const sReferenceEvent& event) = 0;
    virtual uint32_t VideoFrameSuscribeOnOff(int32_t clientId, bool on) = 0;
    // Registered clients; with `excludeToolbox` those that are no tool box.
    virtual int32_t GetNbConnectedClients(bool excludeToolbox) = 0;
    virtual bool IsClientTypeConnected(int32_t type) = 0;
    // 0 with `needed` set when some registered client needs the mover.
    virtual uint32_t IsMoverNeededByClients(bool& needed) = 0;
};

namespace Halvik::KeltService::APIServer {
class cOrchestrator;
}

// The API server itself behind the interface.
class cOrchestratorPort : public IApiServerPort {
public:
    explicit cOrchestratorPort(Halvik::KeltService::APIServer::cOrchestrator& apiServer)
        : m_APIServer(apiServer)
    {
    }

    uint32_t SendMessageToClient(int32_t clientId, Halvik::KeltService::APIServer::cChunk& data,
                                 Halvik::KeltService::APIServer::cChunk* privData) override;
    uint32_t SendMessageToAllClients(Halvik::KeltService::APIServer::cChunk& data,
                                     Halvik::KeltService::APIServer::cChunk* privData,
                                     uint32_t timeoutMs) override;
    uint32_t SendReferenceToAllClients(const sReferenceEvent& event) override;
    uint32_t VideoFrameSuscribeOnOff(int32_t clientId, bool on) override;
    int32_t GetNbConnectedClients(bool excludeToolbox) override;
    bool IsClientTypeConnected(int32_t type) override;
    uint32_t IsMoverNeededByClients(bool& needed) override;

private:
    Halvik::KeltService::APIServer::cOrchestrator& m_APIServer;
};
