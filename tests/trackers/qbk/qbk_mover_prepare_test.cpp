// The QBK mover's connection, close-down and the tracker's disconnection against
// the scripted tracker of the stand-in library.
#include <gmock/gmock.h>

#include <functional>
#include <thread>

#include "foundation/operator/ui_services.h"
#include "foundation/translation/trans_engine.h"
#include "platform/text.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/trackers/qbk/qbk_mover_fixture.h"
#include "tests/trackers/qbk/recording_owner.h"

namespace qbktest {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

TEST_F(QBKMoverTest, PreparationSetsTheTrackerUpInOrder)
{
    Prepared();
    EXPECT_THAT(
        CallsStartingWith({"Connection.Connect", "Settings.9", "Settings.11", "Units."}),
        ElementsAre("Connection.Connect=127.0.0.1", "Settings.9=1", "Settings.11=2", "Units.12=0",
                    "Units.16=0", "Units.14=1", "Units.20=0", "Units.10=0", "Units.8=0", "Units.18=0"));
}

TEST_F(QBKMoverTest, PreparationAdvisesSevenSinksAndReadsTheStateInOrder)
{
    Prepared();
    // The sink's name is streamed into the failure message, because the loop would otherwise not
    // tell which of the sinks was left unadvised.
    for (eQBKSink sink : {QBK_SINK_TRACKER, QBK_SINK_TARGET_COLLECTION, QBK_SINK_MEASUREMENT_SETTINGS,
                          QBK_SINK_PRECONDITION_COLLECTION, QBK_SINK_MEASUREMENT_STATUS,
                          QBK_SINK_METEO_STATION, QBK_SINK_TRIGGER_COLLECTION})
        EXPECT_TRUE(mover->Sink(sink).IsAdvised()) << mover->Sink(sink).Name();
    // The other side of the rule: these sinks exist on the mover, yet a preparation with no
    // scripted target or trigger must leave them unadvised.
    for (eQBKSink sink :
         {QBK_SINK_TIP_COLLECTION, QBK_SINK_PROBE_FACE_COLLECTION, QBK_SINK_CUSTOM_TRIGGER_PROFILE})
        EXPECT_FALSE(mover->Sink(sink).IsAdvised()) << mover->Sink(sink).Name();
    EXPECT_THAT(CallsStartingWith({"Status.Value", "Preconditions.Count", "Tracker.Name",
                                   "Tracker.SerialNumber", "Compensation.Get", "Meteo.", "Triggers.Count"}),
                ElementsAre("Status.Value", "Preconditions.Count", "Tracker.Name", "Tracker.SerialNumber",
                            "Compensation.Get", "Meteo.9", "Meteo.10", "Meteo.11", "Triggers.Count"));
}

TEST_F(QBKMoverTest, PreparationKeepsTheTrackersState)
{
    // The script has to be complete before Prepared(), since the mover reads name, compensation,
    // environment and preconditions while it connects and the test raises no event that would
    // refresh them.
    library.setTrackerInfo(u"T1", u"Product", u"12345", u"Comment", u"1.2");
    library.setCompensation(1, u"first", u"second", u"third", 2.5);
    library.setEnvironment(21.5, 1000.0, 40.0);
    library.addPrecondition(u"Warm up", 4, u"second", u"Tracker warming up");
    Prepared();
    const sQBKTrackerInfo info = mover->State().TrackerInfo();
    EXPECT_EQ(info.mName, u"T1");
    EXPECT_EQ(info.mSerialNumber, u"12345");
    EXPECT_EQ(info.mInstalledFirmare, u"1.2");
    const sQBKEnvironment environment = mover->State().Environment();
    EXPECT_EQ(environment.mValue1, 21.5);
    EXPECT_EQ(environment.mValue2, 1000.0);
    EXPECT_EQ(environment.mValue3, 40.0);
    const auto preconditions = mover->State().Preconditions();
    // The size is asserted, not just expected, so that a missing precondition ends the test here
    // instead of indexing an empty list.
    ASSERT_EQ(preconditions.size(), 1u);
    EXPECT_EQ(preconditions[0].mText, u"Warm up");
    EXPECT_EQ(preconditions[0].mNumber, 4);
    EXPECT_EQ(preconditions[0].mText3, u"Tracker warming up");
}

// The list is emptied first and filled item by item: a read that fails leaves the
// preconditions read before it, never the tracker's old list.
TEST_F(QBKMoverTest, AFailingPreconditionReadLeavesThoseReadBeforeIt)
{
    library.addPrecondition(u"Warm up", 4, u"second", u"Tracker warming up");
    library.addPrecondition(u"Level", 5, u"second", u"Tracker not level");
    Prepared();
    ASSERT_EQ(mover->State().Preconditions().size(), 2u);
    // The test walks from tracker to measurement to status to preconditions to get the collection
    // object that the mover's update takes. Each getter hands out a plain IUnknown, so
    // QueryInterface is needed before the next step, and each cComPtr holds its own reference
    // until the test ends.
    const cComPtr<qbk::ITracker> tracker = mover->ConnectedTracker();
    ASSERT_TRUE(tracker);
    cComPtr<qbk::IUnknown> object;
    ASSERT_EQ(tracker->get_Measurement(object.Put()), qbk::S_Ok);
    cComPtr<qbk::IMeasurement> measurement;
    ASSERT_EQ(object->QueryInterface(qbk::IID_Measurement, reinterpret_cast<void**>(measurement.Put())),
              qbk::S_Ok);
    cComPtr<qbk::IUnknown> statusObject;
    ASSERT_EQ(measurement->get_Status(statusObject.Put()), qbk::S_Ok);
    cComPtr<qbk::IMeasurementStatus> status;
    ASSERT_EQ(
        statusObject->QueryInterface(qbk::IID_MeasurementStatus, reinterpret_cast<void**>(status.Put())),
        qbk::S_Ok);
    cComPtr<qbk::IUnknown> collection;
    ASSERT_EQ(status->get_Preconditions(collection.Put()), qbk::S_Ok);

    library.failCall("Preconditions.Item=1", qbk::E_Fail, u"gone");
    EXPECT_EQ(mover->UpdateMeasurementPreconditions(collection.Get()), 0x25145E00u);
    // Item indexes start at 0, so item 0 is read again before item 1 fails: the list goes from two
    // entries to "Warm up" alone. Had the update kept the old list on failure, the size would
    // still be 2.
    auto preconditions = mover->State().Preconditions();
    ASSERT_EQ(preconditions.size(), 1u);
    EXPECT_EQ(preconditions[0].mText, u"Warm up");

    // Scripting S_Ok with no text lifts the failure set above. Now the count itself fails, before
    // an item can be read, and the one entry left by the previous update must be gone too.
    library.failCall("Preconditions.Item=1", qbk::S_Ok, nullptr);
    library.failCall("Preconditions.Count", qbk::E_Fail, u"gone");
    EXPECT_EQ(mover->UpdateMeasurementPreconditions(collection.Get()), 0x25145E00u);
    EXPECT_TRUE(mover->State().Preconditions().empty());
}

TEST_F(QBKMoverTest, TheLastMatchingTriggerOfEachKindIsKept)
{
    // A trigger of neither kind comes first, so the mover must go on past it to find the two it
    // looks for.
    library.addTrigger(QBK_TRIGGER_OTHER);
    library.addTrigger(QBK_TRIGGER_PROBE_BUTTON);
    library.addTrigger(QBK_TRIGGER_STABLE_PROBING);
    Prepared();
    EXPECT_TRUE(mover->HasProbeButtonTrigger());
    EXPECT_TRUE(mover->HasStableProbingTrigger());
}

TEST_F(QBKMoverTest, ATrackerWithoutTriggersLeavesBothNull)
{
    // No trigger is scripted here, so the collection is empty. Preparation must still succeed,
    // because Prepared() fails the test otherwise.
    Prepared();
    EXPECT_FALSE(mover->HasProbeButtonTrigger());
    EXPECT_FALSE(mover->HasStableProbingTrigger());
}

TEST_F(QBKMoverTest, AFailedConnectionCarriesItsDescriptionAndCode)
{
    library.failCall("Connection.Connect", qbk::E_Fail, u"Tracker does not answer");
    // NewMover and a direct PreparePCMM are used because Prepared() would turn the expected
    // failure into a test failure.
    NewMover();
    EXPECT_NE(mover->PreparePCMM(settings), 0u);
    // The error text is the library's description followed by the result code in hexadecimal, here
    // E_Fail as 0x80004005. Clients get the same text through the live data, together with a data
    // status of 0.
    EXPECT_EQ(mover->LastError(), "Tracker does not answer (0x80004005)");
    const auto state = mover->Live();
    EXPECT_EQ(state->ArmInfo.dwDataStatus, 0u);
    EXPECT_EQ(platform::Utf16ToUtf8(state->ArmInfo.wszStatusText), "Tracker does not answer (0x80004005)");
}

TEST_F(QBKMoverTest, ALibraryThatCannotBeLoadedFailsThePreparation)
{
    // The mover is built directly instead of through NewMover, because the path of the library is
    // an option passed to its constructor. The error names the library's file, not the path that
    // was tried.
    mover = std::make_unique<cTestQBKMover>(*context, sQBKTrackerMoverOptions{"/nonexistent/qbk.so"});
    EXPECT_NE(mover->PreparePCMM(settings), 0u);
    EXPECT_THAT(mover->LastError(), HasSubstr("QBK.Tracker.Connection.dll"));
}

TEST_F(QBKMoverTest, ARetriedPreparationReleasesTheOldTrackerFirst)
{
    Prepared();
    EXPECT_EQ(library.liveTrackers(), 1);
    ASSERT_EQ(mover->PreparePCMM(settings), 0u);
    // Still one live tracker after the second preparation: a count of 2 would mean that the mover
    // kept a reference to the old one. The call log below shows the order, with the disconnection
    // between the two connections.
    EXPECT_EQ(library.liveTrackers(), 1);
    EXPECT_THAT(
        CallsStartingWith({"Connection.Connect", "Tracker.Disconnect"}),
        ElementsAre("Connection.Connect=127.0.0.1", "Tracker.Disconnect", "Connection.Connect=127.0.0.1"));
    // The new tracker's events reach the mover once, through fresh sinks.
    EmitMeasurements({LivePosition(1, 2, 3)});
    // A count of 2 would mean that a sink of the old connection still delivers, and 0 that the new
    // sinks were not advised.
    EXPECT_EQ(mover->Queue().CountMeasurements(false), 1u);
}

TEST_F(QBKMoverTest, CloseDownDisconnectsAndReleasesTheTracker)
{
    Prepared();
    EXPECT_TRUE(mover->CloseDownArm());
    EXPECT_EQ(library.liveTrackers(), 0);
    EXPECT_THAT(CallsStartingWith({"Tracker.Disconnect"}), ElementsAre("Tracker.Disconnect"));
    // Close-down has to reset every sink up to QBK_SINK_COUNT, including those that preparation
    // left unadvised.
    for (size_t i = 0; i < QBK_SINK_COUNT; ++i)
        EXPECT_FALSE(mover->Sink(static_cast<eQBKSink>(i)).IsInitialized());
}

TEST_F(QBKMoverTest, CloseDownWithoutATrackerCallsNothing)
{
    library.failCall("Connection.Connect", qbk::E_Fail, u"no");
    NewMover();
    // The result is ignored on purpose: the failed connection only serves to leave the mover
    // without a tracker. Close-down must still report success.
    mover->PreparePCMM(settings);
    EXPECT_TRUE(mover->CloseDownArm());
    EXPECT_THAT(CallsStartingWith({"Tracker.Disconnect"}), ElementsAre());
}

TEST_F(QBKMoverTest, ADisconnectionEventEndsTheData)
{
    Prepared();
    // Data must flow before the event, otherwise the failures after it would prove nothing about
    // the disconnection.
    ASSERT_TRUE(mover->GetData(nullptr));
    // The second argument is the information object. It is null here, so the last error falls back
    // to translated text 10081; with an object its own text is used, as the next test shows.
    const qbk::EventArg args[] = {Object(nullptr), Object(nullptr)};
    uint32_t delivered = 0;
    ASSERT_EQ(library.raiseTrackerEvent("Tracker", 5, args, 2, &delivered), qbk::S_Ok);
    EXPECT_EQ(delivered, 1u);
    EXPECT_FALSE(mover->GetData(nullptr));
    // The second call shows that the disconnected state lasts and is not merely reported once.
    EXPECT_FALSE(mover->GetData(nullptr));
    EXPECT_EQ(mover->LastError(), GlobalTransEngine().GetString(10081));
    EXPECT_EQ(mover->Live()->ArmInfo.dwDataStatus, 0u);
}

TEST_F(QBKMoverTest, TheDisconnectionTextOfTheEventBecomesTheLastError)
{
    Prepared();
    // The two texts and the number of the information object are joined by spaces, so "Link",
    // "lost" and 3 become "Link lost 3".
    auto info = library.Information(u"Link", u"lost", 3);
    const qbk::EventArg args[] = {Object(nullptr), Object(info.Get())};
    ASSERT_EQ(library.raiseTrackerEvent("Tracker", 5, args, 2, nullptr), qbk::S_Ok);
    EXPECT_EQ(mover->LastError(), "Link lost 3");
}

}  // namespace
}  // namespace qbktest

