#pragma once
// The stand-in's objects of stable probing and of the measurement profiles: the
// selected measurement profile, the selected target and the stable-probing switch,
// each made as the script says when asked.

#include "vendorlibs/qbk/qbk_objects.h"

namespace qbk::standin {

// The measurement profile collection (one reference for the caller).
IUnknown* NewMeasurementProfiles();
// A target of `kind` (QBKTargetKind); null for QBK_TARGET_NONE.
IUnknown* NewTarget(uint32_t kind);
// The switch of stable probing (one reference for the caller).
IUnknown* NewStableProbingSwitch();

}  // namespace qbk::standin
