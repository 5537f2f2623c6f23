#include "vendorlibs/vesk/vesk.h"
#include "vendorlibs/vesk/vesk_state.h"

// Alone in its file, so that a build without it is a library lacking one entry point.
extern "C" void veskSound(int32_t frequency, int32_t durationMs)
{
    vesk::sLibraryState& state = vesk::State();
    std::lock_guard lock(state.lock);
    if (state.pArm != nullptr && state.bConnected) state.pArm->Sound(frequency, durationMs);
}
