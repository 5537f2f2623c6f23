/*
 * Builds command packets in a fixed 64-byte buffer and turns command ids into text. MXCommand
 * appends each field through Put, which advances the packet's size, so that size is both the write
 * position and, at the end, the packet length. Values are copied in native byte order, which the
 * header requires to be little-endian.
 */
#include "trackerlink/mx_packet.h"

#include <stdexcept>

namespace {

// The type of the value sets its width: 4 bytes for an int32_t, 8 for a double. A seventh double
// after the 12-byte header would need 12 + 56 = 68 bytes, so it throws before its bytes are
// written.
template <class T>
void Put(sMXCommandPacket& packet, T value)
{
    if (packet.size + sizeof(T) > packet.bytes.size()) throw std::length_error("command packet too long");
    std::memcpy(packet.bytes.data() + packet.size, &value, sizeof(T));
    packet.size += sizeof(T);
}

struct sCommandName {
    int32_t id;
    const char* name;
};

constexpr sCommandName kCommandNames[] = {
    {MX_C_GetSystemStatus, "MX_C_GetSystemStatus"},
    {MX_C_SetUnits, "MX_C_SetUnits"},
    {MX_C_Initialize, "MX_C_Initialize"},
    {MX_C_SetEnvironmentParams, "MX_C_SetEnvironmentParams"},
    {MX_C_GetEnvironmentParams, "MX_C_GetEnvironmentParams"},
    {MX_C_SetMeasurementMode, "MX_C_SetMeasurementMode"},
    {MX_C_SetCoordinateSystemType, "MX_C_SetCoordinateSystemType"},
    {MX_C_SetStationaryModeParams, "MX_C_SetStationaryModeParams"},
    {MX_C_GetReflector, "MX_C_GetReflector"},
    {MX_C_GetReflectors, "MX_C_GetReflectors"},
    {MX_C_SetSystemSettings, "MX_C_SetSystemSettings"},
    {MX_C_GetSystemSettings, "MX_C_GetSystemSettings"},
    {MX_C_StartMeasurement, "MX_C_StartMeasurement"},
    {MX_C_StopMeasurement, "MX_C_StopMeasurement"},
    {MX_C_SetTriggerSource, "MX_C_SetTriggerSource"},
    {MX_C_GetTipAdapters, "MX_C_GetTipAdapters"},
    {MX_C_GetTipAdapter, "MX_C_GetTipAdapter"},
    {MX_C_SetExternTriggerParams, "MX_C_SetExternTriggerParams"},
    {MX_C_GetMeasurementProbeInfo, "MX_C_GetMeasurementProbeInfo"},
    {MX_C_SetLongSystemParameter, "MX_C_SetLongSystemParameter"},
    {MX_C_GetLongSystemParameter, "MX_C_GetLongSystemParameter"},
    {MX_C_GetMeasurementStatusInfo, "MX_C_GetMeasurementStatusInfo"},
    {MX_C_GetTriggerBoardInfo, "MX_C_GetTriggerBoardInfo"},
    {MX_C_RestoreStartupConditions, "MX_C_RestoreStartupConditions"},
};

}  // namespace

sMXCommandPacket MXCommand(int32_t command, std::initializer_list<MXParameter> parameters)
{
    sMXCommandPacket packet;
    // Keeps bytes 0 to 3 free, as the total is known only after the last parameter.
    packet.size = 4;  // the size field is written last
    Put<int32_t>(packet, MX_PT_CommandAnswer);
    Put<int32_t>(packet, command);
    // The stored type decides the width on the wire: 1 goes out as 4 bytes, 1.0 as 8.
    for (const MXParameter& parameter : parameters)
        std::visit([&packet](auto value) { Put(packet, value); }, parameter);
    // The size counts itself: one i32 and one f64 give 12 + 4 + 8 = 24.
    const auto size = static_cast<int32_t>(packet.size);
    std::memcpy(packet.bytes.data(), &size, sizeof size);
    return packet;
}

std::string MXCommandName(int32_t command)
{
    for (const sCommandName& entry : kCommandNames)
        if (entry.id == command) return entry.name;
    return "MX_C_" + std::to_string(command);
}
