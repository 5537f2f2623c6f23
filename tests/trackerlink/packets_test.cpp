// Command packets, the packet reader and the measurement queue.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sim/tracker/sim_tracker_packets.h"
#include "trackerlink/mx_measurement.h"
#include "trackerlink/mx_packet.h"
#include "trackerlink/mx_packet_reader.h"

namespace {

// Reads a command packet back as i32 words so that a test can compare it whole. The size must be a
// multiple of 4, because the vector is sized by the division while the copy takes the full byte
// count. The other helpers serve the same byte-level checks: Read feeds a stream to the packet
// reader in pieces of a chosen length, and Record builds one-byte measurements whose marker shows
// the order in which the queue returns them.
std::vector<int32_t> Words(const sMXCommandPacket& packet)
{
    std::vector<int32_t> words(packet.size / 4);
    std::memcpy(words.data(), packet.bytes.data(), packet.size);
    return words;
}

TEST(MXCommandTest, SizeIsTwelveBytesPlusTheParameters)
{
    const struct {
        const char* name;
        sMXCommandPacket packet;
        std::size_t size;
    } cases[] = {
        {"without parameters", MXCommand(MX_C_GetSystemStatus), 12},
        {"SetUnits",
         MXCommand(MX_C_SetUnits, {MX_LU_Millimeter, MX_AU_Degree, MX_TU_Celsius, MX_PU_Mbar, MX_HU_RH}), 32},
        {"SetEnvironmentParams", MXCommand(MX_C_SetEnvironmentParams, {20.0, 1013.0, 70.0}), 36},
        {"SetSystemSettings", MXCommand(MX_C_SetSystemSettings, {1, 2, 3, 4, 5, 6, 7, 8, 9}), 48},
        {"SetExternTriggerParams", MXCommand(MX_C_SetExternTriggerParams, {0, 0, 0, 1}), 28},
        {"SetLongSystemParameter", MXCommand(MX_C_SetLongSystemParameter, {50, 2}), 20},
        {"GetLongSystemParameter", MXCommand(MX_C_GetLongSystemParameter, {60}), 16},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.packet.size, c.size) << c.name;
        // The packet is a plain byte buffer, so its leading size field is copied out with memcpy
        // instead of being read through an int32_t pointer.
        int32_t sizeField = 0;
        std::memcpy(&sizeField, c.packet.bytes.data(), 4);
        EXPECT_EQ(sizeField, static_cast<int32_t>(c.size)) << c.name;
    }
    // The words are the size, a zero and the command number; parameters start at the fourth word,
    // as the next check shows with 12 + 2 * 4 = 20 bytes.
    EXPECT_EQ(Words(MXCommand(MX_C_StartMeasurement)), (std::vector<int32_t>{12, 0, 49}));
    EXPECT_EQ(Words(MXCommand(MX_C_SetLongSystemParameter, {MX_SP_ProbeConfig_Button, MX_PCB_4ButtonMode})),
              (std::vector<int32_t>{20, 0, 120, 50, 2}));
    // Floating-point parameters take 8 bytes, 12 + 3 * 8 = 36. They start at offset 12, which is
    // not a multiple of 8, hence the memcpy.
    const sMXCommandPacket environment = MXCommand(MX_C_SetEnvironmentParams, {20.0, 1013.0, 70.0});
    double values[3];
    std::memcpy(values, environment.bytes.data() + 12, sizeof values);
    EXPECT_EQ(values[0], 20.0);
    EXPECT_EQ(values[1], 1013.0);
    EXPECT_EQ(values[2], 70.0);
}

TEST(MXCommandTest, Names)
{
    EXPECT_EQ(MXCommandName(MX_C_Initialize), "MX_C_Initialize");
    EXPECT_EQ(MXCommandName(MX_C_GetMeasurementStatusInfo), "MX_C_GetMeasurementStatusInfo");
    // A number without a name is printed as itself.
    EXPECT_EQ(MXCommandName(77), "MX_C_77");
}

// Feeds `stream` to the reader `step` bytes at a time; the packets it completes.
std::vector<std::vector<uint8_t>> Read(cMXPacketReader& reader, const std::vector<uint8_t>& stream,
                                       std::size_t step, cMXPacketReader::eState& last)
{
    std::vector<std::vector<uint8_t>> packets;
    std::size_t at = 0;
    last = cMXPacketReader::eState::Incomplete;
    while (at < stream.size()) {
        const std::span<std::byte> want = reader.Want();
        // An empty span means that the reader takes nothing more; without this exit the count
        // would be 0 and the loop would never advance.
        if (want.empty()) break;
        // The smallest of three limits: the simulated read length, what the reader asks for and
        // what is left of the stream. The reader's own limit keeps bytes of the following packet
        // in the stream.
        const std::size_t count = std::min({step, want.size(), stream.size() - at});
        std::memcpy(want.data(), stream.data() + at, count);
        at += count;
        last = reader.Advance(count);
        // Leaves without a Reset so that the caller can still inspect the refused size field.
        if (last == cMXPacketReader::eState::BadSize) break;
        if (last == cMXPacketReader::eState::Complete) {
            // The span only views the packet, so the bytes are copied before Reset prepares the
            // reader for the next one.
            const auto packet = reader.Packet();
            const auto* first = reinterpret_cast<const uint8_t*>(packet.data());
            packets.emplace_back(first, first + packet.size());
            reader.Reset();
        }
    }
    return packets;
}

