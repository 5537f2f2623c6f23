#include "tools/chunk_line.h"

#include <cstddef>
#include <cstring>

#include "api/chunk_types.h"
#include "api/wire_records.h"
#include "movers/machine_state.h"
#include "platform/format.h"
#include "platform/text.h"

using namespace Halvik::KeltService::APIServer;

namespace {

// Copies a record out of the message; the caller has checked the size.
template <class Record>
Record ReadRecord(std::span<const uint8_t> bytes)
{
    Record record;
    std::memcpy(&record, bytes.data(), sizeof record);
    return record;
}

template <std::size_t N>
std::string WideText(const char16_t (&field)[N])
{
    return platform::ReadUtf16Field(std::as_bytes(std::span(field)));
}

template <std::size_t N>
std::string NarrowText(const char (&field)[N])
{
    return platform::ReadAnsiField(std::as_bytes(std::span(field)));
}

std::string ArmFields(std::span<const uint8_t> payload, bool wide)
{
    if (wide && payload.size() >= sizeof(sArmInfo)) {
        const auto arm = ReadRecord<sArmInfo>(payload);
        return platform::Format(" serial=\"%s\" mover=%d model=%d status=%lu text=\"%s\"",
                                WideText(arm.wszSerialNumber), arm.nMoverType, arm.nArmModel,
                                arm.dwDataStatus, WideText(arm.wszStatusText));
    }
    if (!wide && payload.size() >= sizeof(sArmInfoA)) {
        const auto arm = ReadRecord<sArmInfoA>(payload);
        return platform::Format(" serial=\"%s\" mover=%d model=%d status=%lu text=\"%s\"",
                                NarrowText(arm.szSerialNumber), arm.nMoverType, arm.nArmModel,
                                arm.dwDataStatus, NarrowText(arm.szStatusText));
    }
    return "";
}

std::string ProbeFields(std::span<const uint8_t> payload, bool wide)
{
    if (wide && payload.size() >= sizeof(sProbeInfo)) {
        const auto probe = ReadRecord<sProbeInfo>(payload);
        return platform::Format(" probe=%llu type=%d (%s) name=\"%s\" diameter=%.4f",
                                static_cast<unsigned long long>(probe.qwProbeId), probe.nProbeType,
                                WideText(probe.wszProbeTypeName), WideText(probe.wszProbeName),
                                probe.dDiameter);
    }
    if (!wide && payload.size() >= sizeof(sProbeInfoA)) {
        const auto probe = ReadRecord<sProbeInfoA>(payload);
        return platform::Format(" probe=%llu type=%d (%s) name=\"%s\" diameter=%.4f",
                                static_cast<unsigned long long>(probe.qwProbeId), probe.nProbeType,
                                NarrowText(probe.szProbeTypeName), NarrowText(probe.szProbeName),
                                probe.dDiameter);
    }
    return "";
}

std::string PositionFields(std::span<const uint8_t> payload)
{
    if (payload.size() < sizeof(sPositionDigest)) return "";
    const auto position = ReadRecord<sPositionDigest>(payload);
    return platform::Format(" valid=%d time=%lu xyz=(%.4f, %.4f, %.4f) buttons=%d%d%d%d speed=%.4f",
                            position.dwPositionFlags & kPositionValid, position.dwTimeStamp,
                            position.dProbePosition[0], position.dProbePosition[1],
                            position.dProbePosition[2], position.btButtons[0], position.btButtons[1],
                            position.btButtons[2], position.btButtons[3], position.dMovementSpeed);
}

}  // namespace

const char* ClientResultName(int32_t result)
{
    switch (result) {
        case CLIENT_RESULT_SUCCESS:
            return "success";
        case CLIENT_RESULT_FAILURE:
            return "failure";
        case CLIENT_RESULT_PROBE_DOES_NOT_FIT:
            return "probe does not fit";
        case CLIENT_RESULT_BAD_ARGUMENT:
            return "bad argument";
        case CLIENT_RESULT_INTERNAL_ERROR:
            return "internal error";
        case CLIENT_RESULT_NOT_CONNECTED:
            return "machine not connected";
        case CLIENT_RESULT_NOT_SUPPORTED:
            return "not supported";
        case CLIENT_RESULT_NOT_INITIALISED:
            return "not initialised";
        case CLIENT_RESULT_NOT_SUPPORTED_BY_MOVER:
            return "not supported by this mover";
        case CLIENT_RESULT_UNSUPPORTED_VALUE:
            return "unsupported value";
        case CLIENT_RESULT_UNKNOWN_SETTING:
            return "unknown setting";
        case CLIENT_RESULT_NOT_SUPPORTED_BY_PROBE:
            return "not supported by the probe";
        case CLIENT_RESULT_DEVICE_NOT_AVAILABLE:
            return "device not available";
        case CLIENT_RESULT_NO_ANSWER:
            return "no answer";
        case CLIENT_RESULT_BAD_ANSWER:
            return "bad answer";
        default:
            return "";
    }
}

std::string DescribeChunk(std::span<const uint8_t> message, bool wide)
{
    if (message.size() < sizeof(sChunkHeader))
        return platform::Format("message of %lu bytes, shorter than a chunk header",
                                static_cast<unsigned long>(message.size()));
    const auto header = ReadRecord<sChunkHeader>(message);
    const std::span<const uint8_t> payload = message.subspan(sizeof(sChunkHeader));

    const char* name = ChunkTypeName(header.nType);
    std::string line =
        platform::Format("%d %s request=%d result=%d", header.nType, *name != '\0' ? name : "(unknown type)",
                         header.nRequestId, header.nResult);
    if (header.nType == KELTCI_RESULT && *ClientResultName(header.nResult) != '\0')
        line += platform::Format(" (%s)", ClientResultName(header.nResult));
    line += platform::Format(" size=%lu", header.dwPayloadSize);
    if (header.dwPayloadSize != payload.size()) {
        line += platform::Format(" (the message holds %lu payload bytes)",
                                 static_cast<unsigned long>(payload.size()));
        return line;
    }
    switch (header.nType) {
        case KELTCI_ARM:
            return line + ArmFields(payload, wide);
        case KELTCI_PROBE:
            return line + ProbeFields(payload, wide);
        case KELTCI_POSITION:
            return line + PositionFields(payload);
        default:
            return line;
    }
}