namespace qbktest {
namespace {

// Records the boxes, and whether another thread could take the mover's record lock meanwhile.
class cQBKRecordingBox : public ui::IMessageBox {
public:
    // The box takes a function instead of the mover because it is created before the mover exists.
    // The test's lambda looks the mover up when a box is shown, by which time NewMover has filled
    // it in.
    explicit cQBKRecordingBox(std::function<bool()> lockFree) : m_lockFree(std::move(lockFree)) {}
    int Show(const std::string& text, const std::string&, uint32_t) override
    {
        texts.push_back(text);
        bool free = false;
        // The lock is tried from a second thread because a try by the calling thread would prove
        // nothing: a recursive mutex lets its owner in again, and for a plain one the result is
        // undefined. The join makes the result ready before it is read.
        std::thread([&] { free = m_lockFree(); }).join();
        freeWhileShown.push_back(free);
        return 1;
    }
    std::vector<std::string> texts;
    std::vector<bool> freeWhileShown;

private:
    std::function<bool()> m_lockFree;
};

TEST_F(QBKMoverTest, ConnectionErrorInformationIsShownWithoutALockAndFails)
{
    // The connection succeeds but leaves error information.
    library.failCall("Connection.Connect", qbk::S_False, u"Tracker busy");
    cQBKRecordingBox box([&] { return mover->RecordLockFree(); });
    context->pMessageBox = &box;
    NewMover();
    testsupport::GlobalLogCapture log;
    // S_False counts as success by its code, yet preparation must fail because error information
    // came with it. The box and the log carry the library's text, while the last error is the
    // mover's own "Connect failed".
    EXPECT_NE(mover->PreparePCMM(settings), 0u);
    EXPECT_EQ(box.texts, (std::vector<std::string>{"Tracker busy"}));
    EXPECT_EQ(box.freeWhileShown, (std::vector<bool>{true}));
    EXPECT_EQ(mover->LastError(), "Connect failed");
    EXPECT_TRUE(log.HasLine("Error|Tracker busy")) << log.Text();
}

TEST_F(QBKMoverTest, ConnectionErrorInformationWithoutADesktopIsLogged)
{
    library.failCall("Connection.Connect", qbk::S_False, u"Tracker busy");
    NewMover();
    testsupport::GlobalLogCapture log;
    EXPECT_NE(mover->PreparePCMM(settings), 0u);
    EXPECT_TRUE(log.HasLine("Error|Tracker busy")) << log.Text();
}

}  // namespace
}  // namespace qbktest

