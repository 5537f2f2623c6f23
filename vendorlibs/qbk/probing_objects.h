#pragma once
// The stand-in's objects of stable probing: the selected measurement profile and
// the stable-probing switch, each made as the script says; and the tracker's
// tools the widget uses.

#include "vendorlibs/qbk/qbk_objects.h"

namespace qbk::standin {

// The selected measurement profile, of the script's kind (one reference for the caller).
IUnknown* NewSelectedProfile();
// The switch of stable probing (one reference for the caller).
IUnknown* NewStableProbingSwitch();
// The tracker's overview camera, reflector search and Relatch holder (one
// reference for the caller each); the Relatch setting is a switch of the script.
IUnknown* NewOverviewCamera();
IUnknown* NewReflectorSearch();
IUnknown* NewRelatchHolder();

}  // namespace qbk::standin
