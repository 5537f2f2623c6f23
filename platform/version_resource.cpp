/*
 * Finds the version record in an ELF module file and looks up values in its text.
 * GetFileVersionInfo reads the file header, the section table, the section names and the record in
 * turn through one ModuleReader, since each step gives the place of the next; its failures leave
 * through Fail, which sets the last error. The text it returns is what VerQueryValue searches line
 * by line, and VerQueryTranslations decodes one value found that way.
 */
#include "platform/version_resource.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/text.h"
#include "platform/win32_error.h"

namespace platform {
namespace {

// ELF64 little-endian layout: the header fields and section header entries used here.
constexpr std::size_t kElfHeaderSize = 64;
constexpr std::size_t kSectionHeaderSize = 64;
constexpr uint32_t kSectionTypeNoBits = 8;
constexpr uint16_t kSectionIndexExtended = 0xFFFF;
// A version record is a few hundred bytes; larger sections are not read.
constexpr uint64_t kMaxRecordSize = 64 * 1024;
// Bounds the section table held in memory to 65536 * 64 bytes, that is 4 MiB.
constexpr uint64_t kMaxSectionCount = 65536;
constexpr uint64_t kMaxNameTableSize = 16 * 1024 * 1024;

// Assembles a little-endian number on any host: the bytes 40 00 give 0x0040, or 64. The cast to
// unsigned char keeps a byte such as 0x80 from being sign-extended into the higher bits. The
// caller must make sure that offset + width lies inside `bytes`, and width is at most 8.
uint64_t ReadLe(const std::string& bytes, std::size_t offset, std::size_t width)
{
    uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    return value;
}

struct SectionHeader {
    uint32_t name = 0;
    uint32_t type = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t link = 0;
};

// Needs a full 64-byte entry. Bytes 8 to 23 hold the flags and the load address, which the search
// does not use.
SectionHeader ParseSectionHeader(const std::string& entry)
{
    SectionHeader header;
    header.name = static_cast<uint32_t>(ReadLe(entry, 0, 4));
    header.type = static_cast<uint32_t>(ReadLe(entry, 4, 4));
    header.offset = ReadLe(entry, 24, 8);
    header.size = ReadLe(entry, 32, 8);
    header.link = static_cast<uint32_t>(ReadLe(entry, 40, 4));
    return header;
}

class ModuleReader {
public:
    explicit ModuleReader(const std::filesystem::path& path) : m_stream(path, std::ios::binary)
    {
        if (!m_stream) {
            m_error = Win32ErrorFromErrno(errno);
            return;
        }
        m_stream.seekg(0, std::ios::end);
        m_fileSize = static_cast<uint64_t>(m_stream.tellg());
    }

    uint32_t Error() const { return m_error; }

