#pragma once
// The stand-in tracker library's control face, through which tests script the
// tracker: each entry point is a plain C symbol looked up after loading.

#include <cstdint>

#include "vendorlibs/qbk/qbk_objects.h"

extern "C" {

// Kinds of scripted measurement: which measurement interfaces the object answers.
enum QBKMeasurementKind : uint32_t {
    QBK_MEASUREMENT_POSITION = 0,             // a live position
    QBK_MEASUREMENT_POSE = 1,                 // a live position with its orientation
    QBK_MEASUREMENT_STATIONARY_POSITION = 2,  // a stationary position
    QBK_MEASUREMENT_STATIONARY_POSE = 3,      // a stationary position with its orientation
    QBK_MEASUREMENT_NONE = 4,                 // answers no measurement interface
    QBK_MEASUREMENT_TRIGGERED = 5,            // a scanner pose: xyz holds alpha, beta and the distance
};

struct QBKScriptedMeasurement {
    uint32_t kind;
    double date;  // OLE date
    double xyz[3];
    double quaternion[4];  // w, x, y, z
    double environment[3];
    uint32_t flags;
    int32_t probeFaceId;
    uint32_t auxiliary;
    uint32_t ledsUsed;
    int16_t firstMeasurement;  // VARIANT_BOOL: 0 or -1
    int32_t failPosition;      // non-zero: reading the position fails with E_Fail
};

typedef qbk::HResult (*QBKCreateMeasurementFn)(const QBKScriptedMeasurement* script,
                                               qbk::IUnknown** measurement);
// A measurement object made as `script` says, with one reference for the caller.
qbk::HResult QBKScript_CreateMeasurement(const QBKScriptedMeasurement* script, qbk::IUnknown** measurement);

typedef qbk::HResult (*QBKCreateCollectionFn)(qbk::IUnknown* const* items, uint32_t count,
                                              qbk::IUnknown** collection);
// A measurement collection holding `items` (each gets a reference of its own).
qbk::HResult QBKScript_CreateMeasurementCollection(qbk::IUnknown* const* items, uint32_t count,
                                                   qbk::IUnknown** collection);

// The same for the triggered measurements of the tracker-mounted scanner.
qbk::HResult QBKScript_CreateTriggeredMeasurementCollection(qbk::IUnknown* const* items, uint32_t count,
                                                            qbk::IUnknown** collection);

typedef qbk::HResult (*QBKCreateInformationFn)(const char16_t* firstText, const char16_t* secondText,
                                               int32_t number, qbk::IUnknown** information);
// An information object with two texts and a number.
qbk::HResult QBKScript_CreateInformation(const char16_t* firstText, const char16_t* secondText,
                                         int32_t number, qbk::IUnknown** information);

typedef qbk::HResult (*QBKCreateEventSourceFn)(const qbk::Guid* eventIid, qbk::IUnknown** source);
// An event source for the event interface `eventIid`.
qbk::HResult QBKScript_CreateEventSource(const qbk::Guid* eventIid, qbk::IUnknown** source);

typedef qbk::HResult (*QBKFailConnectionsFn)(qbk::IUnknown* source, int32_t failAdvise, int32_t failUnadvise);
// Makes the source's connections and disconnections fail (non-zero) or work again.
qbk::HResult QBKScript_FailConnections(qbk::IUnknown* source, int32_t failAdvise, int32_t failUnadvise);

typedef qbk::HResult (*QBKRaiseEventFn)(qbk::IUnknown* source, int32_t dispId, const qbk::EventArg* args,
                                        uint32_t count, uint32_t* delivered);
// Raises an event to every connected sink on a thread of the library's own and
// waits for it; `delivered` counts the sinks called. The first failure of a sink is returned.
qbk::HResult QBKScript_RaiseEvent(qbk::IUnknown* source, int32_t dispId, const qbk::EventArg* args,
                                  uint32_t count, uint32_t* delivered);

typedef qbk::HResult (*QBKCreateMessageFn)(const qbk::Guid* iid, const char16_t* firstText,
                                           const char16_t* secondText, int32_t number,
                                           qbk::IUnknown** message);
// A tracker message answering `iid` (an information, warning or error message).
qbk::HResult QBKScript_CreateMessage(const qbk::Guid* iid, const char16_t* firstText,
                                     const char16_t* secondText, int32_t number, qbk::IUnknown** message);
}

