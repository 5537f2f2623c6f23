#pragma once
// A user-interface thread that must not end the process. Qt's X11 platform calls
// exit() on the user-interface thread when the display goes away (the X server
// ended, the session closed); the server's other threads serve the arm and its
// clients and must go on. The programs' exit() (display_loss.cpp) therefore
// checks the calling thread: on a thread that registered here it runs the
// thread's handler and then parks that thread for the rest of the process, which
// goes on without a desktop; on any other thread it is the C library's exit().

namespace platform {

using DisplayLossHandler = void (*)(void* context);

// Registers the calling thread; its handler runs on it (from inside exit()) and
// must not wait for other threads.
void ParkThisThreadOnExit(DisplayLossHandler handler, void* context);

}  // namespace platform
