#pragma once
// The stand-in's objects of stable probing: the selected measurement profile, the
// selected target and the stable-probing switch, each made as the script says.

#include "vendorlibs/qbk/qbk_objects.h"

namespace qbk::standin {

// The selected measurement profile, of the script's kind (one reference for the caller).
IUnknown* NewSelectedProfile();
// A target of `kind` (QBKTargetKind); null for QBK_TARGET_NONE.
IUnknown* NewTarget(uint32_t kind);
// The switch of stable probing (one reference for the caller).
IUnknown* NewStableProbingSwitch();

}  // namespace qbk::standin
