/*
 * Calls the sinks through Invoke with an event number and an argument array, the way the library
 * raises its events. Invoke checks the event and its arguments, and a handler then converts them
 * and passes the result to the owner or the log. The tests compare the returned code with what the
 * recording owner and the captured log hold, so a refused event must leave the owner untouched.
 */
#include "trackers/qbk/event_sinks.h"

#include <thread>

#include <gtest/gtest.h>

#include "tests/foundation/global_log_capture.h"
#include "tests/support/test_translations.h"
#include "tests/trackers/qbk/recording_owner.h"
#include "tests/trackers/qbk/standin_library.h"

namespace {

using namespace qbktest;

// The constructor loads text 10081 before any test runs, so the sink that falls back to a
// translated message finds it as "T10081".
class QBKEventSinks : public ::testing::Test {
protected:
    QBKEventSinks() { testsupport::LoadTestTranslations({10081u}, "qbk_sinks_test.trn"); }

    StandinLibrary library;
    RecordingOwner owner;
    testsupport::GlobalLogCapture log;
};

// A refusal does not stop the loop: all three measurements are pushed in order. They are not
// marked as DRO.
TEST_F(QBKEventSinks, RefusedMeasurementsAreCountedInOneLine)
{
    auto sink = MakeSink<cQBKEventSink_MeasurementSettings>(owner);
    auto a = library.Measurement(ScriptedPosition()), b = library.Measurement(ScriptedPosition()),
         c = library.Measurement(ScriptedPosition());
    auto collection = library.Collection({a.Get(), b.Get(), c.Get()});
    // The answers to the three pushes: refused, accepted, refused. The log line must then count 2
    // and show the code of the last refusal, 0x25145e00, not that of the first.
    owner.refusals = {0x25145E12, 0, 0x25145E00};
    const qbk::EventArg args[] = {Object(nullptr), Object(collection.Get()), Object(nullptr)};
    EXPECT_EQ(sink->Invoke(1, args, 3), qbk::S_Ok);
    EXPECT_EQ(owner.pushed, (std::vector<qbk::IUnknown*>{a.Get(), b.Get(), c.Get()}));
    EXPECT_EQ(owner.dros, (std::vector<bool>{false, false, false}));
    const std::string text = log.Text();
    EXPECT_NE(
        text.find("cQBKEventSink_MeasurementSettings::OnMeasurementArrived - 2 measurements throw away -> "
                  "0x25145e00 ("),
        std::string::npos)
        << text;
}

TEST_F(QBKEventSinks, AnErrorInAHandlerStopsAtTheDispatchBoundary)
{
    auto sink = MakeSink<cQBKEventSink_MeasurementSettings>(owner);
    auto a = library.Measurement(ScriptedPosition());
    auto collection = library.Collection({a.Get()});
    owner.throwOnPush = true;
    const qbk::EventArg args[] = {Object(nullptr), Object(collection.Get()), Object(nullptr)};
    // Starts as S_Ok, so the E_Fail checked below can only come from Invoke. It is read after
    // join, when the thread has finished writing it.
    qbk::HResult hr = qbk::S_Ok;
    // Raised on a thread of its own, as the library does: an escaping exception would end the process.
    std::thread([&] { hr = sink->Invoke(1, args, 3); }).join();
    EXPECT_EQ(hr, qbk::E_Fail);
    // The log entry names the sink, the event number and the text of the caught error, as the
    // returned code alone says nothing about the cause.
    EXPECT_NE(log.Text().find("cQBKEventSink_MeasurementSettings(1) - owner failed"), std::string::npos)
        << log.Text();
}

TEST_F(QBKEventSinks, BadArgumentsAndUnknownEventsAreRefused)
{
    auto sink = MakeSink<cQBKEventSink_MeteoStation>(owner);
    // The event takes an object and three doubles; the integer in second place makes the whole
    // call invalid. The sink does not convert it, and no partial values reach the owner.
    const qbk::EventArg wrongKind[] = {Object(nullptr), Int(1), Double(2), Double(3)};
    EXPECT_EQ(sink->Invoke(1, wrongKind, 4), qbk::E_InvalidArg);
    EXPECT_EQ(sink->Invoke(1, wrongKind, 2), qbk::E_InvalidArg);
    // An event number the sink does not know has its own code, even with no arguments at all.
    EXPECT_EQ(sink->Invoke(2, nullptr, 0), qbk::DISP_E_MemberNotFound);
    // A null array with a count of 4 must be noticed before any argument is read.
    EXPECT_EQ(sink->Invoke(1, nullptr, 4), qbk::E_Pointer);
    EXPECT_TRUE(owner.environments.empty());
}

// The three values differ, so any swap on the way would show. The object in front is skipped: the
// second argument becomes mValue1, the third mValue2 and the fourth mValue3.
TEST_F(QBKEventSinks, WeatherStationValuesKeepTheirOrder)
{
    auto sink = MakeSink<cQBKEventSink_MeteoStation>(owner);
    const qbk::EventArg args[] = {Object(nullptr), Double(21.5), Double(1013.0), Double(40.0)};
    EXPECT_EQ(sink->Invoke(1, args, 4), qbk::S_Ok);
    ASSERT_EQ(owner.environments.size(), 1u);
    EXPECT_EQ(owner.environments[0].mValue1, 21.5);
    EXPECT_EQ(owner.environments[0].mValue2, 1013.0);
    EXPECT_EQ(owner.environments[0].mValue3, 40.0);
}

TEST_F(QBKEventSinks, MeasurementStatusReachesTheOwner)
{
    auto sink = MakeSink<cQBKEventSink_MeasurementStatus>(owner);
    const qbk::EventArg args[] = {Object(nullptr), Int(2)};
    EXPECT_EQ(sink->Invoke(1, args, 2), qbk::S_Ok);
    EXPECT_EQ(owner.statuses, (std::vector<int32_t>{2}));
}

// With an information object the text is its three parts joined by spaces, here "Link lost 7".
// With a null one the sink must not fail but use the translated text.
TEST_F(QBKEventSinks, DisconnectionTextComesFromTheInformationOrTheTranslation)
{
    auto sink = MakeSink<cQBKEventSink_Tracker>(owner);
    auto info = library.Information(u"Link", u"lost", 7);
    const qbk::EventArg withInfo[] = {Object(nullptr), Object(info.Get())};
    const qbk::EventArg withoutInfo[] = {Object(nullptr), Object(nullptr)};
    EXPECT_EQ(sink->Invoke(5, withInfo, 2), qbk::S_Ok);
    EXPECT_EQ(sink->Invoke(5, withoutInfo, 2), qbk::S_Ok);
    EXPECT_EQ(owner.disconnections, (std::vector<std::string>{"Link lost 7", "T10081"}));
}

TEST_F(QBKEventSinks, TrackerMessagesAreLoggedAtTheirLevels)
{
    auto sink = MakeSink<cQBKEventSink_Tracker>(owner);
    // One tracker event: its number, the message interface it expects and the level word its log
    // line must carry.
    struct Case {
        int32_t dispId;
        qbk::Guid iid;
        std::string line;
    };
    const Case cases[] = {
        {
            1,
            qbk::IID_InformationMessage,
            "Info",
        },
        {2, qbk::IID_ErrorMessage, "Error"},
        {3, qbk::IID_WarningMessage, "Warn"},
    };
    // Indexed by the event number minus 1. That number is also given to the message, so event 2
    // must log "OnErrorArrived - Beam broken 2".
    const char* handlers[] = {"OnInfoArrived", "OnErrorArrived", "OnWarningArrived"};
    for (const auto& c : cases) {
        cComPtr<qbk::IUnknown> message;
        ASSERT_EQ(library.createMessage(&c.iid, u"Beam", u"broken", c.dispId, message.Put()), qbk::S_Ok);
        const qbk::EventArg args[] = {Object(nullptr), Object(message.Get())};
        EXPECT_EQ(sink->Invoke(c.dispId, args, 2), qbk::S_Ok);
        const std::string expected = std::string("cQBKEventSink_Tracker::") + handlers[c.dispId - 1] +
                                     " - Beam broken " + std::to_string(c.dispId);
        const std::string text = log.Text();
        const size_t at = text.find(expected);
        ASSERT_NE(at, std::string::npos) << text;
        // The level stands in front of the message, so only the start of that line is searched;
        // earlier rounds have left other lines in the same log. On the first line rfind returns
        // npos, and adding 1 wraps it to 0, the start of the text.
        const size_t lineStart = text.rfind('\n', at) + 1;
        EXPECT_NE(text.substr(lineStart, at - lineStart).find(c.line), std::string::npos) << text;
    }
    // A message of another kind than the event's is refused.
    cComPtr<qbk::IUnknown> warning;
    ASSERT_EQ(library.createMessage(&qbk::IID_WarningMessage, u"a", u"b", 0, warning.Put()), qbk::S_Ok);
    const qbk::EventArg args[] = {Object(nullptr), Object(warning.Get())};
    // Event 2 expects an error message, so a warning message gets E_NoInterface instead of being
    // logged at the wrong level.
    EXPECT_EQ(sink->Invoke(2, args, 2), qbk::E_NoInterface);
}

TEST_F(QBKEventSinks, SinksAnswerOnlyTheirEventInterface)
{
    auto sink = MakeSink<cQBKEventSink_Tracker>(owner);
    void* object = nullptr;
    EXPECT_EQ(sink->QueryInterface(qbk::DIID_TrackerEvents, &object), qbk::S_Ok);
    // A successful QueryInterface adds a reference, which must be given back here or the sink
    // would outlive the test.
    static_cast<qbk::IUnknown*>(object)->Release();
    // The variable still holds the pointer from the first query, so the null check below shows
    // that a failed query clears it.
    EXPECT_EQ(sink->QueryInterface(qbk::DIID_MeteoStationEvents, &object), qbk::E_NoInterface);
    EXPECT_EQ(object, nullptr);
}

}  // namespace
