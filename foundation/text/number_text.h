#pragma once
// Numbers read from text the way the C library's conversions that the system uses
// do (_wtof, _wtol, "%llu"): leading white space skipped, an optional sign, then as
// many characters as form a number; the rest of the text is ignored.

#include <cstdint>
#include <optional>
#include <string_view>

// _wtof: 0 when the text holds no number.
double ReadDouble(std::string_view text);
// _wtol: 0 when the text holds no number; values beyond 32 bits saturate.
int32_t ReadLong(std::string_view text);
// "%llu": std::nullopt when the text does not begin with a number; a leading "-"
// negates modulo 2^64; values beyond 64 bits saturate.
std::optional<uint64_t> ReadUInt64(std::string_view text);
