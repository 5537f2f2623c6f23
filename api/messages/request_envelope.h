#pragma once
// Reading what a client sends: the 60-byte envelope, its payload, and the
// optional 272-byte registration payload of chunk 2000.

#include <cstdint>
#include <optional>
#include <span>

#include "api/messages/wire_records.h"

namespace Halvik::KeltService::APIServer {

struct sReceivedRequest {
    sRequestEnvelope Envelope;
    std::span<const uint8_t> Payload;  // views the received bytes
};

// nullopt for fewer than 60 bytes: such a message is ignored.
std::optional<sReceivedRequest> ReadRequestEnvelope(std::span<const uint8_t> data);

// nullopt for a payload shorter than 272 bytes: it is ignored as a whole.
std::optional<sClientRegistration> ReadClientRegistration(std::span<const uint8_t> payload);

}  // namespace Halvik::KeltService::APIServer
