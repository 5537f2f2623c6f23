#pragma once
// Dotted version texts and their packed numbers.
//  - 32-bit packed version: major << 24 | minor << 16 | build << 8 | revision, each
//    part reduced to its low 8 bits.
//  - 64-bit version pair: dwHigh = major << 16 | minor, dwLow = build << 16 |
//    revision, each part 16 bits.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct sVersion64 {
    uint32_t dwHigh = 0;
    uint32_t dwLow = 0;
};

// The four 16-bit parts of a 64-bit file version in decimal, most significant
// first, joined by "." (0x00040001, 0x00000005 -> "4.1.0.5").
const std::string& FileVersionToString(std::string& out, uint32_t leastSignificant, uint32_t mostSignificant);

// Each "." or ","-separated piece in turn, read as a number, at bits 24, 16, 8 and
// 0; missing pieces are 0 and pieces after the fourth are ignored ("4.1" ->
// 0x04010000, "" -> 0).
uint32_t VersionTextToPacked(std::string_view text);

// Reads a version value of four numbers a, b, c, d separated by "." or ",": a up to
// the first separator, b and c between the next ones, d the rest after the third.
// Returns how many parts were read (4 when the value is complete); a value with
// fewer than three separators, or nothing after the third, reads fewer.
int ParseVersionParts(std::string_view text, std::array<int32_t, 4>& parts);

// "major.minor", then ".build" when build or revision is not 0, then ".revision"
// when revision is not 0 (4.1.0.0 -> "4.1", 4.1.2.0 -> "4.1.2", 4.1.0.5 -> "4.1.0.5").
std::string VersionPairToText(const sVersion64& version);
