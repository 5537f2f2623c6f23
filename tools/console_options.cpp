/*
 * Turns the command line into an sConsoleOptions, or into an error text and no options.
 * ParseConsoleOptions walks the arguments once, lets the small parsers judge each value, and
 * checks rules between options after the loop. The parsers accept a text only as a whole: leftover
 * characters, missing parts and values out of range all give nullopt. Nothing is opened or sent
 * here.
 */
#include "tools/console_options.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace {

// Reads decimal, or hexadecimal after 0x: "0x10" gives 16. A value that does not fit T fails, so
// "-1" is good for int32_t but not for uint32_t, and a leading "+" or space is refused.
template <class T>
std::optional<T> ParseNumber(std::string_view text)
{
    T value{};
    int base = 10;
    // More than two characters are required, so a bare "0x" stays decimal and fails on the "x"
    // left over.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The end must be reached, or "12abc" would pass as 12.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<uint32_t> ParseApiVersion(std::string_view text)
{
    uint32_t version = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = text.find('.');
        // The last part takes all the remaining text, so in "1.2.3.4.5" it is "4.5", which
        // ParseNumber refuses.
        const std::string_view number = part < 3 ? text.substr(0, dot) : text;
        // A missing dot has to stop here, before dot + 1 is used to cut the text below.
        if (part < 3 && dot == std::string_view::npos) return std::nullopt;
        const std::optional<uint32_t> value = ParseNumber<uint32_t>(number);
        if (!value || *value > 255) return std::nullopt;
        version = (version << 8) | *value;
        if (part < 3) text.remove_prefix(dot + 1);
    }
    return version;
}

// Reads exactly four numbers separated by commas, the centre and then the radius. Spaces are not
// skipped, so "1, 2, 3, 4" fails. A fifth number fails as leftover text of the fourth.
std::optional<std::array<double, 4>> ParseSphere(std::string_view text)
{
    std::array<double, 4> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::size_t comma = text.find(',');
        const std::string_view number = i + 1 < values.size() ? text.substr(0, comma) : text;
        if (i + 1 < values.size() && comma == std::string_view::npos) return std::nullopt;
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), values[i]);
        // from_chars also reads "inf" and "nan", which the last condition turns away.
        if (ec != std::errc() || end != number.data() + number.size() || number.empty() ||
            !std::isfinite(values[i]))
            return std::nullopt;
        if (i + 1 < values.size()) text.remove_prefix(comma + 1);
    }
    // The centre may be negative, but a radius must be above zero.
    if (values[3] <= 0) return std::nullopt;
    return values;
}