// The scripted tracker behind the connection object. Every setting applies to the
// trackers connected from then on and, where a value is read live, to the
// connected one. The script lives as long as the library stays loaded.
extern "C" {

typedef void (*QBKResetTrackerFn)();
// Forgets the script: no failures, no calls recorded, default values.
void QBKScript_ResetTracker();

typedef void (*QBKSetTrackerInfoFn)(const char16_t* name, const char16_t* productName,
                                    const char16_t* serialNumber, const char16_t* comment,
                                    const char16_t* firmware);
void QBKScript_SetTrackerInfo(const char16_t* name, const char16_t* productName, const char16_t* serialNumber,
                              const char16_t* comment, const char16_t* firmware);

typedef void (*QBKSetCompensationFn)(int32_t present, const char16_t* first, const char16_t* second,
                                     const char16_t* third, double number);
// `present` 0: the compensation holder gives no compensation object.
void QBKScript_SetCompensation(int32_t present, const char16_t* first, const char16_t* second,
                               const char16_t* third, double number);

typedef void (*QBKSetEnvironmentFn)(double value1, double value2, double value3);
void QBKScript_SetEnvironment(double value1, double value2, double value3);

typedef void (*QBKSetMeasurementStatusFn)(int32_t status);
void QBKScript_SetMeasurementStatus(int32_t status);

typedef void (*QBKAddPreconditionFn)(const char16_t* first, int32_t number, const char16_t* second,
                                     const char16_t* third);
void QBKScript_AddPrecondition(const char16_t* first, int32_t number, const char16_t* second,
                               const char16_t* third);

enum QBKTriggerKind : uint32_t {
    QBK_TRIGGER_PROBE_BUTTON = 0,
    QBK_TRIGGER_STABLE_PROBING = 1,
    QBK_TRIGGER_OTHER = 2
};
typedef void (*QBKAddTriggerFn)(uint32_t kind);
// Appends a trigger of `kind` to the trigger collection.
void QBKScript_AddTrigger(uint32_t kind);

typedef void (*QBKFailCallFn)(const char* call, qbk::HResult hr, const char16_t* description);
// The call named `call` (as the call log names it: "Preconditions.Item", or with its
// value, "Preconditions.Item=1", for that value only) fails with `hr` and leaves
// error information with `description`; hr 0 makes it work again.
void QBKScript_FailCall(const char* call, qbk::HResult hr, const char16_t* description);

typedef uint32_t (*QBKCallLogFn)(char* buffer, uint32_t size);
// The calls made so far, one a line ("Units.12=0"), into `buffer` (terminated, cut
// to `size`); the length of the whole log.
uint32_t QBKScript_CallLog(char* buffer, uint32_t size);

typedef void (*QBKHoldCallFn)(const char* call);
// The call named `call` waits, once made, until another call names another one
// (null: no call waits).
void QBKScript_HoldCall(const char* call);

typedef int32_t (*QBKCallsWaitingFn)();
// How many calls wait for their hold to be lifted now.
int32_t QBKScript_CallsWaiting();

typedef void (*QBKSetStationaryMeasurementFn)(const QBKScriptedMeasurement* script, int32_t hold);
// What a stationary measurement gives (null: no measurement); `hold` non-zero makes
// it wait until QBKScript_ReleaseStationary.
void QBKScript_SetStationaryMeasurement(const QBKScriptedMeasurement* script, int32_t hold);

typedef int32_t (*QBKStationaryWaitingFn)();
// How many stationary measurements are waiting now.
int32_t QBKScript_StationaryWaiting();

typedef void (*QBKReleaseStationaryFn)();
void QBKScript_ReleaseStationary();

typedef void (*QBKSetStreamRateFn)(double perSecond);
// Trackers connected from now on stream live positions at `perSecond` on a thread
// of their own (0: none).
void QBKScript_SetStreamRate(double perSecond);

typedef void (*QBKSetStreamedPoseFn)(const QBKScriptedMeasurement* pose);
// The stream holds the tracker-mounted scanner still at `pose` (a live pose with its
// face; null: the circle of positions): each period the pose live, once the
// scanner's capture button (A) pressed, and while a measurement runs the pose as a
// triggered one through the custom trigger profile, with alpha and beta 0 and the
// distance of the pose's z (millimetres), the first after each start marked first.
void QBKScript_SetStreamedPose(const QBKScriptedMeasurement* pose);

typedef qbk::HResult (*QBKRaiseTrackerEventFn)(const char* object, int32_t dispId, const qbk::EventArg* args,
                                               uint32_t count, uint32_t* delivered);
// Raises an event of the connected tracker's object named `object` ("Tracker",
// "Targets", "Measurement", "Preconditions", "Status", "Meteo", "Triggers", and
// "Profile" the custom trigger profile of the profile collection) on a
// library thread and waits for it; E_Pointer when no tracker is connected.
qbk::HResult QBKScript_RaiseTrackerEvent(const char* object, int32_t dispId, const qbk::EventArg* args,
                                         uint32_t count, uint32_t* delivered);

typedef int32_t (*QBKLiveTrackersFn)();
// The tracker objects alive now.
int32_t QBKScript_LiveTrackers();
}

