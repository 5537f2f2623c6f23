/*
 * Checks a received packet and hands it to the handler for its type or command. ReceiveData
 * compares the size field with the real length, then routes answers through DispatchAnswer and
 * data packets through DispatchData. Before a specific handler runs, the packet must hold the
 * bytes that one of the two size functions asks for, so the field readers here stay inside it. A
 * result of false means the packet was refused or, for two list answers, is whatever the handler
 * returned.
 */
#include "trackerlink/mx_receive.h"

#include <limits>

#include "foundation/log/log.h"
#include "platform/text.h"

namespace {

constexpr const char* kDispatch = "CMXAPIReceive::ReceiveData";
// Marks a count that no packet length can satisfy.
constexpr std::size_t kBadCount = std::numeric_limits<std::size_t>::max();

// Layouts of the data packets: where the repeated part starts and how long one
// element is, and the fixed part that is read or copied.
constexpr std::size_t kMultiPointsAt = 48;
constexpr std::size_t kMultiPointSize = 36;
constexpr std::size_t kContinuousItemsAt = 68;
constexpr std::size_t kContinuousItemSize = 212;
// One reflector answer in full, header included: the name starts at byte 36 and takes 64 bytes, 36
// + 64 = 100.
constexpr std::size_t kReflectorItemSize = 100;
constexpr std::size_t kReflectorNameAt = 36;
constexpr std::size_t kReflectorNameBytes = 64;
// The 16-byte answer header plus the i32 total behind it.
constexpr std::size_t kListTotalEnd = 20;

// The bytes `count` repeated elements need after `start`; kBadCount for a
// negative count.
std::size_t Repeated(int32_t count, std::size_t start, std::size_t elementSize)
{
    // A negative count must be caught before the cast, which would turn it into a huge unsigned
    // number. A count of 3 with start 48 and element size 36 gives 48 + 108 = 156.
    if (count < 0) return kBadCount;
    return start + static_cast<std::size_t>(count) * elementSize;
}

// What a data packet must hold for its handler.
std::size_t DataSizeNeeded(const cMXPacket& packet)
{
    // Types with repeated elements are sized in two steps: the fixed part must be there before the
    // count at byte 12 is used. If it is not, the fixed size is returned and the caller refuses
    // the packet on that.
    switch (packet.Type()) {
        case MX_DT_SingleMeasResult:
            return 156;
        case MX_DT_MultiMeasResult:
            if (!packet.Has(kMultiPointsAt)) return kMultiPointsAt;
            return Repeated(packet.I32(12), kMultiPointsAt, kMultiPointSize);
        case MX_DT_StationaryProbeMeasResult:
            return 376;
        case MX_DT_ContinuousProbeMeasResult:
            // A packet that reports a failure carries no items.
            if (packet.Has(kMXDataHeaderSize) && packet.DataStatus() != 0) return kMXDataHeaderSize;
            if (!packet.Has(kContinuousItemsAt)) return kContinuousItemsAt;
            // Two items need 68 + 2 * 212 = 492 bytes.
            return Repeated(packet.I32(12), kContinuousItemsAt, kContinuousItemSize);
        case MX_DT_ReflectorPos:
            return 36;
        case MX_DT_ReflectorPosLong:
            return 108;
        // Types 6, 8, 9 and 10 are checked for the data header only, so their handlers must test
        // for anything beyond byte 12 themselves.
        default:
            return kMXDataHeaderSize;
    }
}

// What an answer with status 0 must hold for the handler of its command.
std::size_t AnswerSizeNeeded(const cMXPacket& packet)
{
    // Each size is the end of the last field DispatchAnswer reads for that command. When a read is
    // added there, the number here must grow with it; otherwise the new field could silently read
    // as 0 in a short packet.
    switch (packet.CommandId()) {
        case MX_C_GetSystemStatus:
            return 56;
        case MX_C_GetEnvironmentParams:
            return 40;
        case MX_C_GetReflector:
            return 20;
        case MX_C_GetReflectors:
            // An empty list is announced by a total of 0 without an item.
            if (packet.Has(kListTotalEnd) && packet.I32(16) == 0) return kListTotalEnd;
            return kReflectorItemSize;
        case MX_C_GetSystemSettings:
            return 52;
        case MX_C_GetTipAdapters:
            return kListTotalEnd;
        case MX_C_GetTipAdapter:
        case MX_C_GetLongSystemParameter:
        case MX_C_GetMeasurementStatusInfo:
            return 24;
        case MX_C_GetMeasurementProbeInfo:
            return 72;
        case MX_C_GetTriggerBoardInfo:
            return 32;
        // Covers commands whose handlers take the raw values; they may receive an empty span.
        default:
            return kMXAnswerHeaderSize;
    }
}

// Returns false in both cases so that a caller can log and refuse in one statement. The count
// logged is at byte 12, where both packet types with repeated elements keep it.
bool RefuseShort(const cMXPacket& packet, std::size_t needed)
{
    if (needed == kBadCount) {
        LogError("%s - Packet of type %ld refused: count %ld", kDispatch, packet.Type(), packet.I32(12));
    } else {
        LogError("%s - Packet of type %ld refused: %lu bytes, at least %lu needed", kDispatch, packet.Type(),
                 packet.Size(), needed);
    }
    return false;
}

template <std::size_t N>
std::array<int32_t, N> I32Values(const cMXPacket& packet, std::size_t offset)
{
    std::array<int32_t, N> values{};
    for (std::size_t i = 0; i < N; ++i) values[i] = packet.I32(offset + 4 * i);
    return values;
}

// The fifth value is 8 bytes wide, so it fills 32 to 39 and the next starts at 40. The last one
// ends at 56, the size required for this answer.
sMXSystemStatus SystemStatus(const cMXPacket& packet)
{
    return {packet.I32(16), packet.I32(20), packet.I32(24), packet.I32(28), packet.I64(32),
            packet.I32(40), packet.I32(44), packet.I32(48), packet.I32(52)};
}

sMXReflectorItem ReflectorItem(const cMXPacket& packet)
{
    sMXReflectorItem item;
    item.lTotal = packet.I32(16);
    // An empty list may be only 20 bytes long, so nothing after the total is read and the other
    // fields keep their defaults.
    if (item.lTotal == 0) return item;
    item.lId = packet.I32(20);
    item.lType = packet.I32(24);
    item.dValue = packet.F64(28);
    item.sName = platform::ReadUtf16Field(packet.Part(kReflectorNameAt, kReflectorNameBytes));
    return item;
}

sMXProbeInfo ProbeInfo(const cMXPacket& packet)
{
    sMXProbeInfo info;
    for (std::size_t i = 0; i < info.values.size(); ++i) {
        // The eleventh value is a one-byte flag.
        const std::size_t offset = 16 + 4 * i;
        // Index 10 lies at 16 + 40 = 56. Only that byte is read, since the flag does not cover the
        // other three bytes of its slot.
        info.values[i] = i == 10 ? packet.U8(offset) : packet.I32(offset);
    }
    return info;
}

}  // namespace