// Reads two digits per byte: "01 A0" gives 1 and 160. An empty text gives an empty list and is no
// failure, so callers that need a length check it themselves.
std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text)
{
    std::vector<uint8_t> bytes;
    int high = -1;
    for (char c : text) {
        // `high` is -1 between bytes, so spaces may separate bytes but not the two digits of one:
        // "0 1" is refused.
        if (c == ' ' && high < 0) continue;
        const int digit = HexDigit(c);
        if (digit < 0) return std::nullopt;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    // A digit left without its partner means an odd number of digits.
    if (high >= 0) return std::nullopt;
    return bytes;
}

// On failure `error` holds the reason; on success it is left alone. A repeated option replaces its
// earlier value, except --param, which adds to the list.
std::optional<sConsoleOptions> ParseConsoleOptions(std::span<const char* const> arguments, std::string& error)
{
    sConsoleOptions options;
    // Argument 0 is the program's name.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view name = arguments[i];
        // Moves the loop's own index, so the value is not read again as an option. It takes
        // whatever comes next, even with a leading dash, which lets "--param -5" work.
        const auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= arguments.size()) {
                error = std::string(name) + " needs a value";
                return std::nullopt;
            }
            return std::string_view(arguments[++i]);
        };
        // Returns nullopt so that a branch can set the error and leave in one statement.
        const auto bad = [&](std::string_view text) {
            error = "bad value for " + std::string(name) + ": '" + std::string(text) + "'";
            return std::nullopt;
        };
        if (name == "--help" || name == "-h") {
            // Parsing goes on after this, so a bad option later on the line still gives an error
            // in place of the help.
            options.bHelp = true;
        } else if (name == "--no-payload") {
            options.bRegistrationPayload = false;
        } else if (name == "--narrow") {
            options.bWide = false;
        } else if (name == "--wide") {
            options.bWide = true;
        } else if (name == "--api") {
            const auto text = value();
            if (!text) return std::nullopt;
            const auto version = ParseApiVersion(*text);
            if (!version) return bad(*text);
            options.dwApiVersion = *version;
        } else if (name == "--flags") {
            const auto text = value();
            if (!text) return std::nullopt;
            const auto flags = ParseNumber<uint32_t>(*text);
            if (!flags) return bad(*text);
            options.dwClientFlags = *flags;
        } else if (name == "--type") {
            const auto text = value();
            if (!text) return std::nullopt;
            const auto type = ParseNumber<int32_t>(*text);
            if (!type || *type < 1 || *type > 6) return bad(*text);
            options.clientType = *type;
        } else if (name == "--token") {
            const auto text = value();
            if (!text) return std::nullopt;
            const auto bytes = ParseHexBytes(*text);
            // The length is checked before the copy, because the array has room for exactly eight
            // bytes.
            if (!bytes || bytes->size() != 8) return bad(*text);
            std::array<uint8_t, 8> token{};
            std::copy(bytes->begin(), bytes->end(), token.begin());
            options.token = token;
        } else if (name == "--request") {
            const auto text = value();
            if (!text) return std::nullopt;
            const auto id = ParseNumber<int32_t>(*text);
            if (!id) return bad(*text);
            options.requestId = *id;
        } else if (name == "--param") {
            const auto text = value();
            if (!text) return std::nullopt;
            const auto number = ParseNumber<int32_t>(*text);
            if (!number) return bad(*text);
            // Seven is also the limit in cConsoleClient::Send; stopping here gives the user a
            // readable reason.
            if (options.params.size() == 7) {
                error = "at most seven --param values";
                return std::nullopt;
            }
            options.params.push_back(*number);
        } else if (name == "--payload") {
            const auto text = value();
            if (!text) return std::nullopt;
            const auto bytes = ParseHexBytes(*text);
            if (!bytes) return bad(*text);
            options.payload = *bytes;
        } else if (name == "--seconds" || name == "--wait") {
            const auto text = value();
            if (!text) return std::nullopt;
            const auto seconds = ParseNumber<uint32_t>(*text);
            // The limit of 86400 seconds also keeps the milliseconds in range: 86,400,000 fits
            // easily in 32 bits.
            if (!seconds || *seconds > 86400) return bad(*text);
            (name == "--seconds" ? options.dwRunMs : options.dwFindServerMs) = *seconds * 1000;
        } else if (name == "--chunks") {
            const auto text = value();
            if (!text) return std::nullopt;
            const auto count = ParseNumber<uint32_t>(*text);
            // Zero is refused, since it would ask to stop after no messages at all.
            if (!count || *count == 0) return bad(*text);
            options.maxChunks = *count;
        } else if (name == "--json" || name == "--ply") {
            const auto text = value();
            if (!text) return std::nullopt;
            if (text->empty()) return bad(*text);
            (name == "--json" ? options.jsonPath : options.plyPath) = *text;
        } else if (name == "--sphere") {
            const auto text = value();
            if (!text) return std::nullopt;
            const auto sphere = ParseSphere(*text);
            if (!sphere) return bad(*text);
            options.sphere = *sphere;
        } else {
            error = "unknown option '" + std::string(name) + "'";
            return std::nullopt;
        }
    }
    // These checks wait until all arguments are read, so the order of options does not matter.
    if (options.clientType && options.token) {
        error = "--type and --token exclude each other";
        return std::nullopt;
    }
    // An empty --payload counts as none here and passes without --request.
    if ((!options.params.empty() || !options.payload.empty()) && !options.requestId) {
        error = "--param and --payload need --request";
        return std::nullopt;
    }
    return options;
}

// The defaults and limits in this text are written by hand, so a change to the options or their
// checks has to be repeated here.
std::string ConsoleUsage()
{
    return "Usage: kelt-console [options]\n"
           "Registers with the Kelt data server as a client and prints every message it receives.\n"
           "  --no-payload      register without the 272-byte registration payload\n"
           "  --narrow|--wide   texts of the server's messages (default wide)\n"
           "  --api a.b.c.d     API version of the registration (default 4.1.0.0)\n"
           "  --flags N         client flags (bit 0: private companion messages)\n"
           "  --type N          prove client type N (1-6) with a token made from the key file\n"
           "  --token HEX       the 8-byte client token as 16 hex digits\n"
           "  --request ID      send this request after registering\n"
           "  --param N         a request parameter (up to seven, in order)\n"
           "  --payload HEX     the request's payload bytes\n"
           "  --seconds N       run for N seconds (default 5)\n"
           "  --chunks N        stop after N messages\n"
           "  --wait N          wait up to N seconds for the server (default 10)\n"
           "  --json FILE       also write every message received, in full, as JSON lines\n"
           "  --ply FILE        write the points of the scanner stripes received as a PLY point cloud\n"
           "  --sphere X,Y,Z,R  fit a sphere to those points and compare it with this one\n";
}
