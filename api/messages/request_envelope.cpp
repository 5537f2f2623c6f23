#include "api/messages/request_envelope.h"

#include <cstring>

namespace Halvik::KeltService::APIServer {

std::optional<sReceivedRequest> ReadRequestEnvelope(std::span<const uint8_t> data)
{
    if (data.size() < sizeof(sRequestEnvelope)) return std::nullopt;
    sReceivedRequest request{};
    std::memcpy(&request.Envelope, data.data(), sizeof request.Envelope);
    request.Payload = data.subspan(sizeof(sRequestEnvelope));
    return request;
}

std::optional<sClientRegistration> ReadClientRegistration(std::span<const uint8_t> payload)
{
    if (payload.size() < sizeof(sClientRegistration)) return std::nullopt;
    sClientRegistration registration{};
    std::memcpy(&registration, payload.data(), sizeof registration);
    return registration;
}

}  // namespace Halvik::KeltService::APIServer
