#pragma once
// What kelt-console does with its options: finds the server, registers, sends the
// request, prints one line per message received until the time or the message
// count is reached, then unregisters. Returns the process's exit status: 0, or 1
// when the server cannot be found or refuses the registration.

#include <ostream>

#include "tools/console_options.h"

int RunConsole(const sConsoleOptions& options, std::ostream& out, std::ostream& err);
