/*
 * Splits a reference holder text into its [SOR] to [EOR] blocks and swaps the export inside one
 * block. A block is the [SOR] line, a kind, three flag lines, the export lines and [EOR]. Both
 * public functions take the ID and name from the export through ReadIdentity, so a block's fields
 * and its text agree. Rebuilt texts end every line with CR LF, whatever the input used.
 */
#include "vendorlibs/kinematics/model/reference_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/format.h"

namespace kinematics {

namespace {

constexpr uint32_t kLeapfrogKind = 257;

// A final line break adds no empty last line, but empty lines in between are kept, because callers
// find fields by line position.
std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

std::string_view Trim(std::string_view text)
{
    const std::size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

// The whole trimmed text must be a number: " 257 " passes, while "257x", an empty text or a value
// beyond 64 bits fails.
bool ParseUnsigned(std::string_view text, uint64_t& value, int base = 10)
{
    text = Trim(text);
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && ptr == text.data() + text.size() && !text.empty();
}

// The ID is the first 16 hex digits with the dashes left out: 01234567-89AB-CDEF-0011-223344556677
// gives 0x0123456789ABCDEF. Reading stops at the first character that is not a hex digit, and with
// no digit before it the ID is 0.
uint64_t IdFromGuid(std::string_view guid)
{
    std::string digits;
    for (const char c : guid)
        if (c != '-') digits += c;
    digits.resize(std::min<std::size_t>(digits.size(), 16));
    std::size_t hexDigits = 0;
    while (hexDigits < digits.size() && std::isxdigit(static_cast<unsigned char>(digits[hexDigits])))
        ++hexDigits;
    uint64_t id = 0;
    if (hexDigits > 0) std::from_chars(digits.data(), digits.data() + hexDigits, id, 16);
    return id;
}

// The line after a header line of a locator export, or none.
const std::string* ValueAfter(const std::vector<std::string>& exportLines, std::string_view header)
{
    // Stops one line early, so a header on the last line counts as not found. The first match
    // wins.
    for (std::size_t index = 0; index + 1 < exportLines.size(); ++index)
        if (Trim(exportLines[index]) == header) return &exportLines[index + 1];
    return nullptr;
}

// Reads the ID and name of a reference of `kind` from its export lines.
ResultCode ReadIdentity(uint32_t kind, const std::vector<std::string>& exportLines, ReferenceBlock& block,
                        std::string& error)
{
    // Leapfrog exports have no headers: the name is on the second line and the decimal ID on the
    // fourth. The size test covers both accesses.
    if (kind == kLeapfrogKind) {
        if (exportLines.size() < 4 || !ParseUnsigned(exportLines[3], block.id)) {
            error = "a leapfrog block has no ID on the fourth line of its export";
            return kInvalidFormat;
        }
        block.name = std::string(Trim(exportLines[1]));
        return kOk;
    }
    const std::string* guid = ValueAfter(exportLines, "[GUID]");
    if (!guid) {
        error = "a locator block has no [GUID]";
        return kInvalidFormat;
    }
    block.id = IdFromGuid(Trim(*guid));
    // A missing name is accepted and left empty, unlike a missing [GUID].
    const std::string* name = ValueAfter(exportLines, "[NAME]");
    block.name = name ? std::string(Trim(*name)) : std::string();
    return kOk;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace

// Lines outside blocks are skipped. At the first bad block the function stops with an error, and
// the blocks before it stay in the list.
ResultCode SplitReferenceHolderText(std::string_view text, std::vector<ReferenceBlock>& blocks,
                                    std::string& error)
{
    blocks.clear();
    const std::vector<std::string> lines = SplitLines(text);
    std::size_t index = 0;
    while (index < lines.size()) {
        if (Trim(lines[index]) != "[SOR]") {
            ++index;
            continue;
        }
        // Only [EOR] ends a block; a second [SOR] before it is taken as an ordinary line of the
        // block.
        std::size_t end = index + 1;
        while (end < lines.size() && Trim(lines[end]) != "[EOR]") ++end;
        if (end == lines.size()) {
            error = platform::Format("the reference block at line %zu has no [EOR]", index + 1);
            return kInvalidFormat;
        }
        // The distance counts [SOR], the kind and three flags. With [SOR] at index 0 and [EOR] at
        // 5 it is 5, which passes with an empty export; ReadIdentity then rejects that for lack of
        // an ID.
        if (end - index < 5) {
            error = platform::Format("the reference block at line %zu misses its kind or flags", index + 1);
            return kInvalidFormat;
        }
        ReferenceBlock block;
        uint64_t kind = 0;
        if (!ParseUnsigned(lines[index + 1], kind) ||
            (kind != 1 && kind != 2 && kind != 4 && kind != 8 && kind != kLeapfrogKind)) {
            error = platform::Format("the reference block at line %zu has the unknown kind '%s'", index + 1,
                                     lines[index + 1]);
            return kInvalidFormat;
        }
        block.kind = static_cast<uint32_t>(kind);
        const std::vector<std::string> exportLines(lines.begin() + static_cast<std::ptrdiff_t>(index + 5),
                                                   lines.begin() + static_cast<std::ptrdiff_t>(end));
        if (const ResultCode result = ReadIdentity(block.kind, exportLines, block, error); result != kOk)
            return result;
        // The text includes both marker lines, which ReplaceReferenceExport relies on when it
        // takes the first five lines again.
        block.text =
            JoinLines(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(index),
                                               lines.begin() + static_cast<std::ptrdiff_t>(end + 1)));
        blocks.push_back(std::move(block));
        index = end + 1;
    }
    return kOk;
}

// The new export must suit the old block's kind, which is kept with the flags, while ID and name
// come from the new export. The block must hold at least five lines, as those from
// SplitReferenceHolderText do.
ResultCode ReplaceReferenceExport(const ReferenceBlock& block, std::string_view exportText,
                                  ReferenceBlock& updated, std::string& error)
{
    std::vector<std::string> lines = SplitLines(block.text);
    std::vector<std::string> exportLines = SplitLines(exportText);
    ReferenceBlock result;
    result.kind = block.kind;
    if (const ResultCode code = ReadIdentity(block.kind, exportLines, result, error); code != kOk)
        return code;
    std::vector<std::string> text(lines.begin(), lines.begin() + 5);  // "[SOR]", the kind and the three flags
    text.insert(text.end(), exportLines.begin(), exportLines.end());
    text.emplace_back("[EOR]");
    result.text = JoinLines(text);
    // Assigned last, so updated is untouched on failure and may be the same object as block.
    updated = std::move(result);
    return kOk;
}

}  // namespace kinematics
