/*
 * Looks up the display variables through the given reader and stops at the first non-empty one.
 */
#include "platform/desktop/desktop.h"

namespace platform {

bool HasDesktop(const EnvironmentReader& environment)
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = environment(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

}  // namespace platform
