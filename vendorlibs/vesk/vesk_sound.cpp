#include "vendorlibs/vesk/vesk.h"
#include "vendorlibs/vesk/vesk_state.h"

// Alone in its file, so that a build without it is a library lacking one entry point.
extern "C" void veskSound(int32_t frequency, int32_t durationMs)
{
    vesk::AskArm(0, [&](IVeskArm& arm) {
        arm.Sound(frequency, durationMs);
        return 0;
    });
}
