/*
 * Describes the header of a scanner stripe as text for one console line. Both public functions
 * copy the header out of the bytes, format its counts and share one helper for the exposure time
 * and frame word.
 */
#include "tools/scanner_stripe_fields.h"

#include <cstring>

#include "api/messages/wire_records.h"
#include "movers/machine_state.h"
#include "platform/format.h"

using namespace Halvik::KeltService::APIServer;

namespace {

std::string ExposureAndFrame(float exposureTime, uint32_t frameWord)
{
    return platform::Format(", exposure time %g, frame word 0x%08lx", double{exposureTime}, frameWord);
}

}  // namespace

std::string ScannerStripeFields(std::span<const uint8_t> payload)
{
    if (payload.size() < sizeof(sScannerChunkHeader)) return "";
    sScannerChunkHeader header;
    std::memcpy(&header, payload.data(), sizeof header);
    const uint32_t points = header.dwPointCount;
    std::string fields = platform::Format(" stripe of %lu points", points);
    // Integer division drops a torn last point: 598 announced with room for 500 and a half adds
    // "(the message carries 500)". The size test above keeps the subtraction from wrapping.
    const std::size_t carried = (payload.size() - sizeof header) / sizeof(sScannerPoint);
    if (carried != points) fields += platform::Format(" (the message carries %zu)", carried);
    return fields + ExposureAndFrame(header.fExposureTime, header.dwFrameWord);
}

std::string RawScannerStripeFields(std::span<const uint8_t> payload)
{
    if (payload.size() < sizeof(sScannerDataHeader)) return "";
    sScannerDataHeader header;
    std::memcpy(&header, payload.data(), sizeof header);
    // Both counts come from the header alone; the payload length is not compared with them.
    const uint32_t lines = header.dwLineCount, points = header.dwValidLineCount;
    return platform::Format(" stripe of %lu lines, %lu points", lines, points) +
           ExposureAndFrame(header.fExposureTime, header.dwFrameWord);
}
