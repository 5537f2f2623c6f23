#pragma once
// Client-type tokens. A client proves its type at registration with an 8-byte
// token: the block {local day, month, hour, minute, 'K', 'E', 'L', 'T'}
// enciphered with single DES under the key of its type. The server deciphers the
// token under the key of each type, types 1 to 6 in turn; the first key under
// which the block carries today's day and month and a time of day within one
// minute of the local hour and minute gives the type.
//
// The six keys are shared with the client programs and live in the key file
// ($KELT_ROOT/keys.conf) as "ClientTypeKey1" to "ClientTypeKey6", 16 hex digits
// each. They are never logged.

#include <cstdint>
#include <string>

#include "api/client_types.h"
#include "platform/clock.h"

namespace Halvik::KeltService::APIServer {

// 0 with the type in `type` (CLIENT_TYPE_UNKNOWN when no key matches), or a
// failure code when a key cannot be read or is not 16 hex digits; `error` then
// says why (never with a key in it).
uint32_t ClientTypeFromToken(const uint8_t token[8], const platform::SystemTime& localTime, eClientType& type,
                             std::string& error);

// The token that a client of `type` (1 to 6) makes at `localTime`; false when the
// type's key cannot be read.
bool MakeClientTypeToken(eClientType type, const platform::SystemTime& localTime, uint8_t token[8]);

}  // namespace Halvik::KeltService::APIServer
