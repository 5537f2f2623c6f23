#pragma once
// Dotted IPv4 address texts as the settings hold them ("192.168.0.3").

#include <string_view>

// Exactly four decimal numbers 0 to 255 joined by "."; no blanks, signs or leading
// zeros (which some parsers read as octal).
bool IsDottedIPv4Address(std::string_view text);
