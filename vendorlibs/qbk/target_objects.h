#pragma once
// The stand-in's targets and measurement profiles, made from the script.

#include <cstddef>

#include "vendorlibs/qbk/event_source.h"

namespace qbk::standin {

// The targets the script lists now.
size_t ScriptedTargetCount();
// A target made from the script's target `index`, with a reference for the caller;
// null past the script's targets.
IUnknown* NewScriptedTarget(size_t index);
// Whether the script's target `index` is the selected one.
bool IsSelectedTarget(size_t index);
// A profile collection made from the script, with a reference for the caller.
IUnknown* NewProfileCollection();
// The event source of the collection's custom trigger profile, with a reference;
// null when it has none.
EventSource* CustomProfileEvents(IUnknown* profiles);

}  // namespace qbk::standin
