// The default dispatch of the receive interface: which handler each packet
// reaches, and the packets it refuses before any handler reads them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/tracker/sim_tracker_packets.h"
#include "trackerlink/mx_receive.h"

namespace {

using simtracker::Bytes;
using simtracker::cPacketWriter;

// Records a string for a handler when it is called, so that one comparison covers which handlers
// ran, in what order and with which decoded values. ReceiveData checks the size field against the
// bytes received and then goes by the packet type; a command answer first reaches the general
// handler and then the one for its command. The small builders below make packets of exact
// lengths, valid ones and ones just too short, for a single table of cases.
class cRecordingReceive : public CMXAPIReceive {
public:
    std::vector<std::string> calls;

    void OnCommandAnswer(const cMXPacket&) override { calls.push_back("Command"); }
    void OnErrorAnswer(const cMXPacket&) override { calls.push_back("Error"); }
    void OnSystemStatusChange(const cMXPacket&) override { calls.push_back("StatusChange"); }
    void OnCommand64Answer(std::span<const std::byte>) override { calls.push_back("64"); }
    void OnSingleMeasurementAnswer(const cMXPacket&) override { calls.push_back("Single"); }
    void OnStationaryProbeMeasurementAnswer(const cMXPacket&) override { calls.push_back("Stationary"); }
    void OnMultiMeasurementAnswer(const cMXPacket&) override { calls.push_back("Multi"); }
    void OnContinuousProbeMeasurementAnswer(const cMXPacket&) override { calls.push_back("Continuous"); }
    void OnDataType6Answer(const cMXPacket&) override { calls.push_back("6"); }
    void OnReflectorPosAnswer(const cMXPacket&) override { calls.push_back("ReflectorPos"); }
    void OnDataType9Answer(const cMXPacket&) override { calls.push_back("9"); }
    void OnDataType10Answer(const cMXPacket&) override { calls.push_back("10"); }
    void OnReflectorPosLongAnswer(const cMXPacket&) override { calls.push_back("ReflectorPosLong"); }
    void OnGetSystemStatusAnswer(const sMXSystemStatus& status) override
    {
        // The two decoded fields are part of the text, so reading them from a wrong offset fails
        // the comparison as well.
        calls.push_back("SystemStatus laser=" + std::to_string(status.lLaserState) +
                        " environment=" + std::to_string(status.lEnvironmentState));
    }
    bool OnGetReflectorsAnswer(const sMXReflectorItem& item) override
    {
        calls.push_back("Reflectors total=" + std::to_string(item.lTotal) + " " + item.sName);
        return true;
    }
    void OnGetMeasurementProbeInfoAnswer(const sMXProbeInfo& info) override
    {
        // The values start at byte 16, behind size, type, command and status. The table writes the
        // 4 at byte 28, which is value 3 and comes back as the kind, and the 1 at byte 56 = 16 +
        // 10 * 4, which is value 10.
        calls.push_back("ProbeInfo kind=" + std::to_string(info.Kind()) +
                        " flag=" + std::to_string(info.values[10]));
    }
    void OnSetUnitsAnswer(std::span<const std::byte> values) override
    {
        // Only the bytes behind the 16-byte answer header are handed over: the plain answer is 20
        // bytes long and yields 4.
        calls.push_back("SetUnits " + std::to_string(values.size()));
    }
    void OnCommand140Answer(std::span<const std::byte>) override { calls.push_back("140"); }
    void OnCommand140SecondAnswer(std::span<const std::byte>) override { calls.push_back("140 second"); }
};

// valueBytes excludes the header. Answer(119, 0, 52) is therefore 68 bytes long, 4 fewer than the
// 72 of the complete probe info.
Bytes Answer(int32_t id, int32_t status, std::size_t valueBytes)
{
    return simtracker::AnswerPacket(id, status, Bytes(valueBytes, 0));
}

// Here size is the length of the whole packet, header included, so a case can sit exactly on a
// limit or one byte below it, such as 156 and 155.
Bytes Data(int32_t type, std::size_t size)
{
    return cPacketWriter(type).I32(0).PadTo(size).Finish();
}

// The count goes to byte 12, independent of the size, so a packet can announce more than it
// carries: four points need 48 + 4 * 36 = 192 bytes, but the case sends 156.
Bytes WithCount(int32_t type, int32_t count, std::size_t size)
{
    return cPacketWriter(type).I32(0).I32(count).PadTo(size).Finish();
}

// The laser state 3 lies at byte 24 and the environment state 2 at byte 44. The fields written end
// at byte 48, so 52, 56 and 80 bytes carry the same values and only the length decides on
// acceptance.
Bytes SystemStatus(std::size_t size)
{
    return cPacketWriter(0)
        .I32(1)
        .I32(0)
        .I32(0)
        .I32(5)
        .I32(3)
        .I32(0)
        .I64(1)
        .I32(0)
        .I32(2)
        .PadTo(size)
        .Finish();
}

// Changes the announced size and leaves the real length as it is. The packet comes in by value, so
// the caller's bytes stay untouched; it needs at least the 4 bytes of the field.
Bytes WithSizeField(Bytes packet, int32_t size)
{
    std::memcpy(packet.data(), &size, 4);
    return packet;
}

TEST(MXReceiveDispatchTest, EachPacketReachesItsHandlersOrIsRefused)
{
    using Calls = std::vector<std::string>;
    // The huge point count guards the size calculation: in 32 bits, 0x7FFFFFFF * 36 + 48 would
    // wrap around to 12 and seem to fit into the 48 bytes sent.
    const struct {
        const char* name;
        Bytes packet;
        // Refusal does not mean that no handler ran: an answer too short for its command has
        // already reached the general one. Values are only demanded with status 0, so the 16-byte
        // answer with status 5 is accepted. Unknown packet types are accepted without a call,
        // whereas command numbers such as 50 or 141 are refused.
        bool accepted;
        Calls calls;
    } cases[] = {
        {"system status", SystemStatus(56), true, {"Command", "SystemStatus laser=3 environment=2"}},
        {"longer answer", SystemStatus(80), true, {"Command", "SystemStatus laser=3 environment=2"}},
        {"short system status", SystemStatus(52), false, {"Command"}},
        {"non-zero status", Answer(1, 5, 0), true, {"Command"}},
        {"answer of 12 bytes", cPacketWriter(0).I32(1).Finish(), false, {}},
        {"plain answer", Answer(5, 0, 4), true, {"Command", "SetUnits 4"}},
        {"command 64", Answer(64, 0, 0), true, {"Command", "64"}},
        {"command 140 has two handlers", Answer(140, 0, 0), true, {"Command", "140", "140 second"}},
        {"command 50", Answer(50, 0, 0), false, {"Command"}},
        {"command 135", Answer(135, 0, 0), false, {"Command"}},
        {"command 141", Answer(141, 0, 0), false, {"Command"}},
        {"command 143", Answer(143, 0, 0), false, {"Command"}},
        {"command 145", Answer(145, 0, 0), false, {"Command"}},
        {"command -1", Answer(-1, 0, 0), false, {"Command"}},
        {"reflector item",
         cPacketWriter(0).I32(42).I32(0).I32(2).I32(3).I32(1).F64(38.1).Wide("CCR", 32).Finish(),
         true,
         {"Command", "Reflectors total=2 CCR"}},
        {"short reflector item",
         cPacketWriter(0).I32(42).I32(0).I32(2).PadTo(96).Finish(),
         false,
         {"Command"}},
        {"empty reflector list",
         cPacketWriter(0).I32(42).I32(0).I32(0).Finish(),
         true,
         {"Command", "Reflectors total=0 "}},
        {"probe info",
         cPacketWriter(0).I32(119).I32(0).I32(0).I32(0).I32(0).I32(4).PadTo(56).U8(1).PadTo(72).Finish(),
         true,
         {"Command", "ProbeInfo kind=4 flag=1"}},
        {"short probe info", Answer(119, 0, 52), false, {"Command"}},
        {"error packet", simtracker::ErrorPacket(1, 3), true, {"Error"}},
        {"short error packet", cPacketWriter(1).I32(1).Finish(), false, {}},
        {"status change", simtracker::StatusChangePacket(0), true, {"StatusChange"}},
        {"status change without its code", cPacketWriter(8).Finish(), false, {}},
        {"single measurement", Data(2, 156), true, {"Single"}},
        {"short single measurement", Data(2, 155), false, {}},
        {"stationary probe", Data(4, 376), true, {"Stationary"}},
        {"short stationary probe", Data(4, 375), false, {}},
        {"three points", WithCount(3, 3, 48 + 3 * 36), true, {"Multi"}},
        {"four points announced, three sent", WithCount(3, 4, 48 + 3 * 36), false, {}},
        {"negative point count", WithCount(3, -1, 48), false, {}},
        {"huge point count", WithCount(3, 0x7FFFFFFF, 48), false, {}},
        {"two items", WithCount(5, 2, 68 + 2 * 212), true, {"Continuous"}},
        {"three items announced, two sent", WithCount(5, 3, 68 + 2 * 212), false, {}},
        {"failed continuous packet", simtracker::ContinuousProbePacket(7, 0, {}), true, {"Continuous"}},
        {"reflector position", Data(7, 36), true, {"ReflectorPos"}},
        {"short reflector position", Data(7, 35), false, {}},
        {"long reflector position", Data(11, 108), true, {"ReflectorPosLong"}},
        {"short long reflector position", Data(11, 100), false, {}},
        {"data type 6", Data(6, 12), true, {"6"}},
        {"data type 9", Data(9, 12), true, {"9"}},
        {"data type 10", Data(10, 12), true, {"10"}},
        {"data type 12 is ignored", Data(12, 12), true, {}},
        {"negative type is ignored", Data(-3, 12), true, {}},
        {"size field above the bytes", WithSizeField(Data(2, 156), 157), false, {}},
        {"size field below the bytes", WithSizeField(Data(2, 156), 150), false, {}},
        {"no header", WithSizeField(Bytes(6, 0), 6), false, {}},
    };
    for (const auto& c : cases) {
        // A new recorder per case, as the calls would otherwise add up over the table.
        cRecordingReceive receive;
        // The size field must match the length exactly: for 156 bytes both 157 and 150 are
        // refused. The 6-byte packet has a matching field but is too short for size and type,
        // which take 8.
        EXPECT_EQ(receive.ReceiveData(std::as_bytes(std::span(c.packet))), c.accepted) << c.name;
        EXPECT_EQ(receive.calls, c.calls) << c.name;
    }
}

}  // namespace
