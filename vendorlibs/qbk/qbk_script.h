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
