/*
 * Measures how long a position has stayed put: each update compares it with the previous one and
 * restarts the idle period on a move, and the text prints that state.
 */
#include "movers/pointer/idle_tracking.h"

#include "movers/mover_math.h"
#include "platform/format.h"

void sIdleTracking::Update(platform::Clock& clock, const double position[3], bool solved)
{
    const uint32_t now = clock.TickCount();
    // With both reads solved and IdleSince 1000, a step of 1.5 at tick 4000 gives IdleTime 0, a
    // step of 0.4 gives 3000.
    if (XYZOK && solved && (mover_math::Distance(LastPosition, position) > 1.0 || !IdleSinceOK)) {
        IdleSinceOK = true;
        IdleSince = now;
    }
    // Unsigned difference: a wrapped tick counter still gives the elapsed time.
    IdleTime = IdleSinceOK ? now - IdleSince : 0;
    XYZOK = solved;
    for (int i = 0; i < 3; ++i) LastPosition[i] = position[i];
}

std::string sIdleTracking::Text() const
{
    return platform::Format("XYZOK=%lu, IdleSinceOK=%lu, IdleSince=%lu, IdleTime=%lu",
                            static_cast<unsigned long>(XYZOK), static_cast<unsigned long>(IdleSinceOK),
                            static_cast<unsigned long>(IdleSince), static_cast<unsigned long>(IdleTime));
}
