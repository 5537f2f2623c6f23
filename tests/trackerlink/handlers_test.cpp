// What the link keeps of each answer and data packet: the measurement records,
// the status texts, the stored values and the widget's notifications.
#include <gtest/gtest.h>

#include <cstring>

#include "sim/tracker/sim_tracker_packets.h"
#include "tests/trackerlink/support/scripted_link.h"

namespace trackerlinktest {
namespace {

using simtracker::Bytes;
using simtracker::cPacketWriter;
using simtracker::sSimPose;

// Reads a double at an offset counted from four bytes before `data`, so offset 24 reads data[20].
// The offset must be at least 4 and leave room for eight bytes, as nothing here checks it. The
// copy is needed because such a position need not be aligned for a double.
double At(const sMXMeasurementRecord& record, std::size_t recordOffset)
{
    double value = 0;
    std::memcpy(&value, record.data.data() + recordOffset - 4, sizeof value);
    return value;
}

// Uses the same shift as At, so offset 4 is the very start of `data`.
int32_t I32At(const sMXMeasurementRecord& record, std::size_t recordOffset)
{
    int32_t value = 0;
    std::memcpy(&value, record.data.data() + recordOffset - 4, sizeof value);
    return value;
}

// Every pose gets its own position, so a mixed-up order shows: index 2 gives 2.5, 4 and -2. Index
// 0 has z = -1.0 * 0, a negative zero, which is why the expected texts print "-0.000000".
std::vector<sSimPose> Poses(int count)
{
    std::vector<sSimPose> poses;
    for (int i = 0; i < count; ++i)
        poses.push_back({.x = i + 0.5, .y = 2.0 * i, .z = -1.0 * i, .rx = 1, .ry = 2, .rz = 3});
    return poses;
}

using HandlersTest = ScriptedLinkTest;

TEST_F(HandlersTest, MeasurementsAreQueuedWithTheirKindsAndTexts)
{
    // Four equal quaternion parts of 0.5 are a turn of 120 degrees about the diagonal, which moves
    // x to y, y to z and z to x. The axes in the stationary probe's text are therefore exact zeros
    // and ones.
    const sSimPose pose{
        .x = 1, .y = 2, .z = 3, .q0 = 0.5, .q1 = 0.5, .q2 = 0.5, .q3 = 0.5, .rx = 10, .ry = 20, .rz = 30};
    // `kinds` has one entry for each record that the packet must queue: three points give three
    // records. A failed continuous probe carries no pose but still queues one record, of kind 1.
    // The two reflector position forms share their text and differ in kind, 7 and 11.
    const struct {
        const char* name;
        Bytes packet;
        std::vector<int32_t> kinds;
        std::string text;
    } cases[] = {
        {"single",
         simtracker::SingleMeasurementPacket(pose),
         {2},
         "OnSingleMeasurementAnswer(1.000000, 2.000000, 3.000000)"},
        {"three points",
         simtracker::MultiMeasurementPacket(Poses(3), 21.5),
         {3, 3, 3},
         "x=0.500000, y=0.000000, z=-0.000000, temperature=21.500000\n"
         "x=1.500000, y=2.000000, z=-1.000000, temperature=21.500000\n"
         "x=2.500000, y=4.000000, z=-2.000000, temperature=21.500000\n"},
        {"twelve points: only the last has a line", simtracker::MultiMeasurementPacket(Poses(12), 20.0),
         std::vector<int32_t>(12, 3), "x=11.500000, y=22.000000, z=-11.000000, temperature=20.000000\n"},
        {"stationary probe",
         simtracker::StationaryProbePacket(pose),
         {4},
         "Position(1.000000, 2.000000, 3.000000)RotationAngles(10.000000, 20.000000, 30.000000)"
         "Quaternion(0.500000, 0.500000, 0.500000, 0.500000)x-Axis(0.000000, 1.000000, 0.000000)"
         "y-Axis(0.000000, 0.000000, 1.000000)z-Axis(1.000000, 0.000000, 0.000000)"},
        {"continuous probe",
         simtracker::ContinuousProbePacket(0, 7, Poses(2)),
         {5, 5},
         "ProbeID=7, x=0.500000, y=0.000000, z=-0.000000, rx=1.000000, ry=2.000000, rz=3.000000\n"
         "ProbeID=7, x=1.500000, y=2.000000, z=-1.000000, rx=1.000000, ry=2.000000, rz=3.000000\n"},
        {"continuous probe failed",
         simtracker::ContinuousProbePacket(3, 0, {}),
         {1},
         "result.packetInfo.status = 3"},
        {"reflector position",
         simtracker::ReflectorPosPacket(pose),
         {7},
         "OnReflectorPosAnswer(1.000000, 2.000000, 3.000000)"},
        {"reflector position, long form",
         simtracker::ReflectorPosLongPacket(pose),
         {11},
         "OnReflectorPosAnswer(1.000000, 2.000000, 3.000000)"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Feed(c.packet)) << c.name;
        std::vector<int32_t> kinds;
        // Taking the records also empties the queue, so the exact comparison of the next case sees
        // its own records alone.
        for (const sMXMeasurementRecord& record : TakeMeasurements()) kinds.push_back(record.lKind);
        EXPECT_EQ(kinds, c.kinds) << c.name;
        EXPECT_EQ(link->GetStatusText(), c.text) << c.name;
        // The latest measurement is kept apart from the queue and can still be read after the
        // records were taken.
        EXPECT_EQ(link->GetLatestMeasurement().lKind, c.kinds.back()) << c.name;
    }
}

// The records hold the packet's bytes where the movers read them.
TEST_F(HandlersTest, RecordsKeepThePacketBytes)
{
    // The four quaternion parts differ here, so that a shifted or swapped part cannot go
    // unnoticed.
    const sSimPose pose{.x = 11, .y = 12, .z = 13, .q0 = 0.1, .q1 = 0.2, .q2 = 0.3, .q3 = 0.4};
    Feed(simtracker::SingleMeasurementPacket(pose));
    Feed(simtracker::StationaryProbePacket(pose));
    Feed(simtracker::ContinuousProbePacket(0, 1, std::vector{pose}));
    Feed(simtracker::MultiMeasurementPacket(std::vector{pose}, 0));
    Feed(simtracker::ContinuousProbePacket(9, 0, {}));
    const auto records = TakeMeasurements();
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(At(records[0], 24), 11.0);
    EXPECT_EQ(At(records[1], 52), 11.0);
    // The first and last parts are checked: 188 + 3 * 8 = 212, so the four doubles lie side by
    // side. The continuous probe's record has the same spacing, from 104 to 128.
    EXPECT_EQ(At(records[1], 188), 0.1);
    EXPECT_EQ(At(records[1], 212), 0.4);
    EXPECT_EQ(At(records[2], 24), 11.0);
    EXPECT_EQ(At(records[2], 104), 0.1);
    EXPECT_EQ(At(records[2], 128), 0.4);
    EXPECT_EQ(At(records[3], 16), 11.0);
    // The record of a failed probe keeps the packet's status, 9, where the caller can read it.
    EXPECT_EQ(I32At(records[4], 16), 9);
    EXPECT_EQ(I32At(records[4], 4), 0);
}

TEST_F(HandlersTest, TheTwoHundredAndFirstRecordIsRefusedAndLogged)
{
    for (int i = 0; i < 200; ++i) Feed(simtracker::ReflectorPosPacket({}));
    // Nothing is logged yet, so the two hundredth record was still accepted and the limit is
    // exactly 200.
    EXPECT_FALSE(Logged("PushMeasurement"));
    // A packet of another kind is used for the one too many: kind 2 as the latest measurement can
    // only come from it, since the others are of kind 7. The refused record is missing from the
    // queue but still becomes the latest.
    Feed(simtracker::SingleMeasurementPacket({.x = 5}));
    EXPECT_TRUE(Logged("Error|PushMeasurement -> 0x25145e12 (Too many elements)"));
    EXPECT_EQ(link->GetMeasurementCount(), 200u);
    EXPECT_EQ(link->GetLatestMeasurement().lKind, 2);
}

TEST_F(HandlersTest, AnswerWithAStatusOnlySetsTheText)
{
    // A good answer stores 3 first, so that the check after the failed answer can tell a kept
    // value from a default. The padding to 56 bytes matters because a shorter answer to command 1
    // is refused.
    Feed(cPacketWriter(0).I32(1).I32(0).I32(0).I32(5).I32(3).PadTo(56).Finish());
    ASSERT_EQ(link->GetSystemStatus().lLaserState, 3);
    Feed(simtracker::AnswerPacket(1, 5));
    EXPECT_EQ(link->GetSystemStatus().lLaserState, 3) << "the per-command handler is not called";
    EXPECT_EQ(link->GetStatusText(), "OnCommandAnswer: cmd=1, status=5, packet_type=0, packet_size=16");
    EXPECT_TRUE(Logged("Error|OnCommandAnswer: cmd=1, status=5, packet_type=0, packet_size=16"));

    Feed(simtracker::ErrorPacket(42, 7));
    EXPECT_EQ(link->GetStatusText(), "OnErrorAnswer: cmd=42, status=7, packet_type=1, packet_size=16");
    EXPECT_TRUE(Logged("Error|OnErrorAnswer: cmd=42, status=7, packet_type=1, packet_size=16"));
}

TEST_F(HandlersTest, StoredAnswersWithTheirTextsAndNotifications)
{
    // The writer puts 8 bytes of its own in front of the values. They are cut off because
    // AnswerPacket builds the start of the packet itself.
    const auto answer = [](int32_t id, cPacketWriter values) {
        Bytes bytes = values.Finish();
        return simtracker::AnswerPacket(id, 0, Bytes(bytes.begin() + 8, bytes.end()));
    };
    const auto fields = [] { return cPacketWriter(0); };
    const struct {
        Bytes packet;
        std::string text;
        eMXWidgetUpdate update;
    } cases[] = {
        {answer(1, fields().I32(0).I32(5).I32(3).I32(0).I64(9).I32(0).I32(2).I32(0).I32(0)),
         "OnGetSystemStatusAnswer() call", MX_WU_StatusText},
        {answer(21, fields().F64(21.0).F64(1000.0).F64(40.0)), "OnGetEnvironmentParamsAnswer OK",
         MX_WU_StatusText},
        {answer(41, fields().I32(8)), "OnGetReflectorAnswer OK", MX_WU_CurrentReflector},
        {answer(48, fields().I32(1).I32(2).I32(3).I32(4).I32(5).I32(6).I32(7).I32(8).I32(9)),
         "OnGetSystemSettingsAnswer OK", MX_WU_StatusText},
        {answer(106, fields().I32(4).I32(5)), "OnGetTipAdpaterAnswer OK", MX_WU_CurrentTipAdapter},
        {answer(119, fields().I32(0).I32(0).I32(0).I32(2).PadTo(64)), "OnGetMeasurementProbeInfoAnswer OK",
         MX_WU_StatusText},
        {answer(121, fields().I32(60).I32(1)), "OnGetLongSystemParamAnswer OK", MX_WU_StatusText},
        {answer(122, fields().I32(0).I32(0x80)), "OnGetMeasurementStatusInfoAnswer OK", MX_WU_StatusText},
    };
    for (const auto& c : cases) {
        // Several cases share one kind of update, so each must raise the count above its value
        // just before the packet.
        const uint32_t before = widget.Count(c.update);
        ASSERT_TRUE(Feed(c.packet)) << c.text;
        EXPECT_EQ(link->GetStatusText(), c.text);
        EXPECT_GT(widget.Count(c.update), before) << c.text;
    }
    // The values are read after all the cases, so this also shows that no later answer overwrote
    // an earlier one.
    EXPECT_EQ(link->GetSystemStatus().llValue5, 9);
    EXPECT_EQ(link->GetSystemStatus().lEnvironmentState, 2);
    EXPECT_EQ(link->GetEnvironment().dPressure, 1000.0);
    EXPECT_EQ(link->GetCurrentReflectorId(), 8);
    EXPECT_EQ(link->GetSystemSettings()[8], 9);
    EXPECT_EQ(link->GetCurrentTipAdapter(), (std::array<int32_t, 2>{4, 5}));
    // The probe kind is the fourth value of the answer to command 119.
    EXPECT_EQ(link->GetProbeKind(), 2);

    const std::string before = link->GetStatusText();
    Feed(answer(128, fields().I32(1).I32(2).I32(3).I32(4)));
    EXPECT_EQ(link->GetTriggerBoardInfo(), (std::array<int32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(link->GetStatusText(), before) << "the trigger-board answer is only stored";
}

// Each item repeats the total of its list, which lets the link check every item by itself and know
// when the list is complete.
Bytes ReflectorItem(int32_t total, int32_t id, const char* name)
{
    return cPacketWriter(0).I32(42).I32(0).I32(total).I32(id).I32(1).F64(12.7).Wide(name, 32).Finish();
}

TEST_F(HandlersTest, ListItemsAreCheckedAgainstTheirTotal)
{
    EXPECT_TRUE(Feed(ReflectorItem(2, 5, "first")));
    EXPECT_EQ(widget.Count(MX_WU_ReflectorListComplete), 0u);
    EXPECT_TRUE(Feed(ReflectorItem(2, 6, "second")));
    EXPECT_EQ(widget.Count(MX_WU_ReflectorListComplete), 1u);
    EXPECT_FALSE(Feed(ReflectorItem(2, 7, "third"))) << "an item beyond the announced total is refused";
    const auto reflectors = link->GetReflectors();
    ASSERT_EQ(reflectors.size(), 2u);
    EXPECT_EQ(reflectors[1].lId, 6);
    EXPECT_EQ(reflectors[1].sName, "second");
    EXPECT_EQ(reflectors[1].dValue, 12.7);

    // A new list command starts counting again; an absurd total is refused.
    tracker.AddFault({.kind = simtracker::eSimTrackerFault::NoAnswer, .command = MX_C_GetReflectors});
    // The tracker is told not to answer, so the command stays pending and the items fed by hand
    // are the only ones that arrive.
    ASSERT_TRUE(link->SendPacket(MXCommand(MX_C_GetReflectors).Bytes()));
    // This is one more than the largest total accepted, 4096 + 1 = 4097.
    EXPECT_FALSE(Feed(ReflectorItem(cMXAPI::kMaxListItems + 1, 1, "many")));
    EXPECT_TRUE(Logged("List item refused: total 4097"));
    // The refused item did not count: with a total of 1, this one completes the list and so ends
    // the command's wait.
    EXPECT_TRUE(Feed(ReflectorItem(1, 9, "only")));
    EXPECT_EQ(link->WaitForAnswer(MX_C_GetReflectors, 2000), 0u);
    EXPECT_EQ(link->GetReflectors().size(), 3u)
        << "the list is cleared by the configuration step, not the command";
}

TEST_F(HandlersTest, ProbeButtonsAndStatusChanges)
{
    for (int32_t code : {100, 120, 130, 140, 12345, 998}) Feed(simtracker::StatusChangePacket(code));
    EXPECT_TRUE(TakeSentIds().empty()) << "only button 0 (code 110) sends a command";
    EXPECT_EQ(link->GetStatusText(), "OnSystemStatusChange, status 998");

    Feed(simtracker::StatusChangePacket(110));
    EXPECT_EQ(TakeSentIds(), std::vector<int32_t>{MX_C_StartMeasurement});
    // The start is sent without being marked as pending, so handling a button leaves no wait
    // behind.
    EXPECT_FALSE(link->IsCommandPending());
    // The tracker's reply to the start is already in the socket, and this one call reads it and
    // queues its measurement.
    link->CheckIfDataAvailable();
    EXPECT_EQ(link->GetMeasurementCount(), 1u);
}

}  // namespace
}  // namespace trackerlinktest
