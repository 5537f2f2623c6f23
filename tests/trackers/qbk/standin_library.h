/*
 * Loads the library and resolves its entry points into typed function pointers, through which a
 * test scripts the tracker, makes objects and reads back the calls it saw. The constructor does
 * all the lookups once, and the wrapper methods turn the creators with out-parameters into
 * functions that return an owning pointer. Failures are reported as test expectations and not as
 * exceptions, so an instance belongs inside a running test. The function pointers lead into the
 * loaded library and are good only while it stays loaded.
 */
#pragma once
// The stand-in tracker library, loaded by its absolute path for a test, with its
// scripting entry points.

#include <gtest/gtest.h>

#include "platform/shared_library.h"
#include "trackers/qbk/com_ptr.h"
#include "vendorlibs/qbk/qbk_library.h"
#include "vendorlibs/qbk/qbk_script.h"

class StandinLibrary {
public:
    StandinLibrary()
    {
        std::string error;
        // EXPECT and not ASSERT, because the ASSERT macros return from the function and so cannot
        // be used in a constructor. After a failed open the lookups below still run and each
        // reports its own failure.
        EXPECT_TRUE(m_library.Open(KELT_QBK_LIBRARY, error)) << error;
        createMeasurement = Entry<QBKCreateMeasurementFn>("QBKScript_CreateMeasurement");
        createCollection = Entry<QBKCreateCollectionFn>("QBKScript_CreateMeasurementCollection");
        createInformation = Entry<QBKCreateInformationFn>("QBKScript_CreateInformation");
        createEventSource = Entry<QBKCreateEventSourceFn>("QBKScript_CreateEventSource");
        failConnections = Entry<QBKFailConnectionsFn>("QBKScript_FailConnections");
        raiseEvent = Entry<QBKRaiseEventFn>("QBKScript_RaiseEvent");
        createMessage = Entry<QBKCreateMessageFn>("QBKScript_CreateMessage");
        resetTracker = Entry<QBKResetTrackerFn>("QBKScript_ResetTracker");
        setTrackerInfo = Entry<QBKSetTrackerInfoFn>("QBKScript_SetTrackerInfo");
        setCompensation = Entry<QBKSetCompensationFn>("QBKScript_SetCompensation");
        setEnvironment = Entry<QBKSetEnvironmentFn>("QBKScript_SetEnvironment");
        setMeasurementStatus = Entry<QBKSetMeasurementStatusFn>("QBKScript_SetMeasurementStatus");
        addPrecondition = Entry<QBKAddPreconditionFn>("QBKScript_AddPrecondition");
        addTrigger = Entry<QBKAddTriggerFn>("QBKScript_AddTrigger");
        failCall = Entry<QBKFailCallFn>("QBKScript_FailCall");
        callLog = Entry<QBKCallLogFn>("QBKScript_CallLog");
        holdCall = Entry<QBKHoldCallFn>("QBKScript_HoldCall");
        callsWaiting = Entry<QBKCallsWaitingFn>("QBKScript_CallsWaiting");
        setStationary = Entry<QBKSetStationaryMeasurementFn>("QBKScript_SetStationaryMeasurement");
        stationaryWaiting = Entry<QBKStationaryWaitingFn>("QBKScript_StationaryWaiting");
        releaseStationary = Entry<QBKReleaseStationaryFn>("QBKScript_ReleaseStationary");
        setStreamRate = Entry<QBKSetStreamRateFn>("QBKScript_SetStreamRate");
        raiseTrackerEvent = Entry<QBKRaiseTrackerEventFn>("QBKScript_RaiseTrackerEvent");
        liveTrackers = Entry<QBKLiveTrackersFn>("QBKScript_LiveTrackers");
        // Has the same function type as createCollection, so only the symbol name decides which
        // sort of collection is made.
        createTriggeredCollection =
            Entry<QBKCreateCollectionFn>("QBKScript_CreateTriggeredMeasurementCollection");
        // The one entry point here whose name lacks the QBKScript_ prefix.
        createConnection = Entry<QBKCreateConnectionFn>("QBKCreateConnection");
        createTrigger = Entry<QBKCreateTriggerFn>("QBKScript_CreateTrigger");
        createButtonEvent = Entry<QBKCreateButtonEventFn>("QBKScript_CreateButtonEvent");
        // Targets.
        addTarget = Entry<QBKAddTargetFn>("QBKScript_AddTarget");
        selectTarget = Entry<QBKSelectTargetFn>("QBKScript_SelectTarget");
        preselectTarget = Entry<QBKPreselectTargetFn>("QBKScript_PreselectTarget");
        createTarget = Entry<QBKCreateTargetFn>("QBKScript_CreateTarget");
        createFace = Entry<QBKCreateFaceFn>("QBKScript_CreateFace");
        // Stable probing, the triggered series and the measurement profiles.
        setMeasurementProfile = Entry<QBKSetMeasurementProfileFn>("QBKScript_SetMeasurementProfile");
        setStatusOnStart = Entry<QBKSetStatusOnStartFn>("QBKScript_SetStatusOnStart");
        setProfiles = Entry<QBKSetProfilesFn>("QBKScript_SetProfiles");
        addNamedProfile = Entry<QBKAddNamedProfileFn>("QBKScript_AddNamedProfile");
    }

