/*
 * Pins down how typed cells, and the named lists that hold them, turn text into values and back. A
 * cell's type, given when it is made, decides how Parse reads, how ToText writes and which
 * conversions raise; m_bSet tells whether a text was taken in completely. A list hands each "name
 * = value" line to the cell of that name, so the cells must be added before a block is read, and
 * it writes them out in name order. RaisedText gives the text of a raised error for comparison.
 */
#include "foundation/variables/variable_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/foundation/raised_text.h"

namespace {

std::string Text(const cVariable& variable, std::optional<std::string_view> doubleFormat = std::nullopt)
{
    std::string out;
    return variable.ToText(out, " ; ", doubleFormat);
}

cVariable Parsed(uint32_t type, std::string_view text)
{
    cVariable variable(type);
    variable.Parse(text);
    return variable;
}

platform::SystemTime Date(int year, int month, int day, int hour, int minute, int second)
{
    platform::SystemTime t = kZeroSystemTime;
    t.wYear = static_cast<uint16_t>(year);
    t.wMonth = static_cast<uint16_t>(month);
    t.wDay = static_cast<uint16_t>(day);
    t.wHour = static_cast<uint16_t>(hour);
    t.wMinute = static_cast<uint16_t>(minute);
    t.wSecond = static_cast<uint16_t>(second);
    return t;
}

TEST(VariableText, ScalarsAreWrittenInTheirFixedForms)
{
    struct Case {
        const char* what;
        std::function<void(cVariable&)> fill;
        uint32_t type;
        std::optional<std::string_view> doubleFormat;
        std::string expected;
    };
    // Type 12 is not a supported type: writing such a cell gives a fixed text, whereas Parse
    // raises for it.
    const std::vector<Case> cases = {
        {"empty", [](cVariable&) {}, VT_EMPTY_VALUE, std::nullopt, "?"},
        {"double default", [](cVariable& v) { v.m_dValue = 1.5; }, VT_DOUBLE, std::nullopt, "1.50000000"},
        {"double format", [](cVariable& v) { v.m_dValue = 1.5; }, VT_DOUBLE, "%.3lf", "1.500"},
        {"negative int", [](cVariable& v) { v.m_iValue = -42; }, VT_INT, std::nullopt, "-42"},
        {"uint64 max", [](cVariable& v) { v.m_ullValue = std::numeric_limits<uint64_t>::max(); }, VT_UINT64,
         std::nullopt, "18446744073709551615"},
        {"date", [](cVariable& v) { v.m_DateTime = Date(2024, 3, 7, 8, 5, 9); }, VT_DATE_TIME, std::nullopt,
         "03/07/2024 08:05:09"},
        {"text", [](cVariable& v) { v.m_sText = "a ; b"; }, VT_TEXT, std::nullopt, "a ; b"},
        {"raw text", [](cVariable& v) { v.m_sRawText = "raw"; }, VT_RAW_TEXT, std::nullopt, "raw"},
        {"unknown type", [](cVariable&) {}, 12, std::nullopt, "Unsupported type !"},
    };
    for (const auto& c : cases) {
        cVariable variable(c.type);
        c.fill(variable);
        EXPECT_EQ(Text(variable, c.doubleFormat), c.expected) << c.what;
    }
}

// An empty piece before the last one still counts as an element, so "1;;3" gives 1, 0, 3. A last
// piece that is empty or blank adds nothing and leaves the cell unset: "1;2;" keeps 1 and 2, but
// m_bSet is false and m_sRawText is empty. The count alone therefore does not show a complete
// list.
TEST(VariableParse, ListsSplitAtSemicolonsAndOnlyACompleteTextSetsTheCell)
{
    struct Case {
        uint32_t type;
        std::string text;
        std::string expected;
        std::size_t count;
        bool set;
    };
    // In a list, "-1" wraps to the largest unsigned 64-bit value and "x" reads as 0. List doubles
    // are written in a short form such as 1e+06, unlike a single double cell with its fixed
    // decimals.
    const std::vector<Case> cases = {
        {VT_INT_LIST, "1;;3", "1 ; 0 ; 3", 3, true},
        {VT_INT_LIST, "1;2;", "1 ; 2", 2, false},
        {VT_INT_LIST, "1;2;   ", "1 ; 2", 2, false},
        {VT_INT_LIST, "", "", 0, false},
        {VT_DOUBLE_LIST, "1.5; 2.25 ;abc;1e6", "1.5 ; 2.25 ; 0 ; 1e+06", 4, true},
        // Inner text pieces stay as cut; only the last one is trimmed.
        {VT_TEXT_LIST, " a ; b ;;  c  ", " a  ;  b  ;  ; c", 4, true},
        {VT_UINT64_LIST, "18446744073709551615;-1;x", "18446744073709551615 ; 18446744073709551615 ; 0", 3,
         true},
    };
    for (const auto& c : cases) {
        const cVariable variable = Parsed(c.type, c.text);
        EXPECT_EQ(Text(variable), c.expected) << c.text;
        EXPECT_EQ(variable.GetCount(), c.count) << c.text;
        EXPECT_EQ(variable.m_bSet, c.set) << c.text;
        EXPECT_EQ(variable.m_sRawText, c.set ? c.text : "") << c.text;
    }
}

// Parse does not empty a list first. A cell that is to hold only the new text needs Free before
// it, as in the block test below.
TEST(VariableParse, ParsingAListAgainAppendsToIt)
{
    cVariable variable(VT_INT_LIST);
    variable.Parse("1;2");
    variable.Parse("3");
    EXPECT_EQ(Text(variable), "1 ; 2 ; 3");
}

// A piece without "=" is stored as the value of "Name", so "c" ends up there. Capitals sort before
// small letters, which puts "Name" in front of "a". Each piece is split at its first "=", so "ID =
// 12=3" has the value "12=3" until "ID = 7" replaces it.
TEST(VariableParse, MapItemsAreTrimmedAndWrittenInNameOrder)
{
    const cVariable variable = Parsed(VT_TEXT_MAP, "a = 1; b=2; c");
    ASSERT_EQ(variable.GetCount(), 3u);
    EXPECT_EQ(variable.m_pMap->at("Name"), "c");
    EXPECT_EQ(Text(variable), "Name = c ; a = 1 ; b = 2");
    EXPECT_TRUE(variable.m_bSet);

    // A value keeps its own "=" signs; a repeated name replaces the value.
    const cVariable again = Parsed(VT_TEXT_MAP, "ID = 12=3; ID = 7; X=");
    EXPECT_EQ(Text(again), "ID = 7 ; X = ");
}

// Pieces are stored one by one, so an error half way leaves the earlier ones in the map:
// "a=1;;b=2" raises at the empty piece with a stored and b not read. m_bSet stays false, which
// marks the content as incomplete.
TEST(VariableParse, BadMapItemsRaiseAndKeepWhatWasAddedBefore)
{
    struct Case {
        std::string text;
        std::string raised;
        std::size_t countAfter;
    };
    // An inner piece is searched for "=" before it is trimmed. In " =2" the sign is at position 1,
    // so the name is one blank; trimming leaves it empty, which has its own error text.
    const std::vector<Case> cases = {
        {"=x", "Property name has not been found", 0},
        {"a=1;;b=2", "Property name has not been found", 1},
        {"a=1;   ;b=2", "Property name has not been found", 1},
        {"a=1; =2;b=3", "Property name is empty", 1},
        // The last piece is trimmed first, so it then begins with "=".
        {"a=1; =2", "Property name has not been found", 1},
    };
    for (const auto& c : cases) {
        cVariable variable(VT_TEXT_MAP);
        EXPECT_EQ(RaisedText([&] { variable.Parse(c.text); }), c.raised) << c.text;
        EXPECT_EQ(variable.GetCount(), c.countAfter) << c.text;
        EXPECT_FALSE(variable.m_bSet) << c.text;
    }
}

// An invalid date does not raise: it becomes kZeroSystemTime and m_bSet is still true, so a caller
// has to compare with that value to notice it.
TEST(VariableParse, DatesAreReadMonthFirstAndInvalidOnesBecomeZero)
{
    struct Case {
        std::string text;
        platform::SystemTime expected;
    };
    // Rows on both sides of a limit fix the ranges: year 1900 is accepted and 1899 is not,
    // 23:59:59 is accepted, but hour 24, minute 60 and second 60 are not. Text after the seconds
    // is ignored.
    const std::vector<Case> cases = {
        {"03/07/2024 08:05:09", Date(2024, 3, 7, 8, 5, 9)},
        {"  3/7/2024  8:5:9 trailing", Date(2024, 3, 7, 8, 5, 9)},
        {"03/07/2024", Date(2024, 3, 7, 0, 0, 0)},  // fields not read count as 0
        {"12/31/1900 23:59:59", Date(1900, 12, 31, 23, 59, 59)},
        {"13/07/2024 08:05:09", kZeroSystemTime},
        {"00/07/2024 08:05:09", kZeroSystemTime},
        {"03/32/2024 08:05:09", kZeroSystemTime},
        {"03/07/1899 08:05:09", kZeroSystemTime},
        {"03/07/2024 24:05:09", kZeroSystemTime},
        {"03/07/2024 08:60:09", kZeroSystemTime},
        {"03/07/2024 08:05:60", kZeroSystemTime},
        {"03/07/2024 -1:05:09", kZeroSystemTime},
        {"03-07-2024 08:05:09", kZeroSystemTime},
        {"", kZeroSystemTime},
    };
    for (const auto& c : cases) {
        cVariable variable(VT_DATE_TIME);
        // Starts from a date with every field non-zero, so a field that Parse leaves alone differs
        // from one it sets to zero.
        variable.m_DateTime = Date(2000, 1, 1, 1, 1, 1);
        variable.m_DateTime.wDayOfWeek = 4;
        variable.m_DateTime.wMilliseconds = 321;
        variable.Parse(c.text);
        platform::SystemTime expected = c.expected;
        if (!(expected == kZeroSystemTime)) {
            // A valid date keeps the day of week and the milliseconds.
            expected.wDayOfWeek = 4;
            expected.wMilliseconds = 321;
        }
        EXPECT_EQ(variable.m_DateTime, expected) << c.text;
        EXPECT_TRUE(variable.m_bSet) << c.text;
    }
}

// Leading blanks are skipped and reading stops at the first character that does not fit, so "
// 2.5e3x" gives 2500. A text without a number gives 0 for int and double, and an int too large for
// 32 bits is held at the maximum instead of wrapping.
TEST(VariableParse, NumbersAreReadAsTheCConversionsDo)
{
    EXPECT_EQ(Parsed(VT_INT, "  42abc").m_iValue, 42);
    EXPECT_EQ(Parsed(VT_INT, "-17").m_iValue, -17);
    EXPECT_EQ(Parsed(VT_INT, "x").m_iValue, 0);
    EXPECT_EQ(Parsed(VT_INT, "99999999999").m_iValue, std::numeric_limits<int32_t>::max());
    EXPECT_DOUBLE_EQ(Parsed(VT_DOUBLE, " 2.5e3x").m_dValue, 2500.0);
    EXPECT_DOUBLE_EQ(Parsed(VT_DOUBLE, "abc").m_dValue, 0.0);
    EXPECT_EQ(Parsed(VT_UINT64, "18446744073709551615").m_ullValue, std::numeric_limits<uint64_t>::max());

    // A 64-bit text that does not begin with a number keeps the value.
    cVariable variable(VT_UINT64);
    variable.m_ullValue = 77;
    variable.Parse("n/a");
    EXPECT_EQ(variable.m_ullValue, 77u);
    EXPECT_TRUE(variable.m_bSet);

    EXPECT_EQ(RaisedText([] { Parsed(12, "1"); }), "Unsupported format 12");
}

// Conversion cuts a fraction off towards zero, -2.7 to -2 and 3.9 to 3, and holds a double above
// the int range at the maximum. The target cell keeps its type.
TEST(VariableConvert, NumbersGoIntoTheCellsTypeOrRaise)
{
    cVariable asInt(VT_INT);
    asInt.ConvertDouble(-2.7);
    EXPECT_EQ(asInt.m_iValue, -2);
    asInt.ConvertDouble(1e300);
    EXPECT_EQ(asInt.m_iValue, std::numeric_limits<int32_t>::max());

    cVariable asUInt64(VT_UINT64);
    asUInt64.ConvertDouble(3.9);
    EXPECT_EQ(asUInt64.m_ullValue, 3u);
    // Widened to 64 bits, -1 has all bits set, so as an unsigned value it becomes 2^64 - 1.
    asUInt64.ConvertInt(-1);
    EXPECT_EQ(asUInt64.m_ullValue, std::numeric_limits<uint64_t>::max());

    cVariable asDouble(VT_DOUBLE);
    asDouble.ConvertInt(-3);
    EXPECT_DOUBLE_EQ(asDouble.m_dValue, -3.0);

    cVariable empty(VT_EMPTY_VALUE);
    EXPECT_EQ(RaisedText([&] { empty.ConvertInt(1); }), "Unknown destination type");
    cVariable text(VT_TEXT);
    EXPECT_EQ(RaisedText([&] { text.ConvertDouble(1.0); }), "Impossible to convert value");
    EXPECT_EQ(RaisedText([&] { text.ConvertDateTime(kZeroSystemTime); }), "Impossible to convert value");
    EXPECT_EQ(RaisedText([&] { text.SetIntStrict(1); }), "Types are differents");
    EXPECT_EQ(RaisedText([&] { asInt.SetStringStrict("x"); }), "Types are differents");
}

// A count of 0 stands both for a list that was never parsed and for a plain text cell. A date cell
// raises instead, as an unknown type does.
TEST(VariableCount, ListsNeverParsedCountZeroAndDatesRaise)
{
    EXPECT_EQ(cVariable(VT_DOUBLE_LIST).GetCount(), 0u);
    EXPECT_EQ(cVariable(VT_TEXT_MAP).GetCount(), 0u);
    EXPECT_EQ(cVariable(VT_TEXT).GetCount(), 0u);
    EXPECT_EQ(RaisedText([] { cVariable(VT_DATE_TIME).GetCount(); }), "Unsupported format 9");
    EXPECT_EQ(RaisedText([] { cVariable(40).GetCount(); }), "Unsupported format 40");
}

// Free drops the values, the raw text and the set mark but leaves the type, so the cell can be
// parsed again in the same way. Clear also takes the type back to VT_EMPTY_VALUE, after which
// number conversions raise.
TEST(VariableClear, ClearResetsTheTypeAndFreeKeepsIt)
{
    cVariable variable = Parsed(VT_INT_LIST, "1;2");
    variable.Free();
    EXPECT_EQ(variable.m_dwType, VT_INT_LIST);
    EXPECT_EQ(variable.m_pIntList, nullptr);
    EXPECT_FALSE(variable.m_bSet);
    EXPECT_EQ(variable.m_sRawText, "");
    variable.Clear();
    EXPECT_EQ(variable.m_dwType, VT_EMPTY_VALUE);
}

TEST(VariableListSet, SetOperationsKeepAnExistingCellsType)
{
    cVariableList list;
    list.Add("Text", std::make_unique<cVariable>(VT_TEXT));
    list.Add("Count", std::make_unique<cVariable>(VT_INT));
    list.Get("Count").m_iValue = 9;
    list.Get("Count").m_bSet = false;

    // The name exists, so the number has to go into its text cell; the cell is not replaced by an
    // integer one.
    EXPECT_EQ(RaisedText([&] { list.SetInt("Text", 5); }), "Impossible to convert value");
    // SetString replaces the text member of any type; the integer stays.
    list.SetString("Count", "ignored");
    EXPECT_EQ(list.Get("Count").m_iValue, 9);
    EXPECT_EQ(list.Get("Count").m_sText, "ignored");
    EXPECT_TRUE(list.Get("Count").m_bSet);

    list.SetDouble("Count", 4.9);
    EXPECT_EQ(list.Get("Count").m_iValue, 4);

    // New names get cells of the matching type.
    list.SetInt("NewInt", 3);
    list.SetDouble("NewDouble", 0.25);
    list.SetDateTime("NewDate", Date(2024, 3, 7, 8, 5, 9));
    list.SetString("NewText", "t");
    EXPECT_EQ(list.Get("NewInt").m_dwType, VT_INT);
    EXPECT_EQ(list.Get("NewDouble").m_dwType, VT_DOUBLE);
    EXPECT_EQ(list.Get("NewDate").m_dwType, VT_DATE_TIME);
    EXPECT_EQ(list.Get("NewText").m_dwType, VT_TEXT);
    EXPECT_TRUE(list.Get("NewInt").m_bSet);

    // Get raises for an unknown name and does not add it, so ask Exists or ExistsByString first
    // when a name may be absent.
    EXPECT_EQ(RaisedText([&] { list.Get("Missing"); }), "Item 'Missing' doesn't exist");
    EXPECT_FALSE(list.ExistsByString("Missing"));
    EXPECT_TRUE(list.Exists("NewText"));
}

TEST(VariableListSet, VariantsByType)
{
    cVariableList list;
    sVariant i8;
    i8.vt = VT_I8;
    i8.llVal = 0x100000005LL;  // only the low 32 bits are kept
    list.SetFromVariant("I8", i8);
    EXPECT_EQ(list.Get("I8").m_iValue, 5);

    sVariant r4;
    r4.vt = VT_R4;
    r4.dblVal = 0.5;
    list.SetFromVariant("R4", r4);
    EXPECT_DOUBLE_EQ(list.Get("R4").m_dValue, 0.5);

    sVariant text;
    text.vt = VT_BSTR;
    text.bstrVal = "Intel";
    list.SetFromVariant("Name", text);
    EXPECT_EQ(list.Get("Name").m_sText, "Intel");

    sVariant flag;
    flag.vt = VT_BOOL;
    EXPECT_EQ(RaisedText([&] { list.SetFromVariant("Flag", flag); }), "Unsupported type 11");
    EXPECT_FALSE(list.Exists("Flag"));
}

// U+10000 is the surrogate pair D800 DC00 in UTF-16, and D800 is below E000, so it comes before
// U+E000. Ordering by UTF-8 bytes would turn this round, since F0 is above EE, and would change
// the line order of written lists.
TEST(VariableListText, NamesAreOrderedByUtf16CodeUnits)
{
    cVariableList list;
    list.SetString("b", "2");
    list.SetString("a", "1");
    list.SetString("Name", "n");
    list.SetString("\xEE\x80\x80", "private use U+E000");
    list.SetString("\xF0\x90\x80\x80", "U+10000");
    std::string out;
    EXPECT_EQ(list.ToText(out, ";", false, "="),
              "Name=n;a=1;b=2;\xF0\x90\x80\x80=U+10000;\xEE\x80\x80=private use U+E000;");
    EXPECT_EQ(cVariableList().ToText(out, "\r\n", false, " = "), "");
    EXPECT_EQ(out, "");
}

// A date counts as numeric here and is written. The separator follows each item, the last one too,
// so the text ends with ";".
TEST(VariableListText, NumericOnlySkipsTextsListsAndMaps)
{
    cVariableList list;
    list.SetInt("Int", 1);
    list.SetDouble("Real", 2);
    list.SetDateTime("When", Date(2024, 3, 7, 8, 5, 9));
    list.SetString("Text", "t");
    auto map = std::make_unique<cVariable>(VT_TEXT_MAP);
    map->Parse("k=v");
    list.Add("Map", std::move(map));
    std::string out;
    EXPECT_EQ(list.ToText(out, ";", true, "="), "Int=1;Real=2.00000000;When=03/07/2024 08:05:09;");
}

// A header as the calibration data set declares it: every variable typed first,
// then filled from the text.
void Declare(cVariableList& list)
{
    // The order of this table does not affect the output, which goes by name, but a name left out
    // would make ParseBlock raise for its line.
    const std::vector<std::pair<const char*, uint32_t>> declared = {
        {"Type", VT_TEXT},
        {"Arm ID", VT_INT},
        {"Ambient temperature", VT_DOUBLE},
        {"Components identifiers", VT_UINT64_LIST},
        {"Creation date", VT_DATE_TIME},
        {"Encoders temperatures", VT_DOUBLE_LIST},
        {"Body content", VT_TEXT_LIST},
        {"Angles calculation method", VT_INT_LIST},
        {"Probe", VT_TEXT_MAP},
        {"Serial", VT_UINT64},
        {"Raw", VT_RAW_TEXT},
    };
    for (const auto& [name, type] : declared) list.Add(name, std::make_unique<cVariable>(type));
}

// Writes a filled list, reads that text into a second list with the same declarations and expects
// the same text again. The values include the largest 64-bit number, negative numbers and a map
// whose text has its own "=" and ";" signs.
TEST(VariableListBlock, TextRoundTripsThroughTheBlockReader)
{
    cVariableList written;
    Declare(written);
    written.Get("Type").Parse("probe calibration");
    written.Get("Arm ID").Parse("-12");
    written.Get("Ambient temperature").Parse("21.125");
    written.Get("Components identifiers").Parse("1;18446744073709551615;42");
    written.Get("Creation date").Parse("12/31/2023 23:59:58");
    written.Get("Encoders temperatures").Parse("20.5;21.25;-3");
    written.Get("Body content").Parse("POS;ANG;TS");
    written.Get("Angles calculation method").Parse("1;2;3");
    written.Get("Probe").Parse("ID = 123456789012; Name = Ball 6mm");
    written.Get("Serial").Parse("987654321987");
    written.Get("Raw").Parse("raw text");

    std::string block;
    written.ToText(block, "\r\n", false, " = ");
    EXPECT_NE(block.find("Probe = ID = 123456789012 ; Name = Ball 6mm\r\n"), std::string::npos);

    cVariableList read;
    Declare(read);
    std::size_t line = 0;
    read.ParseBlock(block, line);
    EXPECT_EQ(line, 11u);
    // Text list elements other than the last keep the blanks of the " ; " separator,
    // so that list is compared by its elements; everything else reads back exactly.
    EXPECT_EQ(*read.Get("Body content").m_pTextList, (std::vector<std::string>{"POS ", " ANG ", "TS"}));
    // Without Free the second Parse would append to the three elements already there and give six.
    read.Get("Body content").Free();
    read.Get("Body content").Parse("POS;ANG;TS");
    std::string again;
    EXPECT_EQ(read.ToText(again, "\r\n", false, " = "), block);
    EXPECT_EQ(read.Get("Components identifiers").m_pUInt64List->at(1), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(read.Get("Probe").m_pMap->at("ID"), "123456789012");
}

// ParseBlock stops at the first bad line and leaves the counter on it, counted from 1, so a caller
// can report the place. Both \r\n and a single \n end a line.
TEST(VariableListBlock, BadLinesRaiseTheirTextsWithTheLineNumber)
{
    struct Case {
        std::string block;
        std::string raised;
        std::size_t line;
    };
    // A "=" at the very start means that there is no name at all, while blanks before it form a
    // name that is trimmed to nothing and then not found. An error from a cell's own Parse, as
    // with "a=1;;b", comes through with its text unchanged.
    const std::vector<Case> cases = {
        {"Arm ID = 1\r\n\r\nType = x\r\n", "Line empty", 2},
        {"Arm ID = 1\nType x\n", "'=' not found", 2},
        {"= 5\n", "Invalid ID size", 1},
        {"Arm ID = 1\nType = a\nUnknown = 5\n", "'Unknown' variable is not supported", 3},
        {"  = 5", "'' variable is not supported", 1},
        {"Probe = a=1;;b", "Property name has not been found", 1},
    };
    for (const auto& c : cases) {
        cVariableList list;
        Declare(list);
        std::size_t line = 0;
        EXPECT_EQ(RaisedText([&] { list.ParseBlock(c.block, line); }), c.raised) << c.block;
        EXPECT_EQ(line, c.line) << c.block;
    }
}

// Blanks around the name and the value are dropped, but those inside the text stay. The int cell
// reads 17 and ignores "apples", where a text cell would keep the whole value.
TEST(VariableListBlock, TheDeclaredTypeDecidesHowAValueIsRead)
{
    cVariableList list;
    Declare(list);
    list.ParseLine("  Arm ID  =   17 apples  ");
    list.ParseLine("Type =  spaced text  ");
    EXPECT_EQ(list.Get("Arm ID").m_iValue, 17);
    EXPECT_EQ(list.Get("Type").m_sText, "spaced text");
    EXPECT_EQ(RaisedText([&] { list.ParseLine(""); }), "Line empty");
}

}  // namespace
