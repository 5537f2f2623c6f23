#pragma once
// The JSON line that --json writes for each received message, so that a person or
// a script can read the whole stream afterwards: when it came (ms after the
// client started), the header's numbers, the console's line in words and every
// payload byte as hex.
//   {"ms":12,"type":1006,"kind":"KELTCI_REFERENCE_EVENT","request":0,"result":0,
//    "size":528,"line":"...","payload":"0123..."}
// A message shorter than a chunk header has "bytes" (hex) and "line" only.

#include <cstdint>
#include <span>
#include <string>

// One line, without its line end.
std::string ChunkJson(std::span<const uint8_t> message, uint32_t ms, const std::string& line);
// {"ms":..,"announcement":"KELT_SERVERAVAILABLE","server":N}
std::string AnnouncementJson(uint32_t server, uint32_t ms);
