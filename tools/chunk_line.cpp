/*
 * Turns one received message into one line of text. DescribeChunk reads the header, writes its
 * fields, and hands the payload to the formatter for its chunk type only when the payload's real
 * size agrees with the header. The formatters here check the size again, copy the record out of
 * the bytes and return text to append, or "" when the payload is too short. No state is kept
 * between calls; names for references come in from the caller.
 */
#include "tools/chunk_line.h"

#include <cstddef>
#include <cstring>

#include "api/messages/chunk_types.h"
#include "api/messages/wire_records.h"
#include "movers/machine_state.h"
#include "movers/machine_state_narrow.h"
#include "platform/format.h"
#include "platform/text.h"
#include "tools/request_names.h"
#include "tools/scanner_stripe_fields.h"
#include "tools/video_frame_fields.h"

using namespace Halvik::KeltService::APIServer;

namespace {

// Copies a record out of the message; the caller has checked the size.
template <class Record>
Record ReadRecord(std::span<const uint8_t> bytes)
{
    // Copying avoids reading the record in place, where the bytes may not be aligned for it. Bytes
    // beyond the record are ignored.
    Record record;
    std::memcpy(&record, bytes.data(), sizeof record);
    return record;
}

// Texts are read from the payload's bytes at the field's place.
std::string WideTextAt(std::span<const uint8_t> payload, std::size_t offset, std::size_t size)
{
    // The view is cut to exactly one field, so a text that fills its field without a terminator
    // cannot run into the next one. Offset and size must lie inside the payload, which the
    // callers' size checks ensure.
    return platform::ReadUtf16Field(std::as_bytes(payload.subspan(offset, size)));
}

std::string NarrowTextAt(std::span<const uint8_t> payload, std::size_t offset, std::size_t size)
{
    return platform::ReadAnsiField(std::as_bytes(payload.subspan(offset, size)));
}

// Fields of packed records are copied into locals before they are formatted:
// a reference to a packed field may be misaligned.
std::string ArmLine(const std::string& serial, int32_t moverType, int32_t armModel, uint32_t status,
                    const std::string& text)
{
    return platform::Format(" serial=\"%s\" mover=%d model=%d status=%lu text=\"%s\"", serial, moverType,
                            armModel, status, text);
}

// `wide` selects the record layout, since the two differ in the width of their texts and so in
// their size and offsets. A payload shorter than the chosen record gives "", and the line keeps
// just its header part. Longer payloads are accepted.
std::string ArmFields(std::span<const uint8_t> payload, bool wide)
{
    if (wide && payload.size() >= sizeof(sArmInfo)) {
        const auto arm = ReadRecord<sArmInfo>(payload);
        return ArmLine(
            WideTextAt(payload, offsetof(sArmInfo, wszSerialNumber), sizeof(sArmInfo::wszSerialNumber)),
            int32_t{arm.nMoverType}, int32_t{arm.nArmModel}, uint32_t{arm.dwDataStatus},
            WideTextAt(payload, offsetof(sArmInfo, wszStatusText), sizeof(sArmInfo::wszStatusText)));
    }
    if (!wide && payload.size() >= sizeof(sArmInfoA)) {
        const auto arm = ReadRecord<sArmInfoA>(payload);
        return ArmLine(
            NarrowTextAt(payload, offsetof(sArmInfoA, szSerialNumber), sizeof(sArmInfoA::szSerialNumber)),
            int32_t{arm.nMoverType}, int32_t{arm.nArmModel}, uint32_t{arm.dwDataStatus},
            NarrowTextAt(payload, offsetof(sArmInfoA, szStatusText), sizeof(sArmInfoA::szStatusText)));
    }
    return "";
}

std::string ProbeLine(uint64_t probeId, int32_t type, const std::string& typeName, const std::string& name,
                      double diameter)
{
    // The cast makes the argument match %llu on platforms where uint64_t is unsigned long.
    return platform::Format(" probe=%llu type=%d (%s) name=\"%s\" diameter=%.4f",
                            static_cast<unsigned long long>(probeId), type, typeName, name, diameter);
}

// Works like ArmFields: the character set picks the layout, the size check protects the copy, and
// the texts are read from the payload itself.
std::string ProbeFields(std::span<const uint8_t> payload, bool wide)
{
    if (wide && payload.size() >= sizeof(sProbeInfo)) {
        const auto probe = ReadRecord<sProbeInfo>(payload);
        return ProbeLine(
            uint64_t{probe.qwProbeId}, int32_t{probe.nProbeType},
            WideTextAt(payload, offsetof(sProbeInfo, wszProbeTypeName), sizeof(sProbeInfo::wszProbeTypeName)),
            WideTextAt(payload, offsetof(sProbeInfo, wszProbeName), sizeof(sProbeInfo::wszProbeName)),
            double{probe.dDiameter});
    }
    if (!wide && payload.size() >= sizeof(sProbeInfoA)) {
        const auto probe = ReadRecord<sProbeInfoA>(payload);
        return ProbeLine(
            uint64_t{probe.qwProbeId}, int32_t{probe.nProbeType},
            NarrowTextAt(payload, offsetof(sProbeInfoA, szProbeTypeName),
                         sizeof(sProbeInfoA::szProbeTypeName)),
            NarrowTextAt(payload, offsetof(sProbeInfoA, szProbeName), sizeof(sProbeInfoA::szProbeName)),
            double{probe.dDiameter});
    }
    return "";
}

// Takes no character set, because nothing it prints from this record is text.
std::string PositionFields(std::span<const uint8_t> payload)
{
    if (payload.size() < sizeof(sPositionDigest)) return "";
    const auto position = ReadRecord<sPositionDigest>(payload);
    // This is the masked flag value and not a bool: 0 means not valid, anything else prints as the
    // bits that are set.
    const uint32_t valid = position.dwPositionFlags & kPositionValid;
    const uint32_t timeStamp = position.dwTimeStamp;
    const double x = position.dProbePosition[0], y = position.dProbePosition[1],
                 z = position.dProbePosition[2];
    const double speed = position.dMovementSpeed;
    // The four buttons are printed without separators, so with the first and third at 1 the line
    // reads buttons=1010.
    return platform::Format(" valid=%lu time=%lu xyz=(%.4f, %.4f, %.4f) buttons=%d%d%d%d speed=%.4f", valid,
                            timeStamp, x, y, z, int{position.btButtons[0]}, int{position.btButtons[1]},
                            int{position.btButtons[2]}, int{position.btButtons[3]}, speed);
}

}  // namespace

