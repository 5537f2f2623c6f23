#pragma once
// Dotted IPv4 address texts as the settings hold them ("192.168.0.3").

#include <optional>
#include <string>
#include <string_view>

// The address in its plain form when the text is exactly four decimal numbers 0
// to 255 of one to three digits joined by "." (no blanks or signs). Leading zeros
// are read as decimal and dropped ("192.168.000.010" gives "192.168.0.10"), so no
// later parser can take them for octal. No value for any other text.
std::optional<std::string> PlainIPv4Address(std::string_view text);
// True for an address already in its plain form: no leading zeros (which some
// parsers read as octal).
bool IsDottedIPv4Address(std::string_view text);
