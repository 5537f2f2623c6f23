/*
 * Checks how the holder ties one event sink to one source and to the owner that gets the events.
 * Init creates the sink, Advise connects it to a source, Unadvise disconnects it, and Free also
 * lets go of the sink. The tests raise a status change on a source and read from the number of
 * sinks reached, or from what the owner recorded, whether a connection exists.
 */
#include "trackers/qbk/event_sink_holder.h"

#include <gtest/gtest.h>

#include "tests/foundation/global_log_capture.h"
#include "tests/trackers/qbk/recording_owner.h"
#include "tests/trackers/qbk/standin_library.h"
#include "trackers/qbk/event_sinks.h"

namespace {

using namespace qbktest;

// The holder is declared after the library and the owner, so it is destroyed while both still
// exist, even if a test ends with the sink connected.
class QBKEventSinkHolder : public ::testing::Test {
protected:
    // Uses EXPECT because gtest's ASSERT macros need a function returning void; after a failure
    // the caller still gets the pointer as it is.
    cComPtr<qbk::IUnknown> Source(const qbk::Guid& iid)
    {
        cComPtr<qbk::IUnknown> source;
        EXPECT_EQ(library.createEventSource(&iid, source.Put()), qbk::S_Ok);
        return source;
    }
    // Raises a status change; the number of sinks that got it.
    uint32_t RaiseStatus(qbk::IUnknown* source, int32_t status)
    {
        const qbk::EventArg args[] = {Object(nullptr), Int(status)};
        // Starts at 0, so a raise that reaches no sink reads as none. The raise itself still has
        // to return S_Ok then.
        uint32_t delivered = 0;
        EXPECT_EQ(library.raiseEvent(source, 1, args, 2, &delivered), qbk::S_Ok);
        return delivered;
    }

