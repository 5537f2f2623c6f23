/*
 * Translates the arm's three fixed ports into the ports really used. An override text from the
 * environment fills a table that starts with the fixed ports, and Map looks a port up in it. A
 * text is taken whole or not at all: one bad item drops the items before it too.
 */
#include "arm/transport/arm_tcp_ports.h"

#include <charconv>
#include <cstdlib>
#include <string>

#include "foundation/log/log.h"

uint16_t sOrxTcpPorts::Map(uint16_t fixedPort) const
{
    switch (fixedPort) {
        case kArmPortTelnet:
            return wPort23;
        case kArmPort4000:
            return wPort4000;
        case kArmPort8023:
            return wPort8023;
        default:
            return fixedPort;
    }
}

namespace {

// Accepts decimal digits only, up to the last character: "4000x", " 23" and "70000" all fail.
std::optional<uint16_t> ParsePort(std::string_view text)
{
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

}  // namespace

std::optional<sOrxTcpPorts> ParseArmPortOverride(std::string_view text)
{
    sOrxTcpPorts ports;
    while (!text.empty()) {
        std::size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        // Without the npos test, npos + 1 would wrap to 0 and the last item would be parsed again
        // without end.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        std::size_t equals = item.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        auto fixed = ParsePort(item.substr(0, equals));
        auto used = ParsePort(item.substr(equals + 1));
        if (!fixed || !used) return std::nullopt;
        switch (*fixed) {
            case kArmPortTelnet:
                // A fixed port named twice keeps its last value.
                ports.wPort23 = *used;
                break;
            case kArmPort4000:
                ports.wPort4000 = *used;
                break;
            case kArmPort8023:
                ports.wPort8023 = *used;
                break;
            default:
                return std::nullopt;
        }
    }
    return ports;
}

sOrxTcpPorts ArmTcpPortsFromEnvironment()
{
    const char* text = std::getenv(kArmPortsEnvironment);
    // An empty variable counts as absent, so it is not logged.
    if (text == nullptr || *text == '\0') return {};
    auto ports = ParseArmPortOverride(text);
    if (!ports) {
        LogError("Invalid arm port override %s='%s', the fixed ports are used", kArmPortsEnvironment,
                 std::string(text));
        return {};
    }
    return *ports;
}
