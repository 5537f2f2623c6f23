// kelt-console: a console client of the Kelt data server.
#include <iostream>
#include <span>

#include "tools/console_options.h"
#include "tools/console_run.h"

// Exit codes: 2 for bad options, with the reason and usage on the error stream; 0 after help, with
// usage on standard output; otherwise whatever RunConsole returns.
int main(int argc, char** argv)
{
    std::string error;
    const auto options =
        ParseConsoleOptions(std::span<const char* const>(argv, static_cast<std::size_t>(argc)), error);
    if (!options) {
        std::cerr << "kelt-console: " << error << "\n" << ConsoleUsage();
        return 2;
    }
    if (options->bHelp) {
        std::cout << ConsoleUsage();
        return 0;
    }
    return RunConsole(*options, std::cout, std::cerr);
}
