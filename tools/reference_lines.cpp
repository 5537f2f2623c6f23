/*
 * Puts reference lists and reference events into words for the console. ReadReferenceList turns
 * the payload's text into entries, which ReferenceListFields prints; an event carries only an id,
 * so ReferenceEventFields looks its name up in a map the caller supplies. Both printing functions
 * return text with a leading space, ready to be appended to a line. ReferenceKindWords and IdText
 * give kinds and ids the same form in both.
 */
#include "tools/reference_lines.h"

#include <cstring>

#include "api/messages/wire_records.h"
#include "platform/format.h"
#include "platform/text.h"
#include "references/files/reference_text.h"
#include "references/reference_event.h"
#include "vendorlibs/kinematics/model/reference_text.h"

using namespace Halvik::KeltService::APIServer;

namespace {

// The third line of a holder block ("[SOR]", kind, enabled, ...).
constexpr std::size_t kEnabledLine = 2;

// Locators are named by the first 16 hex digits of their GUID; a leapfrog's id is
// the decimal number of its file.
std::string IdText(int32_t kind, uint64_t id)
{
    // The same id 12 reads "12" for a leapfrog and "0x000000000000000C" for any other kind.
    if (kind == REFERENCE_LEAPFROG) return std::to_string(id);
    return platform::Format("0x%016llX", static_cast<unsigned long long>(id));
}

// Enabled means that the third line, trimmed, starts with the number 1. A block with fewer than
// three lines counts as disabled.
bool BlockIsEnabled(const std::string& blockText)
{
    const std::vector<std::string_view> lines = reftext::SplitAtLineFeeds(blockText);
    return lines.size() > kEnabledLine && reftext::LeadingInt(reftext::Trim(lines[kEnabledLine])) == 1;
}

}  // namespace

// A kind without words of its own is shown by its number, so an unfamiliar value still gives a
// readable line.
std::string ReferenceKindWords(int32_t kind)
{
    switch (kind) {
        case REFERENCE_GRID_LOCATOR:
            return "grid locator";
        case REFERENCE_SPACE_LOCATOR:
            return "space locator";
        case REFERENCE_TOOL_LOCATOR:
            return "tool locator";
        case REFERENCE_PART_LOCATOR:
            return "part locator";
        case REFERENCE_LEAPFROG:
            return "leapfrog";
        default:
            return platform::Format("kind %d", kind);
    }
}

// Returns nullopt when the bytes can't be converted or the text can't be split into blocks. An
// empty vector is different: a valid list without references.
std::optional<std::vector<sListedReference>> ReadReferenceList(std::span<const uint8_t> payload,
                                                               std::string& error)
{
    std::string_view ansi(reinterpret_cast<const char*>(payload.data()), payload.size());
    // The text ends at the first NUL, and what follows is ignored: with a NUL at index 6 of 10
    // bytes, 6 remain. Without a NUL the whole payload is taken, so no terminator is required.
    ansi = ansi.substr(0, ansi.find('\0'));
    const std::optional<std::string> text = platform::AnsiToUtf8(ansi);
    if (!text) {
        error = "not a text of the ANSI code page";
        return std::nullopt;
    }
    std::vector<kinematics::ReferenceBlock> blocks;
    if (kinematics::SplitReferenceHolderText(*text, blocks, error) != kinematics::kOk) return std::nullopt;
    std::vector<sListedReference> references;
    for (const kinematics::ReferenceBlock& block : blocks)
        references.push_back(
            {block.id, static_cast<int32_t>(block.kind), block.name, BlockIsEnabled(block.text)});
    return references;
}

std::string ReferenceListFields(std::span<const uint8_t> payload)
{
    std::string error;
    const auto references = ReadReferenceList(payload, error);
    // A bad payload becomes part of the line, so the caller needs no error path.
    if (!references) return " (not a reference list: " + error + ")";
    if (references->empty()) return " no references";
    std::string fields =
        platform::Format(" %zu reference%s:", references->size(), references->size() == 1 ? "" : "s");
    for (std::size_t i = 0; i < references->size(); ++i) {
        const sListedReference& reference = (*references)[i];
        // Entries are parted by semicolons; the first gets none, as it follows the colon of the
        // count.
        fields +=
            platform::Format("%s \"%s\" (%s, id %s, %s)", i == 0 ? "" : ";", reference.name,
                             ReferenceKindWords(reference.nKind), IdText(reference.nKind, reference.qwId),
                             reference.bEnabled ? "enabled" : "disabled");
    }
    return fields;
}

std::string ReferenceEventFields(std::span<const uint8_t> payload, bool wide, const tReferenceNames& names)
{
    // Because the wide and the ANSI form have the same size, the length can't tell them apart and
    // `wide` has to.
    static_assert(sizeof(sReferenceEvent) == sizeof(sReferenceEventA));
    // A payload of any other size adds nothing to the line, and the copy below relies on this
    // check.
    if (payload.size() != sizeof(sReferenceEvent)) return "";
    // Both forms share the id, locked flag and kind; only the item name differs.
    sReferenceEventA event;
    std::memcpy(&event, payload.data(), sizeof event);
    const uint64_t id = event.qwReferenceId;
    const int32_t kind = event.nReferenceKind;
    const auto field = std::as_bytes(payload);
    // The name is read from the payload by the offset and size of its own form, because `event`
    // has the ANSI layout whatever the character set.
    const std::string item = wide ? platform::ReadUtf16Field(field.subspan(offsetof(sReferenceEvent, wszName),
                                                                           sizeof(sReferenceEvent::wszName)))
                                  : platform::ReadAnsiField(field.subspan(offsetof(sReferenceEventA, szName),
                                                                          sizeof(sReferenceEventA::szName)));

    std::string fields =
        platform::Format(" %s: %s", event.bLocked != 0 ? "locked" : "unlocked", ReferenceKindWords(kind));
    // An id is missing from the map when no list was read yet or the last one lacked it; the id is
    // then printed alone.
    const auto name = names.find(id);
    if (name != names.end())
        fields += platform::Format(" \"%s\" (id %s)", name->second, IdText(kind, id));
    else
        fields += platform::Format(" with id %s (not in the reference list)", IdText(kind, id));
    if (!item.empty()) fields += platform::Format(", matched \"%s\"", item);
    return fields;
}