bool CMXAPIReceive::ReceiveData(std::span<const std::byte> bytes)
{
    const cMXPacket packet(bytes);
    if (!packet.Has(kMXHeaderSize)) {
        LogError("%s - Packet of %lu bytes refused: too short for its header", kDispatch, packet.Size());
        return false;
    }
    // The sign is tested first because the comparison is unsigned. The field counts the whole
    // packet, so a 20-byte packet must carry 20; both trailing and missing bytes lead to refusal.
    if (packet.SizeField() < 0 || static_cast<std::size_t>(packet.SizeField()) != packet.Size()) {
        LogError("%s - Packet refused: size field %ld for %lu bytes", kDispatch, packet.SizeField(),
                 packet.Size());
        return false;
    }
    switch (packet.Type()) {
        case MX_PT_CommandAnswer:
            if (!packet.Has(kMXAnswerHeaderSize)) return RefuseShort(packet, kMXAnswerHeaderSize);
            // Runs ahead of the status and size checks, so it also sees failed answers and ones
            // that DispatchAnswer then refuses.
            OnCommandAnswer(packet);
            // A failed answer counts as handled: its values are not decoded, and its length beyond
            // the header is not checked.
            if (packet.AnswerStatus() != 0) return true;
            return DispatchAnswer(packet);
        case MX_PT_ErrorAnswer:
            if (!packet.Has(kMXAnswerHeaderSize)) return RefuseShort(packet, kMXAnswerHeaderSize);
            OnErrorAnswer(packet);
            return true;
        case MX_DT_SingleMeasResult:
        case MX_DT_MultiMeasResult:
        case MX_DT_StationaryProbeMeasResult:
        case MX_DT_ContinuousProbeMeasResult:
        case MX_DT_Type6:
        case MX_DT_ReflectorPos:
        case MX_DT_SystemStatusChange:
        case MX_DT_Type9:
        case MX_DT_Type10:
        case MX_DT_ReflectorPosLong: {
            // A count marked as bad is the largest size_t, so it passes through max unchanged and
            // Has then fails for it.
            const std::size_t needed = std::max(DataSizeNeeded(packet), kMXDataHeaderSize);
            if (!packet.Has(needed)) return RefuseShort(packet, needed);
            DispatchData(packet);
            return true;
        }
        // An unknown packet type is ignored without a log entry and still returns true, unlike an
        // answer to an unknown command, which is refused.
        default:
            return true;
    }
}

