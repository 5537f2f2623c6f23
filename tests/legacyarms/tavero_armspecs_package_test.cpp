#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "legacyarms/tavero_armspecs_package.h"

namespace {

std::vector<std::byte> BytesOf(std::string_view text)
{
    const auto* data = reinterpret_cast<const std::byte*>(text.data());
    return {data, data + text.size()};
}

// The test's own CRC-16/MODBUS, written from its definition.
uint16_t ModbusCrcForTest(const std::vector<std::byte>& bytes)
{
    uint32_t crc = 0xFFFF;
    for (const std::byte b : bytes) {
        crc ^= std::to_integer<uint32_t>(b);
        for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xA001u : 0u);
    }
    return static_cast<uint16_t>(crc);
}

void PutLe32(std::vector<std::byte>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>(value >> (8 * i)));
}

// A file set as the arm holds it, built by hand: (size, name, bytes) each.
std::vector<std::byte> FileSetForTest(const std::vector<std::pair<std::string, std::string>>& files,
                                      uint32_t count = UINT32_MAX)
{
    std::vector<std::byte> set;
    PutLe32(set, count == UINT32_MAX ? static_cast<uint32_t>(files.size()) : count);
    for (const auto& [name, data] : files) {
        PutLe32(set, static_cast<uint32_t>(data.size()));
        const std::vector<std::byte> n = BytesOf(name);
        set.insert(set.end(), n.begin(), n.end());
        set.push_back(std::byte{0});
        const std::vector<std::byte> d = BytesOf(data);
        set.insert(set.end(), d.begin(), d.end());
    }
    return set;
}

// Compressed with zlib by the test and closed with the test's CRC.
std::vector<std::byte> PackageForTest(const std::vector<std::byte>& set)
{
    uLongf length = compressBound(static_cast<uLong>(set.size()));
    std::vector<std::byte> body(length);
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(body.data()), &length,
                       reinterpret_cast<const Bytef*>(set.data()), static_cast<uLong>(set.size())),
              Z_OK);
    body.resize(length);
    PutLe32(body, ModbusCrcForTest(body));
    return body;
}

TEST(ArmspecsPackage, CrcIsModbus)
{
    EXPECT_EQ(ArmspecsCrc(BytesOf("123456789")), 0x4B37);
    EXPECT_EQ(ArmspecsCrc({}), 0xFFFF);
}

TEST(ArmspecsPackage, APackageDecodesWithAnIndependentReader)
{
    const std::vector<sArmspecsEntry> entries{{"\\armdata\\armspecs", BytesOf("head\n$$\nTYPE 1\n")},
                                              {"\\Calibrat\\Calibrat.cfg", BytesOf("1\n2\n")}};
    const std::vector<std::byte> set = PackArmspecsFiles(entries);
    EXPECT_EQ(set, FileSetForTest({{"\\armdata\\armspecs", "head\n$$\nTYPE 1\n"},
                                   {"\\Calibrat\\Calibrat.cfg", "1\n2\n"}}));
    std::vector<std::byte> package;
    ASSERT_TRUE(MakeArmspecsPackage(set, package));
    ASSERT_GT(package.size(), 4u);
    const std::vector<std::byte> body(package.begin(), package.end() - 4);
    std::vector<std::byte> crc(package.end() - 4, package.end());
    std::vector<std::byte> expected;
    PutLe32(expected, ModbusCrcForTest(body));
    EXPECT_EQ(crc, expected);
    std::vector<std::byte> inflated(set.size() + 16);
    uLongf length = inflated.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &length,
                         reinterpret_cast<const Bytef*>(body.data()), static_cast<uLong>(body.size())),
              Z_OK);
    inflated.resize(length);
    EXPECT_EQ(inflated, set);

    std::vector<sArmspecsEntry> read;
    std::string error;
    ASSERT_TRUE(ReadArmspecsPackage(package, true, read, error)) << error;
    EXPECT_EQ(read, entries);
}

TEST(ArmspecsPackage, ABodyInflatingBeyondTheFirstBufferIsRead)
{
    const std::string big(300000, 'x');
    const std::vector<std::byte> package = PackageForTest(FileSetForTest({{"\\armdata\\probe.1", big}}));
    std::vector<sArmspecsEntry> read;
    std::string error;
    ASSERT_TRUE(ReadArmspecsPackage(package, true, read, error)) << error;
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].data.size(), big.size());
}

TEST(ArmspecsPackage, UnsoundPackagesAreRefused)
{
    struct sCase {
        const char* what;
        std::vector<std::byte> package;
    };
    std::vector<sCase> cases{
        {"parent folder", PackageForTest(FileSetForTest({{"\\armdata\\..\\evil", "x"}}))},
        {"dot dot file", PackageForTest(FileSetForTest({{"\\armdata\\..", "x"}}))},
        {"sub folder", PackageForTest(FileSetForTest({{"\\armdata\\sub\\probe.1", "x"}}))},
        {"slash", PackageForTest(FileSetForTest({{"\\armdata\\a/b", "x"}}))},
        {"other folder", PackageForTest(FileSetForTest({{"\\windows\\probe.1", "x"}}))},
        {"no leading backslash", PackageForTest(FileSetForTest({{"armdata\\probe.1", "x"}}))},
        {"folder case", PackageForTest(FileSetForTest({{"\\ARMDATA\\probe.1", "x"}}))},
        {"no file name", PackageForTest(FileSetForTest({{"\\Calibrat\\", "x"}}))},
        {"more files than held", PackageForTest(FileSetForTest({{"\\armdata\\probe.1", "x"}}, 2))},
        {"empty", {}},
    };
    // A size beyond the bytes left.
    std::vector<std::byte> oversized = FileSetForTest({{"\\armdata\\probe.1", "abc"}});
    oversized[4] = std::byte{0xFF};
    cases.push_back({"size beyond the end", PackageForTest(oversized)});
    // A name without its terminator at the end of the set.
    std::vector<std::byte> unterminated = FileSetForTest({{"\\armdata\\probe.1", ""}});
    unterminated.pop_back();
    cases.push_back({"name without terminator", PackageForTest(unterminated)});
    // A wrong CRC and a body cut short (its CRC made right again).
    std::vector<std::byte> wrongCrc = PackageForTest(FileSetForTest({{"\\armdata\\probe.1", "abc"}}));
    wrongCrc.back() = std::byte{1};
    cases.push_back({"wrong CRC", wrongCrc});
    std::vector<std::byte> truncated =
        PackageForTest(FileSetForTest({{"\\armdata\\probe.1", std::string(5000, 'q')}}));
    truncated.resize(truncated.size() / 2);
    PutLe32(truncated, ModbusCrcForTest(truncated));
    cases.push_back({"truncated body", truncated});

    for (const sCase& c : cases) {
        std::vector<sArmspecsEntry> read;
        std::string error;
        EXPECT_FALSE(ReadArmspecsPackage(c.package, true, read, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(ArmspecsPackage, StoredNamesMapToTheWorkingFolders)
{
    struct sCase {
        const char* name;
        const char* folder;
        const char* file;
    };
    for (const sCase& c : {sCase{"\\armdata\\probe.1", "armdata", "probe.1"},
                           sCase{"\\armdata.s6x\\armspecs", "armdata.s6x", "armspecs"},
                           sCase{"\\Calibrat\\Calibrat.cfg", "calibrat", "Calibrat.cfg"}}) {
        std::string folder, file;
        ASSERT_TRUE(SplitArmspecsName(c.name, folder, file)) << c.name;
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(file, c.file);
    }
}

}  // namespace
