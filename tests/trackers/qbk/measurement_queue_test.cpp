/*
 * Exercises the bounded queue that holds measurement records between the tracker and the mover,
 * together with the record type and the face rotation it applies. A push stages a copy, turns the
 * pose if the current probe calls for it, and stores the record or answers with an error code.
 * Records leave in the order they came, and popping an empty queue resets the caller's record. The
 * probe has to be set before the push, because the turning happens on the way in.
 */
#include "trackers/qbk/measurement_queue.h"

#include <gtest/gtest.h>

#include "foundation/error_raising.h"

namespace {

// Only Type and X are set; the other fields keep the record's defaults. Tests use X as a serial
// number to tell records apart.
sQBKMeasurementRecord Record(uint32_t type, double x)
{
    sQBKMeasurementRecord r;
    r.Type = type;
    r.X = x;
    return r;
}

TEST(QBKMeasurementQueue, The301stPushIsRefusedAndTheFirst300Stay)
{
    cQBKMeasurementQueue queue;
    // X runs from 0 to 299, so the pops below prove both the order and that the refused record (X
    // = 300) displaced none of the stored ones.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(queue.QueueMeasurement(Record(0, i)), 0u) << i;
    EXPECT_EQ(queue.QueueMeasurement(Record(0, 300)), 0x25145E12u);
    EXPECT_EQ(queue.CountMeasurements(false), 300u);
    EXPECT_EQ(queue.LastPushed().X, 300);  // the staging copy still takes it
    sQBKMeasurementRecord r;
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(queue.PopMeasurement(r), 0u);
        ASSERT_EQ(r.X, i);
    }
    EXPECT_EQ(queue.PopMeasurement(r), 0x25145E0Du);
}

TEST(QBKMeasurementQueue, EmptyPopGivesANewRecord)
{
    cQBKMeasurementQueue queue;
    // Type, X and one rotation element start away from their defaults; otherwise a pop that left
    // the record alone would pass too.
    sQBKMeasurementRecord r = Record(2, 5);
    r.Rotation[1] = 7;
    EXPECT_EQ(queue.PopMeasurement(r), 0x25145E0Du);
    EXPECT_EQ(r.Type, sQBKMeasurementRecord::kNoRecord);
    EXPECT_EQ(r.X, 0);
    EXPECT_EQ(r.Rotation, (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(QBKMeasurementQueue, StatisticsCountTriggeredAndAllRecords)
{
    cQBKMeasurementQueue queue;
    queue.QueueMeasurement(Record(4, 0));
    queue.QueueMeasurement(Record(0, 0));
    queue.QueueMeasurement(Record(4, 0));
    // Two of the three records have type 4, hence synced=2. The maximum is the capacity, so
    // clearing leaves it at 300.
    EXPECT_EQ(queue.Statistics(), "synced=2, total=3, max=300");
    queue.ClearMeasurements();
    EXPECT_EQ(queue.Statistics(), "synced=0, total=0, max=300");
}

// With the tracker-mounted scanner the probe, each queued pose is the measured one
// turned for its face (a face outside 1 to 4 keeps it); with any other probe the
// pose stays as measured.
TEST(QBKMeasurementQueue, ScannerPosesAreTurnedForTheirFace)
{
    const std::array<double, 9> measured{1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        int32_t probeType;
        int32_t face;
        std::array<double, 9> queued;
    };
    // With rows A = (1,2,3), B = (4,5,6), C = (7,8,9), face 1 gives (-C, B, A), face 2 (A, C, -B)
    // and face 4 (C, B, -A). Nine distinct non-zero values make a swapped row or a lost sign
    // visible.
    const Case cases[] = {
        {24, 1, {-7, -8, -9, 4, 5, 6, 1, 2, 3}},
        {24, 2, {1, 2, 3, 7, 8, 9, -4, -5, -6}},
        {24, 3, measured},
        {24, 4, {7, 8, 9, 4, 5, 6, -1, -2, -3}},
        {24, 0, measured},
        {20, 1, measured},
        {21, 4, measured},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "probe type " << c.probeType << ", face " << c.face);
        cQBKMeasurementQueue queue;
        queue.SetPushProbe({.nProbeType = c.probeType});
        sQBKMeasurementRecord record = Record(sQBKMeasurementRecord::kTriggered, 1);
        record.Rotation = measured;
        record.ProbeFaceID = c.face;
        ASSERT_EQ(queue.QueueMeasurement(record), 0u);
        // The staging copy and the stored record must carry the same turned pose, while the face
        // number stays with the record unchanged.
        EXPECT_EQ(queue.LastPushed().Rotation, c.queued);
        sQBKMeasurementRecord popped;
        ASSERT_EQ(queue.PopMeasurement(popped), 0u);
        EXPECT_EQ(popped.Rotation, c.queued);
        EXPECT_EQ(popped.ProbeFaceID, c.face);
    }
}

TEST(QBKMeasurementQueue, AnAttachedScannerNeedsItsMoverSettings)
{
    cQBKMeasurementQueue queue;
    queue.SetPushProbe({.nProbeType = 24, .bScannerAttached = true});
    // The refusal is an exception here, not a result code, and nothing is stored. The same queue
    // accepts the record once the settings flag is set.
    EXPECT_THROW(queue.QueueMeasurement(Record(4, 0)), cRaisedError);
    EXPECT_EQ(queue.CountMeasurements(false), 0u);
    queue.SetPushProbe({.nProbeType = 24, .bScannerAttached = true, .bMoverScannerSettings = true});
    EXPECT_EQ(queue.QueueMeasurement(Record(4, 0)), 0u);
    EXPECT_EQ(queue.CountMeasurements(false), 1u);
}

TEST(QBKMeasurementQueue, StatusStartsAtTwo)
{
    cQBKMeasurementQueue queue;
    EXPECT_EQ(queue.MeasurementStatus(), 2);
    queue.SetMeasurementStatus(0);
    EXPECT_EQ(queue.MeasurementStatus(), 0);
}

TEST(QBKMeasurementRecord, TextForm)
{
    sQBKMeasurementRecord r = Record(2, 0);
    r.dtTimestamp = 1.5;
    r.bDRO = 1;
    r.ProbeFaceID = -1;
    r.dwFlags = 9;
    // The trailing space belongs to the expected text, and a negative face number prints with its
    // sign.
    EXPECT_EQ(r.ToString(),
              "Type=2, dtTimestamp=1.500000, bDRO=1, dwTriggerIndex=0, ProbeFaceID=-1, "
              "bFirstMeasurement=0, dwNbLEDsUsed=0, dwFlags=9 ");
}

TEST(QBKRotateForFace, TriplesPerFace)
{
    const std::array<double, 9> m{1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        int face;
        std::array<double, 9> expected;
    };
    const Case cases[] = {
        {1, {-7, -8, -9, 4, 5, 6, 1, 2, 3}},
        {2, {1, 2, 3, 7, 8, 9, -4, -5, -6}},
        {3, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {4, {7, 8, 9, 4, 5, 6, -1, -2, -3}},
    };
    for (const auto& c : cases) {
        std::array<double, 9> out{};
        EXPECT_EQ(RotateForFace(m, c.face, out), 0u);
        EXPECT_EQ(out, c.expected) << c.face;
    }
    std::array<double, 9> untouched{};
    // An unknown face is an error here and the output stays unwritten, whereas a push with face 0
    // succeeds and keeps the measured pose.
    EXPECT_EQ(RotateForFace(m, 5, untouched), 0x25145E2Cu);
    EXPECT_EQ(untouched, (std::array<double, 9>{}));
}

}  // namespace
