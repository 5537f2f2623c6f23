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

enum class eEnvelopeRead {
    READ,
    TOO_SHORT,  // fewer than 60 bytes: the message is ignored
    NO_DATA,    // a size without bytes
};

struct sEnvelopeReading {
    eEnvelopeRead eResult;
    sReceivedRequest Request;  // when READ
};

// Reads a received message of `size` bytes at `data` once: the envelope is copied
// and the payload views the bytes behind it. The size is checked first, so a short
// message is TOO_SHORT whatever its data.
sEnvelopeReading ReadRequestEnvelope(const void* data, std::size_t size);

// nullopt for a payload shorter than 272 bytes: it is ignored as a whole.
std::optional<sClientRegistration> ReadClientRegistration(std::span<const uint8_t> payload);

}  // namespace Halvik::KeltService::APIServer
