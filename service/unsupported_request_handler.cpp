/*
 * Answers a request at once from its two ids, leaves the request object with the caller, and
 * ignores null requests and events.
 */
#include "service/unsupported_request_handler.h"

#include "api/messages/chunk_types.h"
#include "api/orchestrator.h"

using namespace Halvik::KeltService::APIServer;

void cUnsupportedRequestHandler::Execute(std::unique_ptr<sClientRequest>& request)
{
    if (!request) return;
    m_APIServer.SendResultChunk(request->lClientId, request->lRequestId, CLIENT_RESULT_NOT_SUPPORTED);
}

void cUnsupportedRequestHandler::OnEvent(const sClientEvent&) {}
