/*
 * Checks how armspecs files are packed into one package and read back. Entries are packed into a
 * file set, the set is deflated with zlib, and a CRC in four bytes is put behind it; reading
 * undoes these steps and checks the CRC, the sizes and the stored names. Test helpers build and
 * decode the same format separately, so an error shared by the writer and the reader would still
 * show. The refusal cases damage one property at a time and keep the rest valid, so that each
 * reaches the check it is meant for.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "legacyarms/tavero_armspecs_package.h"
#include "tests/legacyarms/armspecs_test_reader.h"

namespace {

using armspecstest::BytesOf;
using armspecstest::FileSet;
using armspecstest::Package;

TEST(ArmspecsPackage, CrcIsModbus)
{
    // 0x4B37 is the published check value of CRC-16/MODBUS for these nine digits.
    EXPECT_EQ(ArmspecsCrc(BytesOf("123456789")), 0x4B37);
    // With no input the register keeps its start value, so an empty body has the CRC 0xFFFF and
    // not 0.
    EXPECT_EQ(ArmspecsCrc({}), 0xFFFF);
}

TEST(ArmspecsPackage, APackageDecodesWithAnIndependentReader)
{
    const std::vector<sArmspecsEntry> entries{{"\\armdata\\armspecs", BytesOf("head\n$$\nTYPE 1\n")},
                                              {"\\Calibrat\\Calibrat.cfg", BytesOf("1\n2\n")}};
    const std::vector<std::byte> set = PackArmspecsFiles(entries);
    EXPECT_EQ(set, FileSet({{"\\armdata\\armspecs", "head\n$$\nTYPE 1\n"},
                            {"\\Calibrat\\Calibrat.cfg", "1\n2\n"}}));
    std::vector<std::byte> package;
    ASSERT_TRUE(MakeArmspecsPackage(set, package));
    // The iterators below step back four bytes from the end, which needs a package longer than its
    // CRC.
    ASSERT_GT(package.size(), 4u);
    const std::vector<std::byte> body(package.begin(), package.end() - 4);
    std::vector<std::byte> crc(package.end() - 4, package.end());
    std::vector<std::byte> expected;
    // The 16-bit CRC is stored as a 32-bit little-endian number, so its upper two bytes are zero.
    // A CRC of 0x4B37 would be stored as 37 4B 00 00.
    armspecstest::PutLe32(expected, armspecstest::ModbusCrc(body));
    EXPECT_EQ(crc, expected);
    // The 16 spare bytes let a body that inflates to slightly more than the set show up as a
    // difference in the comparison, not as a zlib buffer error.
    std::vector<std::byte> inflated(set.size() + 16);
    // uncompress reads the buffer's capacity from this variable and writes the real length back
    // into it.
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
    // Equal bytes deflate to a tiny fraction of their size, so a buffer sized from the package is
    // far too small and the reader has to go on inflating.
    const std::string big(300000, 'x');
    const std::vector<std::byte> package = Package(FileSet({{"\\armdata\\probe.1", big}}));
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
    // Package adds a matching CRC to each of these sets, so the refusal has to come from the name
    // or the count. The "more files than held" set announces two files and contains one.
    std::vector<sCase> cases{
        {"parent folder", Package(FileSet({{"\\armdata\\..\\evil", "x"}}))},
        {"dot dot file", Package(FileSet({{"\\armdata\\..", "x"}}))},
        {"sub folder", Package(FileSet({{"\\armdata\\sub\\probe.1", "x"}}))},
        {"slash", Package(FileSet({{"\\armdata\\a/b", "x"}}))},
        {"other folder", Package(FileSet({{"\\windows\\probe.1", "x"}}))},
        {"no leading backslash", Package(FileSet({{"armdata\\probe.1", "x"}}))},
        {"folder case", Package(FileSet({{"\\ARMDATA\\probe.1", "x"}}))},
        {"no file name", Package(FileSet({{"\\Calibrat\\", "x"}}))},
        {"more files than held", Package(FileSet({{"\\armdata\\probe.1", "x"}}, 2))},
        {"empty", {}},
    };
    // A size beyond the bytes left.
    std::vector<std::byte> oversized = FileSet({{"\\armdata\\probe.1", "abc"}});
    // Byte 4 belongs to the size of the first entry. With 0xFF in it, the size goes far beyond the
    // three data bytes that follow the name.
    oversized[4] = std::byte{0xFF};
    cases.push_back({"size beyond the end", Package(oversized)});
    // A name without its terminator at the end of the set.
    std::vector<std::byte> unterminated = FileSet({{"\\armdata\\probe.1", ""}});
    // The entry has no data, so the last byte of the set is the terminator of its name.
    unterminated.pop_back();
    cases.push_back({"name without terminator", Package(unterminated)});
    // A wrong CRC and a body cut short (its CRC made right again).
    std::vector<std::byte> wrongCrc = Package(FileSet({{"\\armdata\\probe.1", "abc"}}));
    // The last byte is the top byte of the stored CRC and is zero for any 16-bit value, so writing
    // 1 is sure to make it wrong.
    wrongCrc.back() = std::byte{1};
    cases.push_back({"wrong CRC", wrongCrc});
    std::vector<std::byte> truncated = Package(FileSet({{"\\armdata\\probe.1", std::string(5000, 'q')}}));
    // Halving drops the old CRC together with the end of the deflated body. The new CRC matches
    // what is left, so only the inflating can notice the loss.
    truncated.resize(truncated.size() / 2);
    armspecstest::PutLe32(truncated, armspecstest::ModbusCrc(truncated));
    cases.push_back({"truncated body", truncated});

    for (const sCase& c : cases) {
        std::vector<sArmspecsEntry> read;
        std::string error;
        EXPECT_FALSE(ReadArmspecsPackage(c.package, true, read, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// A package of `count` zero bytes after a file-set head, deflated in pieces so
// that the test never holds the inflated bytes, with its CRC.
std::vector<std::byte> ZerosPackage(std::size_t count)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, Z_DEFAULT_COMPRESSION), Z_OK);
    std::vector<std::byte> head = FileSet({{"\\armdata\\probe.1", ""}});
    armspecstest::PutLe32(head, 0);  // only the head matters: the bound comes first
    std::vector<std::byte> zeros(1024 * 1024), out;
    std::vector<std::byte> chunk(64 * 1024);
    const auto feed = [&](std::vector<std::byte>& in, std::size_t size, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(in.data());
        stream.avail_in = static_cast<uInt>(size);
        // A full output chunk means deflate may have more to give, so the loop repeats until some
        // room is left over, at which point the input is used up too.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
            stream.avail_out = static_cast<uInt>(chunk.size());
            deflate(&stream, flush);
            // avail_out is the unused rest of the chunk, so only the bytes really written are
            // appended.
            out.insert(out.end(), chunk.begin(), chunk.end() - stream.avail_out);
        } while (stream.avail_out == 0);
    };
    feed(head, head.size(), Z_NO_FLUSH);
    // Whole blocks of 1 MiB are fed, so a count in between is rounded up. The 17 MiB used below
    // take 17 passes.
    for (std::size_t done = 0; done < count; done += zeros.size()) feed(zeros, zeros.size(), Z_NO_FLUSH);
    // Without this last call, which brings no input, deflate would keep back its pending output
    // and the stream would have no end.
    feed(zeros, 0, Z_FINISH);
    deflateEnd(&stream);
    armspecstest::PutLe32(out, armspecstest::ModbusCrc(out));
    return out;
}

TEST(ArmspecsPackage, PackagesBeyondTheBoundsAreRefusedWithTheReason)
{
    struct sCase {
        const char* what;
        std::vector<std::byte> package;
        bool compressed;
        std::string reason;
    };
    // Each case goes just past one bound: 17 MiB inflated against 16 MiB, a file one byte over 8
    // MiB, and an uncompressed body over 16 MiB.
    const std::vector<sCase> cases{
        {"inflates beyond the bound", ZerosPackage(17 * 1024 * 1024), true,
         "the body inflates to more than 16777216 bytes"},
        {"a file beyond the bound",
         Package(FileSet({{"\\armdata\\probe.1", std::string(kMaxArmspecsFile + 1, 'p')}})), true,
         "entry '\\armdata\\probe.1' is larger than 8388608 bytes"},
        {"an uncompressed body beyond the bound", std::vector<std::byte>(kMaxArmspecsFileSet + 8), false,
         "the body is larger than 16777216 bytes"},
    };
    for (const sCase& c : cases) {
        std::vector<std::byte> package = c.package;
        // The uncompressed case starts as zeros without a CRC. Its last four bytes are exchanged
        // for a correct one, which leaves a body of kMaxArmspecsFileSet + 4 bytes, so the size is
        // the only thing wrong.
        if (!c.compressed) {
            package.resize(package.size() - 4);
            armspecstest::PutLe32(package, armspecstest::ModbusCrc(package));
        }
        std::vector<sArmspecsEntry> read;
        std::string error;
        EXPECT_FALSE(ReadArmspecsPackage(package, c.compressed, read, error)) << c.what;
        EXPECT_EQ(error, c.reason) << c.what;
    }
    // The largest file allowed still comes through.
    std::vector<sArmspecsEntry> read;
    std::string error;
    // A file of exactly kMaxArmspecsFile bytes passes while one byte more was refused above, which
    // fixes the bound as inclusive.
    EXPECT_TRUE(ReadArmspecsPackage(
        Package(FileSet({{"\\armdata\\probe.1", std::string(kMaxArmspecsFile, 'p')}})), true, read, error))
        << error;
}

TEST(ArmspecsPackage, StoredNamesMapToTheWorkingFolders)
{
    struct sCase {
        const char* name;
        const char* folder;
        const char* file;
    };
    // The folder part comes out in lower case, so Calibrat becomes calibrat, while the file name
    // keeps its spelling.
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
