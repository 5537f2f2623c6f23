#pragma once
// The stand-in's measurement profiles, made from the script.

#include "vendorlibs/qbk/event_source.h"

namespace qbk::standin {

// A profile collection made from the script, with a reference for the caller.
IUnknown* NewProfileCollection();
// The event source of the collection's custom trigger profile, with a reference;
// null when it has none.
EventSource* CustomProfileEvents(IUnknown* profiles);

}  // namespace qbk::standin
