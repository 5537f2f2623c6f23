#pragma once
// Writes the text fields of the mover's live record, each only when its text
// differs from the one last written there: most of them stay the same from one
// data cycle to the next, and converting them every cycle would cost more than
// the rest of the cycle. Forget() after the record was cleared.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

class cRecordTexts {
public:
    void Forget() { m_written.clear(); }
    // A UTF-16 field: at most `maxUnits` units of the text, zero-terminated.
    void Wide(std::string_view text, std::size_t maxUnits, std::span<std::byte> field);
    // A narrow field (ANSI code page): at most `maxBytes` bytes of the text.
    void Narrow(std::string_view text, std::size_t maxBytes, std::span<std::byte> field);

private:
    bool Unchanged(std::span<std::byte> field, std::string_view text);

    std::unordered_map<const std::byte*, std::string> m_written;
};
