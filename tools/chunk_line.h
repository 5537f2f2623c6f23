#pragma once
// One readable line for each message the server sends a client: the chunk type
// and its name, the request id (with what the request does), the result, the
// payload size, and in words what the message says: arm, probe and position
// fields, the reference list and reference events, scanner stripes and video
// frames. A kind without words keeps its header line.

#include <cstdint>
#include <span>
#include <string>

#include "tools/reference_lines.h"

// `message` is the whole WM_COPYDATA content; `wide` is the client's character set
// (arm and probe information and reference events come in it); reference events
// name their reference from `referenceNames`.
std::string DescribeChunk(std::span<const uint8_t> message, bool wide,
                          const tReferenceNames& referenceNames = {});

// The name of a client result code ("not supported" for 9), "" when it has none.
const char* ClientResultName(int32_t result);