extern "C" {
typedef qbk::HResult (*QBKCreateTriggerFn)(uint32_t kind, qbk::IUnknown** trigger);
// A trigger of `kind` (QBKTriggerKind), as the trigger events carry it.
qbk::HResult QBKScript_CreateTrigger(uint32_t kind, qbk::IUnknown** trigger);

typedef qbk::HResult (*QBKCreateButtonEventFn)(int32_t button, int32_t event, qbk::IUnknown** info);
// The information of a probe button's event: the button (0 to 3) and what happened
// (0 none, 1 up, 2 down, 3 double-click).
qbk::HResult QBKScript_CreateButtonEvent(int32_t button, int32_t event, qbk::IUnknown** info);
}

// The tracker's targets: what a scripted target answers and holds.
extern "C" {
enum QBKTargetKind : uint32_t {
    QBK_TARGET_UNKNOWN = 0,  // answers only the common target interface
    QBK_TARGET_REFLECTOR = 20,
    QBK_TARGET_PROBE_FIRST = 21,   // the first tracker probe kind
    QBK_TARGET_PROBE_SECOND = 23,  // the second tracker probe kind
    QBK_TARGET_SCANNER = 24,       // the tracker-mounted scanner
};

// Texts are zero-terminated (null: empty); they are copied.
struct QBKScriptedTarget {
    uint32_t kind;
    const char16_t* guid;
    const char16_t* name;
    const char16_t* text;
    const char16_t* text2;
    double value;
    double reflectorValues[2];
    const char16_t* probeNumberText;
    int32_t probeKind;
    int32_t hasFace;  // non-zero: the face collection has a selected face
    int32_t faceId;
    const char16_t* faceText;
    double faceValue;
    int32_t hasTip;  // non-zero: the tip collection has a selected tip
    const char16_t* tipIdentifier;
    const char16_t* tipName;
    const char16_t* tipText;
    const char16_t* tipText3;
    const char16_t* tipText4;
    double tipValue;
    double tipDiameter;
    double tipValue2;
    int32_t tipKind;
    int32_t failValue;  // non-zero: reading the target value fails with E_Fail
};

typedef void (*QBKAddTargetFn)(const QBKScriptedTarget* target);
// Appends a target to the target collection (read live by the connected tracker).
void QBKScript_AddTarget(const QBKScriptedTarget* target);

typedef qbk::HResult (*QBKCreateTargetFn)(const QBKScriptedTarget* target, qbk::IUnknown** object);
// A target object as the selection events carry it.
qbk::HResult QBKScript_CreateTarget(const QBKScriptedTarget* target, qbk::IUnknown** object);

typedef qbk::HResult (*QBKCreateFaceFn)(int32_t faceId, const char16_t* text, double value,
                                        qbk::IUnknown** face);
// A face object as the face selection event carries it.
qbk::HResult QBKScript_CreateFace(int32_t faceId, const char16_t* text, double value, qbk::IUnknown** face);

typedef void (*QBKSelectTargetFn)(const char16_t* guid);
// The target collection's selected target becomes the target `guid` (none when empty or unknown).
void QBKScript_SelectTarget(const char16_t* guid);

typedef void (*QBKPreselectTargetFn)(const char16_t* guid);
// The target collection's pre-selected target becomes the target `guid` (none when empty or unknown).
void QBKScript_PreselectTarget(const char16_t* guid);
}

// Stable probing and the measurement series of the tracker-mounted scanner.
extern "C" {
enum QBKProfileKind : uint32_t {
    QBK_PROFILE_STATIONARY = 0,
    QBK_PROFILE_CONTINUOUS_TIME = 1,
    QBK_PROFILE_CONTINUOUS_DISTANCE = 2,
    QBK_PROFILE_OTHER = 3
};
typedef void (*QBKSetMeasurementProfileFn)(uint32_t kind);
// The kind of the selected measurement profile (QBKProfileKind).
void QBKScript_SetMeasurementProfile(uint32_t kind);

typedef void (*QBKSetStatusOnStartFn)(int32_t status);
// The measurement status that starting a measurement leaves (1 unless told);
// stopping one leaves 0.
void QBKScript_SetStatusOnStart(int32_t status);
}

// The measurement profiles that a probe change walks.
extern "C" {
typedef void (*QBKSetProfilesFn)(int32_t count, int32_t customIndex);
// The measurement object's profile collection holds `count` profiles, the one at
// `customIndex` (none when out of range) answering the custom trigger profile interface.
void QBKScript_SetProfiles(int32_t count, int32_t customIndex);

typedef void (*QBKAddNamedProfileFn)(uint32_t kind, const char16_t* name, int32_t accuracy, double parameter,
                                     int32_t selected);
// Appends a named profile of `kind` (a QBK_PROFILE_* value) with its accuracy and
// parameter; the named profiles become the collection (no custom trigger profile);
// `selected` non-zero makes it the selected profile.
void QBKScript_AddNamedProfile(uint32_t kind, const char16_t* name, int32_t accuracy, double parameter,
                               int32_t selected);
}
