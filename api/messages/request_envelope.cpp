/*
 * Splits a received message into a copied envelope and a view of the bytes behind it, and copies a
 * registration out of such a payload. The view owns nothing, so the received bytes must outlive
 * its use.
 */
#include "api/messages/request_envelope.h"

#include <cstring>

namespace Halvik::KeltService::APIServer {

sEnvelopeReading ReadRequestEnvelope(const void* data, std::size_t size)
{
    sEnvelopeReading reading{};
    if (size < sizeof(sRequestEnvelope)) {
        reading.eResult = eEnvelopeRead::TOO_SHORT;
        return reading;
    }
    if (data == nullptr) {
        reading.eResult = eEnvelopeRead::NO_DATA;
        return reading;
    }
    const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(data), size);
    reading.eResult = eEnvelopeRead::READ;
    std::memcpy(&reading.Request.Envelope, bytes.data(), sizeof reading.Request.Envelope);
    // A message of exactly the envelope's size gives an empty payload.
    reading.Request.Payload = bytes.subspan(sizeof(sRequestEnvelope));
    return reading;
}

std::optional<sClientRegistration> ReadClientRegistration(std::span<const uint8_t> payload)
{
    // Bytes beyond the registration are ignored.
    if (payload.size() < sizeof(sClientRegistration)) return std::nullopt;
    sClientRegistration registration{};
    std::memcpy(&registration, payload.data(), sizeof registration);
    return registration;
}

}  // namespace Halvik::KeltService::APIServer
