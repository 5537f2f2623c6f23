/*
 * Turns the argument list into one command by a table search: ParseArguments strips the switch
 * mark, and ParseParam, which is virtual, stores the match.
 */
#include "service/command_line_info.h"

#include "platform/text.h"

namespace {

struct sSwitch {
    const char* text;
    eServiceCommand command;
};

constexpr sSwitch kSwitches[] = {
    {"install", SERVICE_COMMAND_INSTALL},     {"remove", SERVICE_COMMAND_UNINSTALL},
    {"uninstall", SERVICE_COMMAND_UNINSTALL}, {"debug", SERVICE_COMMAND_DEBUG},
    {"help", SERVICE_COMMAND_HELP},           {"?", SERVICE_COMMAND_HELP},
    {"service", SERVICE_COMMAND_RUN},         {"stop", SERVICE_COMMAND_STOP},
};

}  // namespace

void CNTServiceCommandLineInfo::ParseParam(std::string_view text, bool isSwitch, bool)
{
    if (!isSwitch) return;
    for (const sSwitch& entry : kSwitches) {
        if (platform::EqualsNoCase(text, entry.text)) {
            m_nShellCommand = entry.command;
            return;
        }
    }
}

void CNTServiceCommandLineInfo::ParseArguments(std::span<const char* const> arguments)
{
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        // A null argument counts as empty text, since a string_view must not be built from null.
        std::string_view text = arguments[i] != nullptr ? arguments[i] : "";
        const bool isSwitch = !text.empty() && (text.front() == '-' || text.front() == '/');
        // Only one mark is removed: "/?" becomes "?" and asks for help, while "--debug" becomes
        // "-debug" and matches nothing.
        if (isSwitch) text.remove_prefix(1);
        ParseParam(text, isSwitch, i + 1 == arguments.size());
    }
}
