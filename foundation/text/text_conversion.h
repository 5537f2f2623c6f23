#pragma once
// Conversions between the program's text (UTF-8), wide text (UTF-16, as in client
// messages) and narrow text in the ANSI code page (platform/text.h). Characters
// that the code page lacks become its default character "?", as Windows converts
// by default; a conversion that cannot run at all (an unknown code page) gives
// the empty text.

#include <string>
#include <string_view>

// Narrow (ANSI) text -> the program's text; none, or a failed conversion, gives "".
std::string AnsiToWideCharString(const char* text);
// The program's text -> narrow (ANSI) text.
std::string WStringToAnsiString(std::string_view text);
// Zero-terminated UTF-16 text -> narrow (ANSI) text; none gives "".
std::string WideCharToAnsiString(const char16_t* text);
// The same for UTF-16 text of known length (read up to its first zero unit).
std::string WideCharToAnsiString(std::u16string_view text);