    // Reads `size` bytes at `offset`; false when they do not lie inside the file.
    bool Read(uint64_t offset, uint64_t size, std::string& out)
    {
        // Subtracting instead of adding avoids a wrap-around with huge values from the file: with
        // 100 bytes, offset 90 and size 20, the test is 20 > 10 and the read is refused. The first
        // condition keeps the subtraction from going below zero.
        if (offset > m_fileSize || size > m_fileSize - offset) return false;
        out.assign(size, '\0');
        // A read that came up short leaves the stream in a failed state, in which the next seek
        // would do nothing.
        m_stream.clear();
        m_stream.seekg(static_cast<std::streamoff>(offset));
        m_stream.read(out.data(), static_cast<std::streamsize>(size));
        return static_cast<uint64_t>(m_stream.gcount()) == size;
    }

private:
    std::ifstream m_stream;
    uint64_t m_fileSize = 0;
    // Zero once the file is open; otherwise the Win32 number of the failed open.
    uint32_t m_error = 0;
};

std::optional<std::string> Fail(uint32_t error)
{
    SetLastError(error);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> GetFileVersionInfo(const std::filesystem::path& module)
{
    ModuleReader reader(module);
    if (reader.Error() != 0) return Fail(reader.Error());

    std::string header;
    if (!reader.Read(0, kElfHeaderSize, header) || header.compare(0, 4,
                                                                  "\x7F"
                                                                  "ELF") != 0)
        return Fail(kErrorBadFormat);
    // ELFCLASS64, ELFDATA2LSB.
    if (header[4] != 2 || header[5] != 1) return Fail(kErrorBadFormat);
    const uint64_t sectionTableOffset = ReadLe(header, 40, 8);
    const uint64_t entrySize = ReadLe(header, 58, 2);
    uint64_t sectionCount = ReadLe(header, 60, 2);
    uint64_t nameTableIndex = ReadLe(header, 62, 2);
    // An ELF file may have no section table at all; it is then well formed but without a record,
    // hence the other error number.
    if (sectionTableOffset == 0) return Fail(kErrorResourceTypeNotFound);
    if (entrySize != kSectionHeaderSize) return Fail(kErrorBadFormat);

    std::string entry;
    // Very large counts and indexes live in the first section header.
    if (sectionCount == 0 || nameTableIndex == kSectionIndexExtended) {
        if (!reader.Read(sectionTableOffset, kSectionHeaderSize, entry)) return Fail(kErrorBadFormat);
        const SectionHeader first = ParseSectionHeader(entry);
        // A count of 0 in the file header means that the size field of entry 0 holds the real
        // count; likewise its link field holds the name table index when the header has 0xFFFF.
        if (sectionCount == 0) sectionCount = first.size;
        if (nameTableIndex == kSectionIndexExtended) nameTableIndex = first.link;
    }
    // The second test keeps section(nameTableIndex) inside the table read below, and also rejects
    // a count still 0, as no index is less than 0.
    if (sectionCount > kMaxSectionCount || nameTableIndex >= sectionCount) return Fail(kErrorBadFormat);

    std::string table;
    if (!reader.Read(sectionTableOffset, sectionCount * kSectionHeaderSize, table))
        return Fail(kErrorBadFormat);
    auto section = [&](uint64_t index) {
        return ParseSectionHeader(table.substr(index * kSectionHeaderSize, kSectionHeaderSize));
    };
    const SectionHeader nameTable = section(nameTableIndex);
    std::string names;
    // A NOBITS section takes no space in the file, so its offset and size describe no bytes that
    // could be read.
    if (nameTable.type == kSectionTypeNoBits || nameTable.size > kMaxNameTableSize ||
        !reader.Read(nameTable.offset, nameTable.size, names))
        return Fail(kErrorBadFormat);

    for (uint64_t index = 0; index < sectionCount; ++index) {
        const SectionHeader candidate = section(index);
        // A section whose name starts outside the name table or has no terminating zero is passed
        // over, so one odd entry does not hide the record.
        if (candidate.name >= names.size()) continue;
        const std::size_t nameEnd = names.find('\0', candidate.name);
        if (nameEnd == std::string::npos) continue;
        if (std::string_view(names).substr(candidate.name, nameEnd - candidate.name) != kVersionRecordSection)
            continue;
        std::string record;
        if (candidate.type == kSectionTypeNoBits || candidate.size > kMaxRecordSize ||
            !reader.Read(candidate.offset, candidate.size, record))
            return Fail(kErrorBadFormat);
        // The first record of the section, up to its terminating zero.
        const std::size_t end = record.find('\0');
        // Also the way out for an empty section, which has no zero to find.
        if (end == std::string::npos) return Fail(kErrorBadFormat);
        record.resize(end);
        if (record.compare(0, kVersionRecordMagic.size(), kVersionRecordMagic) != 0)
            return Fail(kErrorBadFormat);
        return record;
    }
    return Fail(kErrorResourceTypeNotFound);
}

bool VerQueryValue(std::string_view record, std::string_view subBlock, std::string& value)
{
    std::size_t start = 0;
    while (start < record.size()) {
        std::size_t end = record.find('\n', start);
        if (end == std::string_view::npos) end = record.size();
        const std::string_view line = record.substr(start, end - start);
        // Steps over the newline. After a last line without one, start becomes size + 1 and the
        // loop ends.
        start = end + 1;
        const std::size_t equal = line.find('=');
        // The first '=' splits the line, so a value may hold more of them. The magic line has none
        // and never matches. The first matching line wins, and `value` stays untouched when none
        // does.
        if (equal != std::string_view::npos && EqualsNoCase(line.substr(0, equal), subBlock)) {
            value = line.substr(equal + 1);
            return true;
        }
    }
    return false;
}

std::vector<VersionTranslation> VerQueryTranslations(std::string_view record)
{
    std::vector<VersionTranslation> translations;
    std::string table;
    if (!VerQueryValue(record, "\\VarFileInfo\\Translation", table)) return translations;
    std::size_t pos = 0;
    while (pos < table.size()) {
        const std::size_t first = table.find_first_not_of(' ', pos);
        if (first == std::string::npos) break;
        std::size_t last = table.find(' ', first);
        if (last == std::string::npos) last = table.size();
        const std::string item = table.substr(first, last - first);
        pos = last;
        // Anything but eight hexadecimal digits is skipped, so std::stoul below cannot throw and
        // its result fits 32 bits.
        if (item.size() != 8 || item.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            continue;
        const auto packed = static_cast<uint32_t>(std::stoul(item, nullptr, 16));
        // "040904b0" splits into language 0x0409 and code page 0x04b0, which is 1200.
        translations.push_back({static_cast<uint16_t>(packed >> 16), static_cast<uint16_t>(packed & 0xFFFF)});
    }
    return translations;
}

}  // namespace platform
