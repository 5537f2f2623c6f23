#pragma once
// The stand-in's targets, made from the script.

#include <cstddef>

#include "vendorlibs/qbk/event_source.h"
#include "vendorlibs/qbk/target_script.h"

namespace qbk::standin {

// The targets the script lists now.
size_t ScriptedTargetCount();
// A target made from the script's target `index`, with a reference for the caller;
// null past the script's targets.
IUnknown* NewScriptedTarget(size_t index);
// Whether the script's target `index` is the selected one.
bool IsSelectedTarget(size_t index);
// Whether the script's target at `index` is the pre-selected one.
bool IsPreselectedTarget(size_t index);
// A new target object for `target`, with one reference for the caller.
HResult CreateTargetObject(const ScriptedTarget& target, IUnknown** object);

}  // namespace qbk::standin
