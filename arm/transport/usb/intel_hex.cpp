/*
 * Turns Intel HEX text into a memory image and a list of the ranges that hold data. Each line is
 * parsed and checked into one reused record, and a data record is then copied into the image and
 * joined to the last segment or given a new one. Reading stops at the first end record or the
 * first refused line. A refusal does not clear what was stored before it, so the caller must drop
 * the image when the result is 0.
 */
#include "arm/transport/usb/intel_hex.h"

#include <fstream>
#include <optional>
#include <sstream>

#include "platform/format.h"

namespace {

constexpr const char* kOutOfRange = "address out of range";

enum eHexRecord : uint8_t {
    HEX_DATA = 0,
    HEX_END = 1,
};

// Gives none for a field that runs past the end of the line, so callers can ask without checking
// the length first. Both letter cases are taken: "1a2B" gives 0x1A2B.
std::optional<uint32_t> HexField(std::string_view line, std::size_t at, std::size_t digits)
{
    if (at + digits > line.size()) return std::nullopt;
    uint32_t value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        const char c = line[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else
            return std::nullopt;
        value = value << 4 | digit;
    }
    return value;
}

// One record of a line.
struct sHexRecord {
    uint8_t type = 0;
    uint16_t address = 0;
    std::vector<uint8_t> data;
};

// Reads the record of `line`; an empty text, or the reason it is refused.
std::string ReadRecord(std::string_view line, sHexRecord& record)
{
    if (line.empty() || line[0] != ':') return "line does not begin with ':'";
    // The character after the colon settles the layout for the whole line. In ": 10 0000 00 " the
    // count is at 2, the address at 5, the type at 10 and the data at 13.
    const bool spaced = line.size() > 1 && line[1] == ' ';
    const std::size_t countAt = spaced ? 2 : 1, addressAt = spaced ? 5 : 3, typeAt = spaced ? 10 : 7,
                      dataAt = spaced ? 13 : 9;
    // The length test must come first, as it makes positions 4, 9 and 12 valid to read.
    if (spaced && (line.size() < dataAt || line[4] != ' ' || line[9] != ' ' || line[12] != ' '))
        return "bad record layout";
    const auto count = HexField(line, countAt, 2);
    const auto address = HexField(line, addressAt, 4);
    const auto type = HexField(line, typeAt, 2);
    if (!count || !address || !type) return "bad record layout";
    std::size_t at = dataAt;
    // The address enters the sum as two separate bytes. For ":0300300002337A1E" the fields and
    // data add up to 0xE2, and the checksum 0x1E brings that to 0x100, whose low byte is 0.
    uint32_t sum = *count + (*address >> 8) + (*address & 0xFF) + *type;
    record.data.clear();
    for (uint32_t i = 0; i < *count; ++i, at += 2) {
        const auto byte = HexField(line, at, 2);
        if (!byte) return "bad record data";
        record.data.push_back(static_cast<uint8_t>(*byte));
        sum += *byte;
    }
    // The blank before the checksum may be left out even in the spaced layout.
    if (spaced && at < line.size() && line[at] == ' ') ++at;
    const auto checksum = HexField(line, at, 2);
    if (!checksum) return "bad record data";
    if (((sum + *checksum) & 0xFF) != 0) return "bad checksum";
    if (line.find_first_not_of(" \t\r", at + 2) != std::string_view::npos) return "bad record layout";
    record.type = static_cast<uint8_t>(*type);
    record.address = static_cast<uint16_t>(*address);
    return {};
}

// Adds a data record to the image and its segments; an empty text or the reason.
std::string AddData(const sHexRecord& record, sHexImage& hex)
{
    // Added in a wider type so that the sum cannot wrap: one byte at 0xFFFF ends at 0x10000 and
    // fits, two bytes are refused.
    const std::size_t end = std::size_t{record.address} + record.data.size();
    if (end > kHexImageSize) return kOutOfRange;
    std::copy(record.data.begin(), record.data.end(), hex.image.begin() + record.address);
    if (record.data.empty()) return {};
    if (!hex.segments.empty()) {
        sHexSegment& last = hex.segments.back();
        const std::size_t lastEnd = std::size_t{last.start} + last.length;
        // Only the last segment can grow, so records out of address order start new ones. A
        // segment of 4090 bytes followed directly by 16 more would reach 4106, so the new record
        // gets its own segment.
        if (lastEnd == record.address && last.length + record.data.size() <= kHexMaxSegmentBytes) {
            last.length = static_cast<uint16_t>(last.length + record.data.size());
            return {};
        }
    }
    if (hex.segments.size() == kHexMaxSegments) return "too many segments";
    hex.segments.push_back({record.address, static_cast<uint16_t>(record.data.size())});
    return {};
}

}  // namespace

std::size_t LoadHexText(std::string_view text, sHexImage& hex, std::string& error)
{
    std::size_t bytes = 0;
    uint32_t lineNumber = 0;
    sHexRecord record;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++lineNumber;
        // An empty line is refused like any other line without a colon, but text after the end
        // record is not looked at.
        std::string reason = ReadRecord(line, record);
        if (reason.empty()) {
            switch (record.type) {
                case HEX_DATA:
                    reason = AddData(record, hex);
                    bytes += record.data.size();
                    break;
                case HEX_END:
                    if (bytes == 0) error = "Error loading file: no data";
                    return bytes;
                default:  // no effect on the image
                    break;
            }
        }
        if (!reason.empty()) {
            error = "Error loading file: " + reason;
            // The range error is compared by its text and is the one reason reported without a
            // line number.
            if (reason != kOutOfRange) error += platform::Format(" in line %lu", lineNumber);
            return 0;
        }
    }
    error = "Error loading file: no end record";
    return 0;
}

std::size_t LoadHexFile(const std::filesystem::path& path, sHexImage& hex, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = platform::Format("Error loading file: cannot open '%s'", path.string());
        return 0;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return LoadHexText(text.str(), hex, error);
}