    // The calls the scripted tracker saw, one a line.
    std::string Calls()
    {
        // The first call, with no buffer, only asks for the length. One character is added for the
        // terminating zero, which pop_back removes again: a log of 3 characters uses a buffer of 4
        // and returns 3. The tracker should be quiet in between, since the buffer has the size
        // found by the first call.
        std::string text(callLog(nullptr, 0) + 1, '\0');
        callLog(text.data(), static_cast<uint32_t>(text.size()));
        text.pop_back();
        return text;
    }

    // Put() hands the creator the address of the empty pointer, so the new object ends up owned by
    // the returned cComPtr and the caller has nothing to release by hand. If the creator fails,
    // the expectation is recorded and the test goes on, so a caller that needs the object should
    // check it. The other helpers below work the same way.
    cComPtr<qbk::IUnknown> Measurement(const QBKScriptedMeasurement& script)
    {
        cComPtr<qbk::IUnknown> m;
        EXPECT_EQ(createMeasurement(&script, m.Put()), qbk::S_Ok);
        return m;
    }
    // The items of an initializer list lie next to each other in memory, so begin() serves as the
    // array the creator expects. An empty list passes a count of 0.
    cComPtr<qbk::IUnknown> Collection(std::initializer_list<qbk::IUnknown*> items)
    {
        cComPtr<qbk::IUnknown> c;
        EXPECT_EQ(createCollection(items.begin(), static_cast<uint32_t>(items.size()), c.Put()), qbk::S_Ok);
        return c;
    }
    cComPtr<qbk::IUnknown> Trigger(uint32_t kind)
    {
        cComPtr<qbk::IUnknown> t;
        EXPECT_EQ(createTrigger(kind, t.Put()), qbk::S_Ok);
        return t;
    }
    cComPtr<qbk::IUnknown> ButtonEvent(int32_t button, int32_t event)
    {
        cComPtr<qbk::IUnknown> e;
        EXPECT_EQ(createButtonEvent(button, event, e.Put()), qbk::S_Ok);
        return e;
    }
    cComPtr<qbk::IUnknown> Information(const char16_t* first, const char16_t* second, int32_t number)
    {
        cComPtr<qbk::IUnknown> i;
        EXPECT_EQ(createInformation(first, second, number, i.Put()), qbk::S_Ok);
        return i;
    }

    // These are public because tests call them directly. One stays null only if its lookup failed,
    // and the constructor has then already recorded a failure.
    QBKCreateMeasurementFn createMeasurement = nullptr;
    QBKCreateCollectionFn createCollection = nullptr;
    QBKCreateInformationFn createInformation = nullptr;
    QBKCreateEventSourceFn createEventSource = nullptr;
    QBKFailConnectionsFn failConnections = nullptr;
    QBKRaiseEventFn raiseEvent = nullptr;
    QBKCreateMessageFn createMessage = nullptr;
    QBKResetTrackerFn resetTracker = nullptr;
    QBKSetTrackerInfoFn setTrackerInfo = nullptr;
    QBKSetCompensationFn setCompensation = nullptr;
    QBKSetEnvironmentFn setEnvironment = nullptr;
    QBKSetMeasurementStatusFn setMeasurementStatus = nullptr;
    QBKAddPreconditionFn addPrecondition = nullptr;
    QBKAddTriggerFn addTrigger = nullptr;
    QBKFailCallFn failCall = nullptr;
    QBKCallLogFn callLog = nullptr;
    QBKHoldCallFn holdCall = nullptr;
    QBKCallsWaitingFn callsWaiting = nullptr;
    QBKSetStationaryMeasurementFn setStationary = nullptr;
    QBKStationaryWaitingFn stationaryWaiting = nullptr;
    QBKReleaseStationaryFn releaseStationary = nullptr;
    QBKSetStreamRateFn setStreamRate = nullptr;
    QBKRaiseTrackerEventFn raiseTrackerEvent = nullptr;
    QBKLiveTrackersFn liveTrackers = nullptr;
    QBKCreateCollectionFn createTriggeredCollection = nullptr;
    QBKCreateConnectionFn createConnection = nullptr;
    QBKCreateTriggerFn createTrigger = nullptr;
    QBKCreateButtonEventFn createButtonEvent = nullptr;
    QBKAddTargetFn addTarget = nullptr;
    QBKSelectTargetFn selectTarget = nullptr;
    QBKPreselectTargetFn preselectTarget = nullptr;
    QBKCreateTargetFn createTarget = nullptr;
    QBKCreateFaceFn createFace = nullptr;
    QBKSetMeasurementProfileFn setMeasurementProfile = nullptr;
    QBKSetStatusOnStartFn setStatusOnStart = nullptr;
    QBKSetProfilesFn setProfiles = nullptr;
    QBKAddNamedProfileFn addNamedProfile = nullptr;

private:
    // Fn cannot be deduced from the name, so each caller states it. Nothing checks it against the
    // symbol: the type in the header and the function in the library have to agree, or the call
    // has undefined behaviour. A new entry point needs its member, its type and its exact exported
    // name.
    template <class Fn>
    Fn Entry(const char* name)
    {
        std::string error;
        auto fn = reinterpret_cast<Fn>(m_library.Symbol(name, error));
        // A missing symbol fails the test with the loader's message, yet null is returned and the
        // remaining lookups go on, so one run lists all the names that are missing.
        EXPECT_NE(fn, nullptr) << error;
        return fn;
    }

    // Must be open before the first call of Entry, which is why the constructor opens it ahead of
    // the lookups.
    platform::SharedLibrary m_library;
};
