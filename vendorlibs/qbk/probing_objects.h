#pragma once
// The stand-in's objects of stable probing: the selected measurement profile and
// the stable-probing switch, each made as the script says.

#include "vendorlibs/qbk/qbk_objects.h"

namespace qbk::standin {

// The selected measurement profile, of the script's kind (one reference for the caller).
IUnknown* NewSelectedProfile();
// The switch of stable probing (one reference for the caller).
IUnknown* NewStableProbingSwitch();

}  // namespace qbk::standin
