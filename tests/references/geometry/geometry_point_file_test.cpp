/*
 * Checks the line reader, the line-end stripper and the file closer on small in-memory texts. The
 * fixture puts each text into a temporary stream, and repeated GeoReadLine calls then walk through
 * it, so the expectations in a test depend on their order. A result of zero or more is a line
 * length; the named codes stand for end of file, refused lines and bad arguments.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "references/geometry/geometry_point_file.h"

namespace {

// A stream over the given bytes, closed with the fixture.
class PointFileTest : public testing::Test {
protected:
    std::FILE* Open(const std::string& content)
    {
        m_file = std::tmpfile();
        std::fwrite(content.data(), 1, content.size(), m_file);
        // A stream open for both writing and reading must be repositioned between the two, and
        // reading has to start at the first byte.
        std::rewind(m_file);
        return m_file;
    }
    void TearDown() override { m_file = GeoCloseFile(m_file); }

    std::FILE* m_file = nullptr;
};

TEST_F(PointFileTest, ReadsPrintableLinesWithoutLineEnds)
{
    // Three blank lines come first and one more follows the numbers; all are skipped. Leading
    // blanks of a printable line stay, so "  4 5 6" has length 7.
    std::FILE* file = Open("\n   \r\n\t\n1.0 2.0 3.0\r\n\r\n  4 5 6\n7 8 9");
    char buffer[64];
    EXPECT_EQ(GeoReadLine(buffer, file), 11);
    EXPECT_STREQ(buffer, "1.0 2.0 3.0");
    EXPECT_EQ(GeoReadLine(buffer, file), 7);
    EXPECT_STREQ(buffer, "  4 5 6");
    EXPECT_EQ(GeoReadLine(buffer, file), 5);  // last line without a line end
    EXPECT_STREQ(buffer, "7 8 9");
    EXPECT_EQ(GeoReadLine(buffer, file), kGeoReadEndOfFile);
    EXPECT_EQ(GeoReadLine(buffer, file), kGeoReadEndOfFile);
}

TEST_F(PointFileTest, LineThatFillsTheBufferExactly)
{
    std::FILE* file = Open("12345\r\n123456\nabc\n");
    // Room for five characters and the terminator. The line end takes no room: "12345\r\n" fits
    // although it is seven bytes long.
    char buffer[6];
    EXPECT_EQ(GeoReadLine(buffer, file), 5);
    EXPECT_STREQ(buffer, "12345");
    // One character too many: refused whole, the next line is read next.
    EXPECT_EQ(GeoReadLine(buffer, file), kGeoReadLineTooLong);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(GeoReadLine(buffer, file), 3);
    EXPECT_STREQ(buffer, "abc");
}

TEST_F(PointFileTest, BadContentAndArguments)
{
    // The explicit length of 10 keeps the text beyond the embedded NUL, where a plain literal
    // would stop after "1 2". The line with the NUL is consumed whole, so the next read gives
    // "ok".
    std::FILE* file = Open(std::string("1 2\0 3\nok\n", 10));
    char buffer[16];
    EXPECT_EQ(GeoReadLine(buffer, file), kGeoReadLineHasNul);
    EXPECT_EQ(GeoReadLine(buffer, file), 2);
    EXPECT_EQ(GeoReadLine(buffer, nullptr), kGeoReadBadArguments);
    // A buffer of one character could hold only the terminator, so it is refused as an argument.
    EXPECT_EQ(GeoReadLine(std::span(buffer).first(1), file), kGeoReadBadArguments);
}

TEST(PointFileLineEndTest, StripLineEnd)
{
    struct Case {
        std::string text;
        int length;
        std::string stripped;
    };
    // All trailing CR and LF characters go, in any mix, while a CR inside the text stays.
    const Case cases[] = {
        {"abc\r\n", 3, "abc"}, {"abc\n\r\n", 3, "abc"}, {"a\rb\n", 3, "a\rb"}, {"\r\n", 0, ""}, {"", 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<char> text(c.text.begin(), c.text.end());
        // The function edits the text in place, so it gets a writable, terminated copy.
        text.push_back('\0');
        EXPECT_EQ(GeoStripLineEnd(text.data()), c.length) << c.text;
        EXPECT_STREQ(text.data(), c.stripped.c_str());
    }
    EXPECT_EQ(GeoStripLineEnd(nullptr), 0);
    EXPECT_EQ(GeoCloseFile(nullptr), nullptr);
}

}  // namespace
