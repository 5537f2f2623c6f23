#pragma once
// Stand-in for a module's version resource (GetFileVersionInfoW, VerQueryValueW).
// Every program and shared library of the system carries a version record that the
// build compiles into it (kelt_version_record() in cmake/KeltVersion.cmake): a
// zero-terminated UTF-8 text in the ELF section ".kelt_version", one "sub-block
// path=value" line each, for example
//   \VarFileInfo\Translation=040904b0
//   \StringFileInfo\040904b0\FileVersion=4.1.0.12
// The record is read from the module file without loading it. Every size and
// offset of the file is checked before it is used.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Win32 numbers of the version-resource failures.
inline constexpr uint32_t kErrorBadFormat = 11;
inline constexpr uint32_t kErrorResourceTypeNotFound = 1813;

inline constexpr std::string_view kVersionRecordSection = ".kelt_version";
inline constexpr std::string_view kVersionRecordMagic = "KELT-VERSION-RECORD 1\n";

// The version record of the module file. std::nullopt, with the last error set,
// when the file cannot be read (its Win32 error), is not a well-formed 64-bit
// little-endian ELF file (11), or holds no record (1813).
std::optional<std::string> GetFileVersionInfo(const std::filesystem::path& module);

// The value of a sub-block such as "\StringFileInfo\040904b0\FileVersion"
// (compared without regard to case); false when the record does not hold it.
bool VerQueryValue(std::string_view record, std::string_view subBlock, std::string& value);

// The "\VarFileInfo\Translation" table: pairs of language and code page, written
// in the record as eight hexadecimal digits each, separated by blanks.
struct VersionTranslation {
    uint16_t wLanguage = 0;
    uint16_t wCodePage = 0;
};
std::vector<VersionTranslation> VerQueryTranslations(std::string_view record);

}  // namespace platform