TEST(MXPacketReaderTest, PacketsAreAssembledWhateverTheReads)
{
    const auto first = simtracker::StationaryProbePacket({});
    const auto second = simtracker::AnswerPacket(41, 0, std::vector<uint8_t>{3, 0, 0, 0});
    std::vector<uint8_t> stream = first;
    stream.insert(stream.end(), second.begin(), second.end());
    // Steps 1 and 3 split the four-byte size field, 4 matches it, 5 does not line up with it, and
    // 10000 leaves the limit to the reader.
    for (std::size_t step : {1u, 3u, 4u, 5u, 377u, 10000u}) {
        cMXPacketReader reader;
        cMXPacketReader::eState last;
        const auto packets = Read(reader, stream, step, last);
        ASSERT_EQ(packets.size(), 2u) << step;
        EXPECT_EQ(packets[0], first) << step;
        EXPECT_EQ(packets[1], second) << step;
        EXPECT_TRUE(reader.IsIdle());
    }
}

TEST(MXPacketReaderTest, PartialPacketKeepsItsState)
{
    const auto packet = simtracker::SingleMeasurementPacket({1, 2, 3});
    cMXPacketReader reader;
    cMXPacketReader::eState last;
    // Two bytes are only half of the size field. The three calls share one reader, so the progress
    // between them must live in the reader, not in the helper.
    EXPECT_TRUE(Read(reader, std::vector<uint8_t>(packet.begin(), packet.begin() + 2), 2, last).empty());
    EXPECT_FALSE(reader.IsIdle());
    EXPECT_TRUE(
        Read(reader, std::vector<uint8_t>(packet.begin() + 2, packet.begin() + 100), 7, last).empty());
    const auto rest = Read(reader, std::vector<uint8_t>(packet.begin() + 100, packet.end()), 1000, last);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0], packet);
}

TEST(MXPacketReaderTest, SizeFieldOutOfRangeIsRefused)
{
    const struct {
        int32_t size;
        cMXPacketReader::eState expected;
    } cases[] = {
        {3, cMXPacketReader::eState::BadSize},      {0, cMXPacketReader::eState::BadSize},
        {-12, cMXPacketReader::eState::BadSize},    {65536, cMXPacketReader::eState::BadSize},
        {70000, cMXPacketReader::eState::BadSize},  {4, cMXPacketReader::eState::Complete},
        {65535, cMXPacketReader::eState::Complete},
    };
    for (const auto& c : cases) {
        // A size within 4 to 65535 gets a stream of exactly that length, so the packet can
        // complete. The refused sizes cannot all serve as lengths (-12 for one), and get 16 bytes,
        // enough to hold the size field.
        std::vector<uint8_t> stream(c.size >= 4 && c.size <= 65535 ? static_cast<std::size_t>(c.size) : 16,
                                    0xAB);
        std::memcpy(stream.data(), &c.size, 4);
        cMXPacketReader reader;
        cMXPacketReader::eState last;
        // Pieces of at most 4096 bytes mean that the largest packet needs at least 16 reads: 15 *
        // 4096 = 61440 is still short of 65535.
        Read(reader, stream, 4096, last);
        EXPECT_EQ(last, c.expected) << c.size;
        if (c.expected == cMXPacketReader::eState::BadSize) {
            EXPECT_EQ(reader.SizeField(), c.size);
            EXPECT_TRUE(reader.Want().empty()) << "nothing more is read after a refused size";
        }
    }
}

sMXMeasurementRecord Record(int32_t kind, uint8_t marker)
{
    const std::byte bytes[] = {std::byte{marker}};
    return MakeMXMeasurementRecord(kind, bytes);
}

TEST(MXMeasurementQueueTest, FirstInFirstOutUpTo200)
{
    cMXMeasurementQueue queue;
    // Kind -1 stands for "nothing measured yet".
    EXPECT_EQ(queue.Latest().lKind, -1);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(queue.Push(Record(3, static_cast<uint8_t>(i))), 0u) << i;
    // The 201st record is refused and the count stays at 200, yet Latest moves on to it, so the
    // latest record cannot simply be the last queue entry.
    EXPECT_EQ(queue.Push(Record(7, 201)), static_cast<ResultCode>(ORX_ERROR_TOO_MANY_ELEMENTS));
    EXPECT_EQ(queue.Count(), 200u);
    EXPECT_EQ(queue.Latest().lKind, 7) << "the latest measurement is kept even when the queue is full";

    // Starts with a kind and a byte that differ from the first queued record, so the checks below
    // prove that Pop wrote them.
    sMXMeasurementRecord out = Record(9, 0xEE);
    ASSERT_EQ(queue.Pop(out), 0u);
    EXPECT_EQ(out.lKind, 3);
    EXPECT_EQ(out.data[0], std::byte{0});
    EXPECT_EQ(out.data[1], std::byte{0}) << "bytes after the copied part are 0";
    ASSERT_EQ(queue.Pop(out), 0u);
    EXPECT_EQ(out.data[0], std::byte{1});
    while (queue.Count() > 0) queue.Pop(out);
    // Filled again because a failed Pop must clear the output; left alone, it would keep this kind
    // 9 and 0xEE.
    out = Record(9, 0xEE);
    EXPECT_EQ(queue.Pop(out), static_cast<ResultCode>(ORX_ERROR_NO_MORE_ELEMENT));
    EXPECT_EQ(out.lKind, 0);
    EXPECT_EQ(out.data[0], std::byte{0}) << "the output is zeroed";
}

}  // namespace
