#pragma once
// The console's words for a scanner stripe: chunk 1003 (the valid lines as points)
// and chunk 5011 (the raw header and every line).

#include <cstdint>
#include <span>
#include <string>

// " stripe of 598 points, exposure time 0.25, frame word 0x00000012"; "" when the
// payload is shorter than its header.
std::string ScannerStripeFields(std::span<const uint8_t> payload);
// " stripe of 640 lines, 598 points, exposure time ..."; "" when shorter than its header.
std::string RawScannerStripeFields(std::span<const uint8_t> payload);
