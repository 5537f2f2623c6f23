/*
 * Checks how a version record is read from an ELF module and queried. The tests build small ELF
 * images in memory, write them to a temporary folder and pass the path to GetFileVersionInfo,
 * whose record then goes to VerQueryValue. The refusal cases damage one header field or the record
 * itself and compare the last error. The translation table is parsed straight from a record
 * string, without a file.
 */
#include "platform/version_resource.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "platform/win32_error.h"
#include "tests/support/elf_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::BuildElfFile;
using testsupport::ElfFile;
using testsupport::PutLe;
using testsupport::VersionRecord;

std::filesystem::path WriteFile(const testsupport::TempFolder& folder, const std::string& bytes)
{
    // Counts on across calls, so files written to one folder never overwrite each other.
    static int counter = 0;
    const auto path = folder.Path() / ("module" + std::to_string(++counter) + ".so");
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the caller opens the path.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

const std::string kRecord = VersionRecord({{"FileVersion", "4,1,0,12"}});

// The record must stay the second section given: the cases below patch its header through
// sectionHeaderOffsets[1].
ElfFile ModuleWithRecord(const std::string& record = kRecord)
{
    return BuildElfFile({{".text", 1, "code"}, {".kelt_version", 1, record}, {".data", 1, "data"}});
}

TEST(VersionResource, ReadsTheRecordFromTheModuleFile)
{
    testsupport::TempFolder folder;
    const auto record = platform::GetFileVersionInfo(WriteFile(folder, ModuleWithRecord().bytes));
    ASSERT_TRUE(record.has_value());
    std::string value;
    // The path differs from the stored names in case only, and must still match.
    EXPECT_TRUE(platform::VerQueryValue(*record, "\\stringfileinfo\\040904B0\\fileversion", value));
    EXPECT_EQ(value, "4,1,0,12");
    EXPECT_FALSE(platform::VerQueryValue(*record, "\\StringFileInfo\\040904b0\\ProductName", value));
}

TEST(VersionResource, TheRunningProgramCarriesItsBuildRecord)
{
    // Reads the test binary itself, so it passes only if the build put a record into that binary.
    const auto record = platform::GetFileVersionInfo("/proc/self/exe");
    ASSERT_TRUE(record.has_value());
    std::string value;
    EXPECT_TRUE(platform::VerQueryValue(*record, "\\StringFileInfo\\040904b0\\FileDescription", value));
    EXPECT_EQ(value, "Platform \"tests\" \\ record");
}

TEST(VersionResource, BrokenOrForeignFilesAreRefusedWithTheirError)
{
    struct Case {
        const char* what;
        std::function<std::string()> bytes;
        uint32_t error;
    };
    const std::vector<Case> cases = {
        {"not an ELF file", [] { return std::string("plain text, no module"); }, platform::kErrorBadFormat},
        {"empty file", [] { return std::string(); }, platform::kErrorBadFormat},
        {"no record section",
         [] {
             return BuildElfFile({{".text", 1, "code"}}).bytes;
         },
         platform::kErrorResourceTypeNotFound},
        {"32-bit ELF",
         [] {
             auto file = ModuleWithRecord();
             // Byte 4 of an ELF file is its class; 1 means 32-bit.
             file.bytes[4] = 1;
             return file.bytes;
         },
         platform::kErrorBadFormat},
        {"section table beyond the file",
         [] {
             auto file = ModuleWithRecord();
             // The section table offset still lies inside the file, but the headers that start
             // there run past its end.
             PutLe(file.bytes, 40, file.bytes.size() - 10, 8);
             return file.bytes;
         },
         platform::kErrorBadFormat},
        {"record size beyond the file",
         [] {
             auto file = ModuleWithRecord();
             // Chosen so that offset plus size wraps in 64 bits: an offset of 0x200 would give an
             // end of 0x100, which looks as if it were inside the file.
             PutLe(file.bytes, file.sectionHeaderOffsets[1] + 32, 0xFFFFFFFFFFFFFF00ULL, 8);
             return file.bytes;
         },
         platform::kErrorBadFormat},
        {"record offset beyond the file",
         [] {
             auto file = ModuleWithRecord();
             PutLe(file.bytes, file.sectionHeaderOffsets[1] + 24, file.bytes.size() + 1, 8);
             return file.bytes;
         },
         platform::kErrorBadFormat},
        {"name-table index out of range",
         [] {
             auto file = ModuleWithRecord();
             PutLe(file.bytes, 62, 40, 2);
             return file.bytes;
         },
         platform::kErrorBadFormat},
        {"section name offset past the name table",
         [] {
             auto file = ModuleWithRecord();
             // An unreadable name leaves the section unmatched, so the error is "not found" rather
             // than "bad format".
             PutLe(file.bytes, file.sectionHeaderOffsets[1], 0x7FFFFFFF, 4);
             return file.bytes;
         },
         platform::kErrorResourceTypeNotFound},
        {"record without its terminating zero",
         [] { return ModuleWithRecord(kRecord.substr(0, kRecord.size() - 1)).bytes; },
         platform::kErrorBadFormat},
        {"record without its first line",
         [] { return ModuleWithRecord(std::string("FileVersion=1.2.3.4\n") + '\0').bytes; },
         platform::kErrorBadFormat},
        {"record section without file data",
         [] {
             // Section type 8 occupies no bytes in the file, so the name matches but there is no
             // record to read.
             return BuildElfFile({{".kelt_version", 8, kRecord}}).bytes;
         },
         platform::kErrorBadFormat},
        {"cut file", [] { return ModuleWithRecord().bytes.substr(0, 100); }, platform::kErrorBadFormat},
    };
    testsupport::TempFolder folder;
    for (const auto& c : cases) {
        // Cleared so that an error left by the previous case cannot satisfy the check below.
        platform::SetLastError(0);
        EXPECT_FALSE(platform::GetFileVersionInfo(WriteFile(folder, c.bytes())).has_value()) << c.what;
        EXPECT_EQ(platform::GetLastError(), c.error) << c.what;
    }
    EXPECT_FALSE(platform::GetFileVersionInfo(folder.Path() / "missing.so").has_value());
    EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
}

TEST(VersionResource, TranslationTableHoldsEveryWellFormedPair)
{
    // Eight hex digits make a pair, language first: "040c04E4" gives 0x040c and 0x04e4. The double
    // space adds no entry, and "bad" and "12345" are dropped.
    const auto translations =
        platform::VerQueryTranslations(VersionRecord({}, "040904b0  040c04E4 bad 12345"));
    ASSERT_EQ(translations.size(), 2u);
    EXPECT_EQ(translations[0].wLanguage, 0x0409);
    EXPECT_EQ(translations[0].wCodePage, 0x04b0);
    EXPECT_EQ(translations[1].wLanguage, 0x040c);
    EXPECT_EQ(translations[1].wCodePage, 0x04e4);
    EXPECT_TRUE(platform::VerQueryTranslations("KELT-VERSION-RECORD 1\n").empty());
}

}  // namespace
