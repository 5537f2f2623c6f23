#pragma once
// CNTServiceCommandLineInfo: the command that the process's arguments ask for.
// A switch is an argument that starts with "-" or "/"; its text after that mark
// is compared, without regard to case, with the switch texts in the order
// "install", "remove", "uninstall", "debug", "help", "?", "service", "stop".
// Every matching switch overwrites the command, so the last one wins; other
// arguments and unknown switches change nothing.

#include <cstdint>
#include <span>
#include <string_view>

enum eServiceCommand : int32_t {
    SERVICE_COMMAND_RUN = 0,         // "service": hand the process to the service manager
    SERVICE_COMMAND_INSTALL = 1,     // "install"
    SERVICE_COMMAND_UNINSTALL = 2,   // "remove" or "uninstall"
    SERVICE_COMMAND_DEBUG = 3,       // "debug": the service main routine in this process, debug flag on
    SERVICE_COMMAND_HELP = 4,        // "help" or "?"
    SERVICE_COMMAND_IN_PROCESS = 5,  // no switch: the service main routine in this process
    SERVICE_COMMAND_STOP = 6,        // "stop": ask a running instance to stop and wait for it
};

class CNTServiceCommandLineInfo {
public:
    virtual ~CNTServiceCommandLineInfo() = default;

    // One argument, its switch mark already removed when `isSwitch`.
    virtual void ParseParam(std::string_view text, bool isSwitch, bool isLast);

    // Every argument after the program path (the first one), in order.
    void ParseArguments(std::span<const char* const> arguments);

    int32_t m_nShellCommand = SERVICE_COMMAND_IN_PROCESS;
};
