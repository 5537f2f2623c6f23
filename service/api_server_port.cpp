/*
 * Passes the main thread's calls straight on to the API server: each method hands its arguments
 * and the result through unchanged and adds no lock, check or log line. The port holds only a
 * reference, so the server must outlive it.
 */
#include "service/api_server_port.h"

#include "api/orchestrator.h"

using Halvik::KeltService::APIServer::cChunk;

// The null default for `privData` belongs to the interface's declaration; a call through
// cOrchestratorPort itself must pass it.
uint32_t cOrchestratorPort::SendMessageToClient(int32_t clientId, cChunk& data, cChunk* privData)
{
    return m_APIServer.SendMessageToClient(clientId, data, privData);
}

uint32_t cOrchestratorPort::SendMessageToAllClients(cChunk& data, cChunk* privData, uint32_t timeoutMs)
{
    return m_APIServer.SendMessageToAllClients(data, privData, timeoutMs);
}

uint32_t cOrchestratorPort::SendReferenceToAllClients(const sReferenceEvent& event)
{
    return m_APIServer.SendReferenceToAllClients(event);
}

uint32_t cOrchestratorPort::VideoFrameSuscribeOnOff(int32_t clientId, bool on)
{
    return m_APIServer.VideoFrameSuscribeOnOff(clientId, on);
}

int32_t cOrchestratorPort::GetNbConnectedClients(bool excludeToolbox)
{
    return m_APIServer.GetNbConnectedClients(excludeToolbox);
}

bool cOrchestratorPort::IsClientTypeConnected(int32_t type)
{
    return m_APIServer.IsClientTypeConnected(type);
}

uint32_t cOrchestratorPort::IsMoverNeededByClients(bool& needed)
{
    return m_APIServer.IsMoverNeededByClients(needed);
}
