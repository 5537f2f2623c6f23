/*
 * Writes texts into fixed fields of a record and skips the conversion when a field already got the
 * same text. The memory is keyed by the field's address, so a record must stay in place and its
 * fields must be written only through here.
 */
#include "arm/mover/specs/record_texts.h"

#include "platform/format.h"
#include "platform/text.h"

bool cRecordTexts::Unchanged(std::span<std::byte> field, std::string_view text)
{
    const auto [entry, added] = m_written.try_emplace(field.data(), text);
    // A new entry already equals the text, so `added` is what forces the first write.
    if (!added && entry->second == text) return true;
    entry->second = text;
    return false;
}

void cRecordTexts::Wide(std::string_view text, std::size_t maxUnits, std::span<std::byte> field)
{
    if (Unchanged(field, text)) return;
    platform::WriteUtf16Field(platform::CutToUtf16Units(std::string(text), maxUnits), field);
}

void cRecordTexts::Narrow(std::string_view text, std::size_t maxBytes, std::span<std::byte> field)
{
    if (Unchanged(field, text)) return;
    platform::WriteAnsiField(text.substr(0, maxBytes), field);
}
