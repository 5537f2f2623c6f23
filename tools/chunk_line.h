#pragma once
// One readable line for each message the server sends a client: the chunk type
// and its name, the request id, the result, the payload size, and the main fields
// of arm, probe and position messages.

#include <cstdint>
#include <span>
#include <string>

// `message` is the whole WM_COPYDATA content; `wide` is the client's character set
// (arm and probe information come in it).
std::string DescribeChunk(std::span<const uint8_t> message, bool wide);

// The name of a client result code ("not supported" for 9), "" when it has none.
const char* ClientResultName(int32_t result);