// Gives a string literal in every case and never null, so DescribeChunk can test the first
// character to see whether there is a name. A new result code without a case here is printed as
// its bare number.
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

// Builds the line from left to right: type and name, request id, result, size, then the payload's
// fields. Whatever goes wrong with the payload, the header part is still returned, so a message
// always gets a line.
std::string DescribeChunk(std::span<const uint8_t> message, bool wide, const tReferenceNames& referenceNames)
{
    // ReadRecord does not check sizes, so this has to come before the header is read. It also
    // keeps the subspan below within the message.
    if (message.size() < sizeof(sChunkHeader))
        return platform::Format("message of %lu bytes, shorter than a chunk header",
                                static_cast<unsigned long>(message.size()));
    const auto header = ReadRecord<sChunkHeader>(message);
    const std::span<const uint8_t> payload = message.subspan(sizeof(sChunkHeader));

    const char* name = ChunkTypeName(header.nType);
    std::string line = platform::Format("%d %s request=%d", header.nType,
                                        *name != '\0' ? name : "(unknown type)", header.nRequestId);
    // Request ids and results are put into words for result chunks alone; other types show the
    // numbers. An id without a name gets no empty brackets.
    if (header.nType == KELTCI_RESULT && *ClientRequestName(header.nRequestId) != '\0')
        line += platform::Format(" (%s)", ClientRequestName(header.nRequestId));
    line += platform::Format(" result=%d", header.nResult);
    if (header.nType == KELTCI_RESULT && *ClientResultName(header.nResult) != '\0')
        line += platform::Format(" (%s)", ClientResultName(header.nResult));
    line += platform::Format(" size=%lu", header.dwPayloadSize);
    // When the sizes disagree, the payload is not decoded. A header that says 40 over 38 real
    // bytes ends in "size=40 (the message holds 38 payload bytes)".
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
        case KELTCI_SCANNER_DATA:
            return line + ScannerStripeFields(payload);
        case KELTCI_PRIV_SCANNER_DATA:
            return line + RawScannerStripeFields(payload);
        case KELTCI_RESULT:
            // A payload is read as a reference list only if the result answers the list request
            // and reports success. Any other result ends after its header fields.
            if (header.nRequestId == kReferenceListRequest && header.nResult == CLIENT_RESULT_SUCCESS)
                return line + ReferenceListFields(payload);
            return line;
        case KELTCI_REFERENCE_EVENT:
            return line + ReferenceEventFields(payload, wide, referenceNames);
        case KELTCI_VIDEO_FRAME:
            return line + VideoFrameFields(payload);
        // Types without a formatter are no error; their line ends with the size.
        default:
            return line;
    }
}