namespace qbktest {
namespace {

TEST_F(QBKMoverTest, ATrackerThatRefusesToDisconnectIsReleasedAndTheRetryConnects)
{
    Prepared();
    // The failure stays scripted to the end, so both the retry and the close-down below meet a
    // tracker that refuses. Neither may fail for it, and the live count shows that the reference
    // is dropped all the same: 1 after the retry, 0 after the close-down.
    library.failCall("Tracker.Disconnect", qbk::E_Fail, u"busy");
    EXPECT_EQ(mover->PreparePCMM(settings), 0u) << mover->LastError();
    EXPECT_EQ(library.liveTrackers(), 1);
    EXPECT_TRUE(mover->CloseDownArm());
    EXPECT_EQ(library.liveTrackers(), 0);
}

}  // namespace
}  // namespace qbktest

namespace qbktest {
namespace {

TEST_F(QBKMoverTest, ErrorInformationOfAnEarlierCallIsNotTheConnections)
{
    // A failed call on this thread leaves error information behind.
    library.failCall("Connection.Create", qbk::E_Fail, u"earlier failure");
    cComPtr<qbk::IUnknown> connection;
    EXPECT_EQ(library.createConnection(connection.Put()), qbk::E_Fail);
    // Only the scripted failure is lifted, so that the mover's own connection can work. Error
    // information by itself makes a preparation fail, so Prepared() would fail here if the mover
    // took the leftover text for its own connection's.
    library.failCall("Connection.Create", qbk::S_Ok, nullptr);
    Prepared();
}

}  // namespace
}  // namespace qbktest
