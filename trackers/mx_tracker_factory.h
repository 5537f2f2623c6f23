#pragma once
// Makes the tracker-server tracker mover for mover type 20.

#include "movers/mover_factory.h"

class cVentrelTrackerMoverMXFactory : public IMoverFactory {
public:
    sMoverObjects Create(eMoverType type, const sMoverContext& context) override;
};
