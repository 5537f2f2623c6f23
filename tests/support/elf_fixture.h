#pragma once
// Builds small 64-bit little-endian ELF files for tests of the version-record
// reader: an ELF header, the sections' contents, the section-name table and the
// section header table at the end. Tests may patch the bytes to break the layout.

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct ElfSection {
    std::string name;
    uint32_t type = 1;  // SHT_PROGBITS; 8 is SHT_NOBITS
    std::string content;
};

struct ElfFile {
    std::string bytes;
    uint64_t sectionTableOffset = 0;
    // File offset of each given section's header, in the order given (the null
    // section and the name table come first and last).
    std::vector<uint64_t> sectionHeaderOffsets;
};

inline void PutLe(std::string& bytes, std::size_t offset, uint64_t value, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline ElfFile BuildElfFile(const std::vector<ElfSection>& sections)
{
    ElfFile file;
    std::string& bytes = file.bytes;
    bytes.assign(64, '\0');
    bytes.replace(0, 4,
                  "\x7F"
                  "ELF");
    bytes[4] = 2;  // 64-bit
    bytes[5] = 1;  // little-endian
    bytes[6] = 1;
    PutLe(bytes, 16, 2, 2);  // executable
    PutLe(bytes, 18, 62, 2);
    PutLe(bytes, 20, 1, 4);
    PutLe(bytes, 52, 64, 2);

    struct Placed {
        uint32_t nameOffset;
        uint32_t type;
        uint64_t offset;
        uint64_t size;
    };
    std::string names(1, '\0');
    std::vector<Placed> placed;
    for (const auto& section : sections) {
        placed.push_back(
            {static_cast<uint32_t>(names.size()), section.type, bytes.size(), section.content.size()});
        names += section.name;
        names += '\0';
        if (section.type != 8) bytes += section.content;
    }
    const auto namesName = static_cast<uint32_t>(names.size());
    names += ".shstrtab";
    names += '\0';
    placed.push_back({namesName, 3, bytes.size(), names.size()});
    bytes += names;
    while (bytes.size() % 8 != 0) bytes += '\0';

    file.sectionTableOffset = bytes.size();
    const std::size_t count = placed.size() + 1;
    bytes.append(64 * count, '\0');  // entry 0 is the null section
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const std::size_t entry = file.sectionTableOffset + 64 * (i + 1);
        PutLe(bytes, entry + 0, placed[i].nameOffset, 4);
        PutLe(bytes, entry + 4, placed[i].type, 4);
        PutLe(bytes, entry + 24, placed[i].offset, 8);
        PutLe(bytes, entry + 32, placed[i].size, 8);
        if (i < sections.size()) file.sectionHeaderOffsets.push_back(entry);
    }
    PutLe(bytes, 40, file.sectionTableOffset, 8);
    PutLe(bytes, 58, 64, 2);
    PutLe(bytes, 60, count, 2);
    PutLe(bytes, 62, count - 1, 2);
    return file;
}

// A version record as kelt_version_record() writes it, with the given values of
// the language block 040904b0.
inline std::string VersionRecord(const std::vector<std::pair<std::string, std::string>>& values,
                                 const std::string& translation = "040904b0")
{
    std::string record = "KELT-VERSION-RECORD 1\n\\VarFileInfo\\Translation=" + translation + "\n";
    for (const auto& [name, value] : values)
        record += "\\StringFileInfo\\040904b0\\" + name + "=" + value + "\n";
    record += '\0';
    return record;
}

}  // namespace testsupport
