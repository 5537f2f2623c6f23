#pragma once
// The tracker object library's entry points, plain C symbols looked up after the
// library is loaded by its absolute path.

#include <string>

#include "vendorlibs/qbk/qbk_objects.h"

extern "C" {

typedef qbk::HResult (*QBKCreateConnectionFn)(qbk::IUnknown** connection);
// A new connection object in its running state, with one reference for the caller
// (what creating and running the connection class gives).
qbk::HResult QBKCreateConnection(qbk::IUnknown** connection);

typedef qbk::HResult (*QBKGetErrorInfoFn)(std::u16string* description);
// The error information that the calling thread's last failed call left: S_Ok with
// its description (and the information cleared), S_False when there is none.
qbk::HResult QBKGetErrorInfo(std::u16string* description);

typedef const char* (*QBKFileVersionFn)();
// The library's file version, as "major.minor.build.revision".
const char* QBKFileVersion();
}

namespace qbk {
inline constexpr HResult S_False = 1;
}
