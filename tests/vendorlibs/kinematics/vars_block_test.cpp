/*
 * Checks the text form of a parameter block, with a key, a tab and a value on each line, and the
 * reader that takes range-checked numbers from it. Parsing accepts loose line ends and trailing
 * zeros, while writing gives one fixed form. The reader collects its failure instead of returning
 * it with each call, so a caller can read many values and ask once at the end.
 */
#include "vendorlibs/kinematics/model/vars_block.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace kinematics;
using namespace std::literals;

// The sv suffix keeps the zeros at the end of the literal, which a plain C string would cut off.
// Only the first tab separates key and value, so the description keeps its second one.
TEST(VarsBlock, ReadsPairsKeepsTheirOrderAndWritesCrLf)
{
    VarsBlock vars;
    std::string error;
    // LF or CR LF line ends, a blank line, a tab inside a value and the zero padding of a memory block.
    ASSERT_EQ(VarsBlock::Parse("Dz\t50\nDiameter\t6\r\n\r\nDescription\tBall\tx 50\n\0\0\0"sv, vars, error),
              kOk)
        << error;
    EXPECT_EQ(vars.ToText(), "Dz\t50\r\nDiameter\t6\r\nDescription\tBall\tx 50\r\n");
    ASSERT_NE(vars.Find("DIAMETER"), nullptr);  // keys compare without regard to case
    EXPECT_EQ(*vars.Find("DIAMETER"), "6");
    // Replacing a value keeps the line's place and the key's first spelling, while an unknown key
    // is added at the end.
    vars.Set("diameter", "3");
    vars.Set("Dx", "0.5");
    EXPECT_EQ(vars.ToText(), "Dz\t50\r\nDiameter\t3\r\nDescription\tBall\tx 50\r\nDx\t0.5\r\n");
}

TEST(VarsBlock, RefusesTextThatIsNotAVarsBlock)
{
    // The last text needs its sv suffix, or it would end at the embedded zero and the case would
    // not test it.
    const std::string_view cases[] = {
        "Dz 50\r\n",                // no tab
        "\t50\r\n",                 // no key
        "Dz\t5\x01\r\n",            // control character in a value
        "Dz\t50\r\nA\0B\t1\r\n"sv,  // a zero inside the text
    };
    for (const std::string_view text : cases) {
        VarsBlock vars;
        std::string error;
        EXPECT_EQ(VarsBlock::Parse(text, vars, error), kInvalidFormat) << text;
        EXPECT_FALSE(error.empty());
    }
    VarsBlock vars;
    std::string error;
    EXPECT_EQ(VarsBlock::Parse(std::string(kMaxVarsBlockBytes + 1, 'x'), vars, error), kInvalidFormat);
}

TEST(VarsReader, NamesTheKeyOfTheFirstBadValue)
{
    VarsBlock vars;
    std::string error;
    ASSERT_EQ(VarsBlock::Parse("A\t1.5\r\nB\tabc\r\nC\t7\r\nD\t 2 \r\n", vars, error), kOk);
    struct Case {
        std::function<void(VarsReader&)> read;
        std::string expectedError;
    };
    const Case cases[] = {
        {[](VarsReader& r) { EXPECT_DOUBLE_EQ(r.Number("A", 0, 10), 1.5); }, ""},
        {[](VarsReader& r) { EXPECT_DOUBLE_EQ(r.Number("D", 0, 10), 2.0); }, ""},  // blanks around a number
        {[](VarsReader& r) { EXPECT_DOUBLE_EQ(r.NumberOr("Z", 4.0, 0, 10), 4.0); }, ""},
        {[](VarsReader& r) { r.Number("Z", 0, 10); }, "arm: 'Z' is missing"},
        {[](VarsReader& r) { r.Number("B", 0, 10); }, "arm: 'B' is not a number: 'abc'"},
        {[](VarsReader& r) { r.Integer("A", 0, 10); }, "arm: 'A' is not an integer: '1.5'"},
        {[](VarsReader& r) { r.Integer("C", 0, 5); }, "arm: 'C' = 7 is outside 0 to 5"},
        {[](VarsReader& r) {
             r.Integer("C", 0, 5);
             r.Number("B", 0, 10);
         },
         "arm: 'C' = 7 is outside 0 to 5"},  // the first failure is kept
    };
    // A reader holds on to its first failure, so each case needs a fresh one.
    for (const Case& c : cases) {
        VarsReader reader(vars, "arm");
        c.read(reader);
        EXPECT_EQ(reader.Error(), c.expectedError);
        EXPECT_EQ(reader.Ok(), c.expectedError.empty());
    }
}

TEST(VarsBlock, NumbersReadBackExactly)
{
    // Compared with EXPECT_EQ on purpose: the text must carry enough digits to give back the
    // identical double, even for 0.1, which has no exact binary form.
    for (const double value : {0.1, -62.5, 1.15e-05, 610.04, 1e300}) {
        VarsBlock vars;
        vars.SetNumber("X", value);
        VarsReader reader(vars, "x");
        EXPECT_EQ(reader.Number("X", -1e301, 1e301), value);
    }
}

}  // namespace
