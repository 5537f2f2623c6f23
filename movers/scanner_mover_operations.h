#pragma once
// The further operations of a mover whose only one is its scanner (the trackers):
// the settings requests reach the scanner it carries, held as HoldSettingsScanner
// holds it. The mover outlives this object (both are made and deleted together by
// the main thread).

#include "movers/mover_operations.h"
#include "movers/pcmm.h"

class cScannerMoverOperations : public IMoverOperations {
public:
    explicit cScannerMoverOperations(CPCMM& mover) : m_mover(mover) {}
    cHeldSettingsScanner GetSettingsScanner() override { return m_mover.HoldSettingsScanner(); }

private:
    CPCMM& m_mover;
};
