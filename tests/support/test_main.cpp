// Entry point of every test program. Each process gets private KELT_ROOT and
// KELT_RUNTIME_DIR folders so tests run in parallel and never touch the machine's
// real state. No test opens a window on the developer's desktop: without DISPLAY
// and WAYLAND_DISPLAY the server's code runs as under the service manager, and the
// user-interface tests draw offscreen.
#include <cstdlib>

#include <gmock/gmock.h>

#include "tests/support/temp_folder.h"

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    // The root is trusted like an installation's, so that its macros may run.
    testsupport::TempFolder root("kelt-root", testsupport::TempBase::Trusted);
    testsupport::TempFolder runtime("kelt-run");
    setenv("KELT_ROOT", root.Path().c_str(), 1);
    setenv("KELT_RUNTIME_DIR", runtime.Path().c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return RUN_ALL_TESTS();
}
