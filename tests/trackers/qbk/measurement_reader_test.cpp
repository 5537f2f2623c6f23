/*
 * Checks how a measurement object from the tracker library becomes a queue record. Each test
 * scripts an object of one kind, and the reader copies whatever its interfaces answer into the
 * record. PushMeasurement reads first and queues afterwards, so a failed read leaves the queue as
 * it was, and the queue's own refusal comes back as the result.
 */
#include "trackers/qbk/measurement_reader.h"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/trackers/qbk/standin_library.h"
#include "trackers/qbk/measurement_queue.h"

namespace {

class QBKMeasurementReader : public ::testing::Test {
protected:
    static QBKScriptedMeasurement Script(uint32_t kind)
    {
        QBKScriptedMeasurement s{};
        s.kind = kind;
        s.date = 45366.5;
        s.xyz[0] = 100.5;
        s.xyz[1] = -20.25;
        s.xyz[2] = 3000;
        // With w = z = sqrt(0.5) the first matrix element is 1 - 2z² = 0, where an unrotated
        // record has 1. That one element tells whether the orientation was read.
        s.quaternion[0] = std::sqrt(0.5);  // 90 degrees about Z
        s.quaternion[3] = std::sqrt(0.5);
        s.environment[0] = 21.5;
        s.environment[1] = 1013.0;
        s.environment[2] = 40.0;
        s.flags = 0x11;
        s.probeFaceId = 2;
        s.auxiliary = 77;
        s.ledsUsed = 5;
        // COM's true is -1; the record is expected to hold 1.
        s.firstMeasurement = -1;
        return s;
    }

    cComPtr<qbk::IUnknown> Create(const QBKScriptedMeasurement& s) { return m_library.Measurement(s); }

    StandinLibrary m_library;
};

TEST_F(QBKMeasurementReader, EachKindSetsTheTypeOfItsLastAnsweredInterface)
{
    struct Case {
        uint32_t kind;
        uint32_t type;
        bool rotated;
    };
    const Case cases[] = {
        {QBK_MEASUREMENT_POSITION, 2, false},
        {QBK_MEASUREMENT_POSE, 3, true},
        {QBK_MEASUREMENT_STATIONARY_POSITION, 0, false},
        {QBK_MEASUREMENT_STATIONARY_POSE, 1, true},
    };
    for (const auto& c : cases) {
        // A fresh record per kind matters: the position kinds deliver no orientation, so the
        // identity checked below is the record's own default.
        sQBKMeasurementRecord r;
        // The temporary smart pointer lives until the end of the full statement, so the raw
        // pointer stays valid during the read.
        ReadMeasurement(Create(Script(c.kind)).Get(), false, r);
        EXPECT_EQ(r.Type, c.type) << c.kind;
        EXPECT_EQ(r.X, 100.5);
        EXPECT_EQ(r.Y, -20.25);
        EXPECT_EQ(r.Z, 3000);
        EXPECT_EQ(r.dtTimestamp, 45366.5);
        EXPECT_EQ(r.dwFlags, 0x11u);
        EXPECT_EQ(r.ProbeFaceID, 2);
        EXPECT_EQ(r.dwAuxiliary, 77u);
        EXPECT_EQ(r.dwNbLEDsUsed, 5u);
        EXPECT_EQ(r.bFirstMeasurement, 1);
        EXPECT_EQ(r.Environment.mValue1, 21.5);
        EXPECT_EQ(r.Environment.mValue2, 1013.0);
        EXPECT_EQ(r.Environment.mValue3, 40.0);
        if (c.rotated)
            EXPECT_NEAR(r.Rotation[0], 0.0, 1e-12) << c.kind;
        else
            EXPECT_EQ(r.Rotation, (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1})) << c.kind;
    }
}

TEST_F(QBKMeasurementReader, AnObjectAnsweringNothingIsStillQueuedWithoutAType)
{
    cQBKMeasurementQueue queue;
    // The last argument ends up in bDRO even though no interface answered.
    EXPECT_EQ(PushMeasurement(queue, Create(Script(QBK_MEASUREMENT_NONE)).Get(), true), 0u);
    sQBKMeasurementRecord r;
    ASSERT_EQ(queue.PopMeasurement(r), 0u);
    EXPECT_EQ(r.Type, sQBKMeasurementRecord::kNoRecord);
    EXPECT_EQ(r.bDRO, 1);
}

TEST_F(QBKMeasurementReader, AFailedReadQueuesNothing)
{
    cQBKMeasurementQueue queue;
    auto script = Script(QBK_MEASUREMENT_POSITION);
    script.failPosition = 1;
    EXPECT_EQ(PushMeasurement(queue, Create(script).Get(), false), 0x25145E00u);
    // A null object gives the same code as a failed position read.
    EXPECT_EQ(PushMeasurement(queue, nullptr, false), 0x25145E00u);
    EXPECT_EQ(queue.CountMeasurements(false), 0u);
}

TEST_F(QBKMeasurementReader, The301stPushedMeasurementIsRefused)
{
    cQBKMeasurementQueue queue;
    auto m = Create(Script(QBK_MEASUREMENT_POSITION));
    // One object is pushed again and again; the queue does not reject duplicates, so only the
    // capacity stops the 301st.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(PushMeasurement(queue, m.Get(), false), 0u);
    EXPECT_EQ(PushMeasurement(queue, m.Get(), false), 0x25145E12u);
}

}  // namespace