    StandinLibrary library;
    RecordingOwner owner;
    cQBKEventSinkHolder holder;
    testsupport::GlobalLogCapture log;
};

// Statuses 1, 0 and 2 are raised before, during and after the connection; the owner must have only
// the 0.
TEST_F(QBKEventSinkHolder, EventsReachTheOwnerOnlyWhileAdvised)
{
    auto source = Source(qbk::DIID_MeasurementStatusEvents);
    ASSERT_TRUE(holder.Init<cQBKEventSink_MeasurementStatus>(owner, "COMQBK_MeasurementStatus"));
    EXPECT_EQ(RaiseStatus(source.Get(), 1), 0u);
    ASSERT_TRUE(holder.Advise(source.Get(), qbk::DIID_MeasurementStatusEvents));
    EXPECT_EQ(RaiseStatus(source.Get(), 0), 1u);
    EXPECT_TRUE(holder.Unadvise());
    EXPECT_EQ(RaiseStatus(source.Get(), 2), 0u);
    EXPECT_EQ(owner.statuses, (std::vector<int32_t>{0}));
}

// A holder keeps one connection at a time: the second Advise drops the first source before it
// connects to the new one.
TEST_F(QBKEventSinkHolder, ASecondAdviseLeavesTheFirstSource)
{
    auto first = Source(qbk::DIID_MeasurementStatusEvents);
    auto second = Source(qbk::DIID_MeasurementStatusEvents);
    ASSERT_TRUE(holder.Init<cQBKEventSink_MeasurementStatus>(owner, "COMQBK_MeasurementStatus"));
    ASSERT_TRUE(holder.Advise(first.Get(), qbk::DIID_MeasurementStatusEvents));
    ASSERT_TRUE(holder.Advise(second.Get(), qbk::DIID_MeasurementStatusEvents));
    EXPECT_EQ(RaiseStatus(first.Get(), 1), 0u);
    EXPECT_EQ(RaiseStatus(second.Get(), 1), 1u);
}

// With nothing connected, Unadvise counts as success and makes no attempt to disconnect, which
// would leave its name in the log.
TEST_F(QBKEventSinkHolder, NeverConnectedUnadvisesWithoutTheSource)
{
    ASSERT_TRUE(holder.Init<cQBKEventSink_Tracker>(owner, "COMQBK_Tracker"));
    EXPECT_TRUE(holder.Unadvise());
    EXPECT_EQ(log.Text().find("AfxConnectionUnadvise"), std::string::npos);
}

TEST_F(QBKEventSinkHolder, ARefusedDisconnectionKeepsTheConnection)
{
    auto source = Source(qbk::DIID_MeasurementStatusEvents);
    ASSERT_TRUE(holder.Init<cQBKEventSink_MeasurementStatus>(owner, "COMQBK_MeasurementStatus"));
    ASSERT_TRUE(holder.Advise(source.Get(), qbk::DIID_MeasurementStatusEvents));
    // The last argument makes the source refuse disconnections. The holder must then still count
    // as advised, so that Unadvise can be tried again and succeeds once the refusal is lifted.
    ASSERT_EQ(library.failConnections(source.Get(), 0, 1), qbk::S_Ok);
    EXPECT_FALSE(holder.Unadvise());
    EXPECT_TRUE(holder.IsAdvised());
    // Advise unadvises first, so it fails too.
    EXPECT_FALSE(holder.Advise(source.Get(), qbk::DIID_MeasurementStatusEvents));
    ASSERT_EQ(library.failConnections(source.Get(), 0, 0), qbk::S_Ok);
    EXPECT_TRUE(holder.Unadvise());
    EXPECT_FALSE(holder.IsAdvised());
}

TEST_F(QBKEventSinkHolder, AdviseFailsForARefusingSourceOrAnotherInterface)
{
    auto source = Source(qbk::DIID_MeasurementStatusEvents);
    ASSERT_TRUE(holder.Init<cQBKEventSink_MeasurementStatus>(owner, "COMQBK_MeasurementStatus"));
    // This source was made for the status events and does not offer this interface. The next
    // attempt asks for the right one from a source set to refuse connections; neither may leave
    // the holder advised.
    EXPECT_FALSE(holder.Advise(source.Get(), qbk::DIID_MeteoStationEvents));
    ASSERT_EQ(library.failConnections(source.Get(), 1, 0), qbk::S_Ok);
    EXPECT_FALSE(holder.Advise(source.Get(), qbk::DIID_MeasurementStatusEvents));
    EXPECT_FALSE(holder.IsAdvised());
}

// A second Init returns false and logs instead of replacing the sink; Free has to come between two
// Inits.
TEST_F(QBKEventSinkHolder, InitTwiceKeepsTheFirstSinkUntilFreed)
{
    ASSERT_TRUE(holder.Init<cQBKEventSink_Tracker>(owner, "COMQBK_Tracker"));
    EXPECT_FALSE(holder.Init<cQBKEventSink_Tracker>(owner, "COMQBK_Tracker"));
    EXPECT_NE(log.Text().find("Init has already been called!"), std::string::npos);
    holder.Free();
    EXPECT_FALSE(holder.IsInitialized());
    EXPECT_TRUE(holder.Init<cQBKEventSink_Tracker>(owner, "COMQBK_Tracker"));
}

TEST_F(QBKEventSinkHolder, FreeDisconnects)
{
    auto source = Source(qbk::DIID_MeasurementStatusEvents);
    ASSERT_TRUE(holder.Init<cQBKEventSink_MeasurementStatus>(owner, "COMQBK_MeasurementStatus"));
    ASSERT_TRUE(holder.Advise(source.Get(), qbk::DIID_MeasurementStatusEvents));
    // Called without Unadvise first, so Free has to end the connection itself; otherwise the
    // source would go on calling a sink its holder has let go.
    holder.Free();
    EXPECT_EQ(RaiseStatus(source.Get(), 1), 0u);
}

}  // namespace