// Expects status 0 and at least the 16-byte answer header, both checked by ReceiveData. The size
// test comes before any value is decoded.
bool CMXAPIReceive::DispatchAnswer(const cMXPacket& packet)
{
    const int32_t id = packet.CommandId();
    const std::size_t needed = AnswerSizeNeeded(packet);
    if (!packet.Has(needed)) {
        LogError("%s - Answer to command %ld refused: %lu bytes, at least %lu needed", kDispatch, id,
                 packet.Size(), needed);
        return false;
    }
    // A view into the received bytes, not a copy, so it is valid only as long as they are.
    const std::span<const std::byte> values = packet.Bytes().subspan(kMXAnswerHeaderSize);
    switch (id) {
        case MX_C_GetSystemStatus:
            OnGetSystemStatusAnswer(SystemStatus(packet));
            return true;
        case MX_C_GetEnvironmentParams:
            OnGetEnvironmentParamsAnswer({packet.F64(16), packet.F64(24), packet.F64(32)});
            return true;
        case MX_C_GetReflector:
            OnGetReflectorAnswer(packet.I32(16));
            return true;
        case MX_C_GetReflectors:
            return OnGetReflectorsAnswer(ReflectorItem(packet));
        case MX_C_GetSystemSettings:
            OnGetSystemSettingsAnswer(I32Values<9>(packet, 16));
            return true;
        case MX_C_GetTipAdapters:
            // The first 4 value bytes are the total, passed separately; the rest starts at packet
            // byte 20. The required size of 20 keeps begin() + 4 within the span.
            return OnGetTipAdaptersAnswer({packet.I32(16), {values.begin() + 4, values.end()}});
        case MX_C_GetTipAdapter:
            OnGetTipAdpaterAnswer(packet.I32(16), packet.I32(20));
            return true;
        case MX_C_GetMeasurementProbeInfo:
            OnGetMeasurementProbeInfoAnswer(ProbeInfo(packet));
            return true;
        case MX_C_GetLongSystemParameter:
            OnGetLongSystemParamAnswer(packet.I32(16), packet.I32(20));
            return true;
        case MX_C_GetMeasurementStatusInfo:
            OnGetMeasurementStatusInfoAnswer(packet.I32(16), packet.I32(20));
            return true;
        case MX_C_GetTriggerBoardInfo:
            OnGetTriggerBoardInfoAnswer(I32Values<4>(packet, 16));
            return true;
        case 64:
            OnCommand64Answer(values);
            return true;
        case 140:
            // Both handlers get the same bytes, in this order.
            OnCommand140Answer(values);
            OnCommand140SecondAnswer(values);
            return true;
// Makes one case per command and handler pair in the list. A command with its own case above must
// not be listed too, as duplicate case labels do not compile.
#define KELT_MX_CALL_PLAIN(command, name) \
    case command:                         \
        name(values);                     \
        return true;
            KELT_MX_PLAIN_ANSWERS(KELT_MX_CALL_PLAIN)
#undef KELT_MX_CALL_PLAIN
        default:
            LogError("%s - Answer to command %ld refused: no handler", kDispatch, id);
            return false;
    }
}

// Relies on ReceiveData for the size check and passes the whole packet on, header included. It has
// no result, so a handler cannot cause a refusal.
void CMXAPIReceive::DispatchData(const cMXPacket& packet)
{
    switch (packet.Type()) {
        case MX_DT_SingleMeasResult:
            OnSingleMeasurementAnswer(packet);
            break;
        case MX_DT_MultiMeasResult:
            OnMultiMeasurementAnswer(packet);
            break;
        case MX_DT_StationaryProbeMeasResult:
            OnStationaryProbeMeasurementAnswer(packet);
            break;
        case MX_DT_ContinuousProbeMeasResult:
            // A packet with a non-zero status may be only 12 bytes long, so the handler has to
            // look at the status before the items.
            OnContinuousProbeMeasurementAnswer(packet);
            break;
        case MX_DT_Type6:
            OnDataType6Answer(packet);
            break;
        case MX_DT_ReflectorPos:
            OnReflectorPosAnswer(packet);
            break;
        case MX_DT_SystemStatusChange:
            OnSystemStatusChange(packet);
            break;
        case MX_DT_Type9:
            OnDataType9Answer(packet);
            break;
        case MX_DT_Type10:
            OnDataType10Answer(packet);
            break;
        case MX_DT_ReflectorPosLong:
            OnReflectorPosLongAnswer(packet);
            break;
        // Not reached from ReceiveData, which calls this for the ten types above only.
        default:
            break;
    }
}
