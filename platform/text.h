#pragma once
// Text conversions. Inside the program text is UTF-8 std::string; "wide" text in
// wire records and files is UTF-16LE (char16_t); "narrow" text is in the
// configured ANSI code page (default UTF-8, Windows-1252 may be chosen), converted
// through iconv.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// UTF-8 <-> UTF-16. Invalid input sequences become U+FFFD; never throws.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// The process-wide ANSI code page, as an iconv name ("UTF-8", "WINDOWS-1252").
// Set once at start; reading is thread-safe.
void SetAnsiCodePage(std::string_view iconvName);
std::string AnsiCodePage();
// Chooses the ANSI code page by its Windows number: 65001 (UTF-8) or 1252
// (Windows-1252). False, and the code page unchanged, for any other number.
bool SetAnsiCodePageNumber(uint32_t codePage);

// UTF-8 <-> ANSI code page. std::nullopt when a character cannot be converted or
// the code page is unknown; callers apply their own rule (usually the empty text).
std::optional<std::string> Utf8ToAnsi(std::string_view text);
std::optional<std::string> AnsiToUtf8(std::string_view text);

// Fixed-size UTF-16LE fields of wire and file records.
// Writes at most field.size() / 2 code units including a terminating zero (a cut
// never leaves half of a surrogate pair); the rest of the field is zero-filled.
// Returns false when the text had to be cut.
bool WriteUtf16Field(std::string_view utf8, std::span<std::byte> field);
// Reads up to the first zero unit (or the field's end). An odd trailing byte is ignored.
std::string ReadUtf16Field(std::span<const std::byte> field);

// Fixed-size narrow fields (ANSI code page), zero-terminated and zero-filled.
bool WriteAnsiField(std::string_view utf8, std::span<std::byte> field);
std::string ReadAnsiField(std::span<const std::byte> field);

// Case-insensitive comparison of UTF-8 texts (ASCII letters and Latin-1 letters folded).
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
std::string ToUpperAscii(std::string_view text);
std::string ToLowerAscii(std::string_view text);

// A line of a text file without the blanks and tabs at its ends, nor a trailing CR.
std::string_view TrimLeftBlanks(std::string_view text);
std::string_view TrimRightBlanks(std::string_view text);
std::string_view TrimBlanks(std::string_view text);

}  // namespace platform
