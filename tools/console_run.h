#pragma once
// What kelt-console does with its options: finds the server, registers, sends the
// request, prints one line per message received (cMessageLines) until the time or
// the message count is reached, then unregisters; with --json it also writes every
// message as a JSON line. Returns the process's exit status: 0, or 1 when the JSON
// file cannot be made, the server cannot be found or refuses the registration.

#include <ostream>

#include "tools/console_options.h"

int RunConsole(const sConsoleOptions& options, std::ostream& out, std::ostream& err);
