// The command line: switches after "-" or "/", any case, the last match wins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/command_line_info.h"

namespace {

// Parses the switches with a fresh info object, so a command left unset shows its default.
// ParseArguments skips the first element as the program's path: every element starts as that path
// and the switches then overwrite all but the first, which also covers an empty list.
int32_t CommandOf(const std::vector<const char*>& switches)
{
    std::vector<const char*> arguments(switches.size() + 1, "/usr/bin/kelt-service");
    std::copy(switches.begin(), switches.end(), arguments.begin() + 1);
    CNTServiceCommandLineInfo info;
    info.ParseArguments(arguments);
    return info.m_nShellCommand;
}

TEST(CommandLine, SwitchesSelectTheirCommand)
{
    struct Case {
        std::vector<const char*> arguments;
        int32_t command;
    };
    const Case cases[] = {
        {{}, SERVICE_COMMAND_IN_PROCESS},
        {{"install", "debug"}, SERVICE_COMMAND_IN_PROCESS},  // no mark: not switches
        {{"-install"}, SERVICE_COMMAND_INSTALL},
        {{"-INSTALL"}, SERVICE_COMMAND_INSTALL},
        {{"/install"}, SERVICE_COMMAND_INSTALL},
        {{"-Uninstall"}, SERVICE_COMMAND_UNINSTALL},
        {{"-remove"}, SERVICE_COMMAND_UNINSTALL},
        {{"-debug"}, SERVICE_COMMAND_DEBUG},
        {{"-help"}, SERVICE_COMMAND_HELP},
        {{"-?"}, SERVICE_COMMAND_HELP},
        {{"/?"}, SERVICE_COMMAND_HELP},
        {{"-Service"}, SERVICE_COMMAND_RUN},
        {{"-stop"}, SERVICE_COMMAND_STOP},
        {{"-debug", "-install"}, SERVICE_COMMAND_INSTALL},  // the last matching switch wins
        {{"-install", "-foo"}, SERVICE_COMMAND_INSTALL},    // an unknown switch changes nothing
        {{"-foo"}, SERVICE_COMMAND_IN_PROCESS},
        {{"-"}, SERVICE_COMMAND_IN_PROCESS},
        {{"--install"}, SERVICE_COMMAND_IN_PROCESS},  // only one mark is removed
        {{"-installx"}, SERVICE_COMMAND_IN_PROCESS},
        {{"-stop", "x"}, SERVICE_COMMAND_STOP},
    };
    for (const Case& c : cases) {
        // Only for the failure message: the joined arguments tell which row failed.
        std::string text;
        for (const char* argument : c.arguments) text += std::string(argument) + " ";
        EXPECT_EQ(CommandOf(c.arguments), c.command) << text;
    }
}

TEST(CommandLine, EveryArgumentReachesParseParamWithItsMarkRemoved)
{
    // Overriding ParseParam without calling the base class records what ParseArguments passes on
    // and selects no command.
    struct Recorder : CNTServiceCommandLineInfo {
        void ParseParam(std::string_view text, bool isSwitch, bool isLast) override
        {
            // Packs all three parameters into one text and copies the view, so the record doesn't
            // depend on how long the view stays valid.
            calls.push_back(std::string(text) + (isSwitch ? " switch" : "") + (isLast ? " last" : ""));
        }
        std::vector<std::string> calls;
    };
    Recorder recorder;
    const char* arguments[] = {"kelt-service", "-debug", "file", "/stop"};
    recorder.ParseArguments(arguments);
    // Four arguments give three calls: the program name is skipped, file has no mark and so no
    // switch flag, and only the final /stop is last.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"debug switch", "file", "stop switch last"}));
}

}  // namespace
