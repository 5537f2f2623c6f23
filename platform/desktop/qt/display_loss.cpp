#include "platform/desktop/qt/display_loss.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {

thread_local DisplayLossHandler t_handler = nullptr;
thread_local void* t_context = nullptr;

}  // namespace

void ParkThisThreadOnExit(DisplayLossHandler handler, void* context)
{
    t_handler = handler;
    t_context = context;
}

}  // namespace platform

// Replaces the C library's exit() for the whole program (the programs export it,
// so that Qt's plugins reach it too); see display_loss.h.
extern "C" void exit(int status) noexcept
{
    if (platform::t_handler != nullptr) {
        const platform::DisplayLossHandler handler = platform::t_handler;
        platform::t_handler = nullptr;
        handler(platform::t_context);
        // Nothing on this thread's stack is unwound or used again.
        for (;;) pause();
    }
    using ExitFunction = void (*)(int);
    const auto libraryExit = reinterpret_cast<ExitFunction>(dlsym(RTLD_NEXT, "exit"));
    if (libraryExit != nullptr) libraryExit(status);
    _exit(status);
}
