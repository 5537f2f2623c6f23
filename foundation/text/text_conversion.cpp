#include "foundation/text/text_conversion.h"

#include <optional>

#include "platform/text.h"

namespace {

// Bytes of the UTF-8 sequence at `pos`; 1 for a byte that does not begin a valid one.
std::size_t SequenceLength(std::string_view text, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    const std::size_t length = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
    if (length == 1 || pos + length > text.size()) return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return 1;
    return length;
}

}  // namespace

std::string AnsiToWideCharString(const char* text)
{
    if (text == nullptr) return {};
    return platform::AnsiToUtf8(text).value_or(std::string());
}

std::string WStringToAnsiString(std::string_view text)
{
    if (std::optional<std::string> whole = platform::Utf8ToAnsi(text)) return *whole;
    const std::optional<std::string> defaultChar = platform::Utf8ToAnsi("?");
    if (!defaultChar) return {};  // the code page cannot be used at all

    // Some character has no narrow form: convert one character at a time.
    std::string narrow;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = SequenceLength(text, pos);
        const std::optional<std::string> one = length > 1 || static_cast<unsigned char>(text[pos]) < 0x80
                                                   ? platform::Utf8ToAnsi(text.substr(pos, length))
                                                   : std::nullopt;
        narrow += one.value_or(*defaultChar);
        pos += length;
    }
    return narrow;
}

std::string WideCharToAnsiString(const char16_t* text)
{
    if (text == nullptr) return {};
    return WideCharToAnsiString(std::u16string_view(text));
}

std::string WideCharToAnsiString(std::u16string_view text)
{
    return WStringToAnsiString(platform::Utf16ToUtf8(text.substr(0, text.find(u'\0'))));
}
