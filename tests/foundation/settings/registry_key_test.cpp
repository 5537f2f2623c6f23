/*
 * Exercises the typed readers and writers of a registry key against raw values stored beside them.
 * A reader leaves its variable alone when the value is missing or has the wrong type or size; the
 * last argument decides whether that failure raises a text or is just returned. Numbers kept as
 * text have their own rules for bad and overflowing input, and they must not depend on the process
 * locale.
 */
#include "foundation/registry_key.h"

#include <array>
#include <clocale>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/error_raising.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::HKEY_LOCAL_MACHINE;
using testing::ElementsAre;

// Gives every test an open key in a registry of its own, so values left by one test cannot be seen
// by the next.
class RegistryKeyTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the key is created, because it tells the registry where its files
        // lie; otherwise the test would work on a registry outside its folder.
        setenv("KELT_ROOT", m_Root.Path().c_str(), 1);
        ASSERT_EQ(m_Key.Create(HKEY_LOCAL_MACHINE, "Software\\Test"), 0u);
    }
    // Reads the stored text past the typed readers, so that the written form itself can be
    // checked.
    std::string Stored(std::string_view name)
    {
        std::string text;
        EXPECT_EQ(m_Key.QueryStringValue(name, text), 0u);
        return text;
    }
    // The text raised by `call`, or "" when it did not raise.
    template <class Call>
    static std::string Raised(Call call)
    {
        try {
            call();
        } catch (const cRaisedError& e) {
            return e.what();
        }
        return "";
    }

    // Declared before m_Key and so destroyed after it: the key is gone before its folder is.
    testsupport::TempFolder m_Root{"kelt-key"};
    cRegistryKey m_Key;
};

TEST_F(RegistryKeyTest, IntegerListsSplitAtRunsOfSeparators)
{
    // "; " and ",," each count as one separator, so three numbers result and no empty item between
    // them.
    m_Key.SetStringValue("List", "12; 7,,3");
    std::array<int32_t, 5> values{};
    EXPECT_EQ(m_Key.ReadLongList("List", values, true), 3u);
    // Places beyond the items found keep what they held, here the zeros from the initialisation.
    EXPECT_THAT(values, ElementsAre(12, 7, 3, 0, 0));

    std::array<int32_t, 2> two{};
    // The size of the array ends the reading: 12 and 7 are taken and the 3 is ignored.
    EXPECT_EQ(m_Key.ReadLongList("List", two, true), 2u);
    std::array<uint8_t, 3> bytes{};
    m_Key.SetStringValue("Bytes", "255,256,-1");
    EXPECT_EQ(m_Key.ReadByteList("Bytes", bytes, false), 3u);
    // Items are cut to their low eight bits rather than refused: 256 becomes 0 and -1 becomes 255.
    EXPECT_THAT(bytes, ElementsAre(255, 0, 255));
    std::array<std::string, 4> texts;
    m_Key.SetStringValue("Font", "Arial;22,400");
    EXPECT_EQ(m_Key.ReadCStringList("Font", texts, false), 3u);
    EXPECT_THAT(texts, ElementsAre("Arial", "22", "400", ""));
}

TEST_F(RegistryKeyTest, ValuesOfTheWrongTypeOrSizeCountAsMissing)
{
    m_Key.SetStringValue("Text", "12");
    m_Key.SetDWORDValue("Number", 70000);
    const uint16_t odd[] = {u'a', u'b'};  // no terminating NUL
    m_Key.SetValue("NoNul", platform::REG_SZ, odd, sizeof odd);
    m_Key.SetStringValue("Long", std::string(300, 'x'));
    // 260 characters are still read, while the 300 above count as missing.
    m_Key.SetStringValue("Longest", std::string(260, 'y'));
    m_Key.SetStringValue("Expand", "%X%", platform::REG_EXPAND_SZ);

    uint32_t dword = 5;
    EXPECT_FALSE(m_Key.ReadDWord("Text", dword, false));
    EXPECT_EQ(dword, 5u);
    uint16_t word = 9;
    // 70000 does not fit into 16 bits. The value is refused, not cut, and the variable keeps its
    // 9.
    EXPECT_FALSE(m_Key.ReadUShort("Number", word, false));
    EXPECT_EQ(word, 9u);
    std::string text = "kept";
    EXPECT_FALSE(m_Key.ReadCString("Number", text, false));
    EXPECT_FALSE(m_Key.ReadCString("NoNul", text, false));
    EXPECT_FALSE(m_Key.ReadCString("Long", text, false));
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(m_Key.ReadCString("Longest", text, false));
    EXPECT_EQ(text.size(), 260u);
    EXPECT_TRUE(m_Key.ReadCString("Expand", text, false));
    // The text comes back as stored; the reader does not expand the variable.
    EXPECT_EQ(text, "%X%");
}

TEST_F(RegistryKeyTest, MandatoryFailuresRaiseTheirTexts)
{
    m_Key.SetDWORDValue("Big", 70000);
    EXPECT_EQ(Raised([&] {
                  uint16_t v;
                  m_Key.ReadUShort("Big", v, true);
              }),
              "Value 'Big' greater than 0xFFFF !");
    EXPECT_EQ(Raised([&] {
                  bool v;
                  m_Key.ReadBool("Nothing", v, true);
              }),
              "Value 'Nothing' not found !");
    std::array<int32_t, 2> list{};
    EXPECT_EQ(Raised([&] { m_Key.ReadLongList("Nothing", list, true); }), "Value 'Nothing' not found !");
    // The same missing list without the mandatory flag raises nothing and reports zero items.
    EXPECT_EQ(m_Key.ReadLongList("Nothing", list, false), 0u);

    cRegistryKey readOnly;
    // Opened for reading alone, so that a write has a reason to fail.
    ASSERT_EQ(readOnly.Open(HKEY_LOCAL_MACHINE, "Software\\Test", platform::KEY_READ), 0u);
    EXPECT_EQ(Raised([&] { readOnly.WriteDWord("X", 1, true); }), "Can not save value 'X' not found !");
    EXPECT_FALSE(readOnly.WriteDWord("X", 1, false));

    // A key that was never opened gives the same text as a missing value.
    cRegistryKey closed;
    EXPECT_EQ(Raised([&] {
                  uint32_t v;
                  closed.ReadDWord("X", v, true);
              }),
              "Value 'X' not found !");
}

TEST_F(RegistryKeyTest, NumbersAreWrittenAndParsedInTheCLocaleWhateverTheProcessLocale)
{
    // A locale with a decimal comma must not change stored or parsed numbers.
    const char* previous = std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_TRUE(m_Key.WriteDouble("Double", 0.1, true));
    // Doubles are stored with six decimals and a point; under the German locale plain formatting
    // would give "0,100000".
    EXPECT_EQ(Stored("Double"), "0.100000");
    EXPECT_TRUE(m_Key.WriteLongList("Longs", std::array<int32_t, 3>{1, 2, 3}, true));
    EXPECT_EQ(Stored("Longs"), "1,2,3");
    EXPECT_TRUE(m_Key.WriteLongText("Long", -12, true));
    EXPECT_EQ(Stored("Long"), "-12");
    EXPECT_TRUE(m_Key.WriteUInt64Text("U64", 18446744073709551615ull, true));
    EXPECT_EQ(Stored("U64"), "18446744073709551615");

    struct Case {
        const char* text;
        double asDouble;
        int32_t asLong;
    };
    // Parsing skips leading blanks and stops at the first character that does not fit. " -1.25e1x"
    // gives -12.5 as a double, but -1 as an integer, which ends at the point. Text without a
    // number gives 0 and still counts as read; integers out of range stop at the 32-bit limits.
    const Case cases[] = {
        {"2.5", 2.5, 2},
        {" -1.25e1x", -12.5, -1},
        {"abc", 0, 0},
        {"", 0, 0},
        {"+7", 7, 7},
        {"99999999999", 99999999999.0, 2147483647},
        {"-99999999999", -99999999999.0, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        m_Key.SetStringValue("N", c.text);
        // Starts at -1 so that the 0 expected for "abc" and for the empty text must have been
        // written by the reader.
        double d = -1;
        int32_t l = -1;
        EXPECT_TRUE(m_Key.ReadDouble("N", d, true));
        EXPECT_TRUE(m_Key.ReadLongText("N", l, true));
        EXPECT_DOUBLE_EQ(d, c.asDouble) << c.text;
        EXPECT_EQ(l, c.asLong) << c.text;
    }
    // setlocale gives null when the locale is not installed; nothing was changed then and nothing
    // needs putting back.
    if (previous) std::setlocale(LC_ALL, "C");

    // Unlike the 32-bit reader, this one keeps the variable when the text is no number or too
    // large, yet still returns true because the value exists.
    uint64_t u64 = 42;
    m_Key.SetStringValue("U", "not a number");
    EXPECT_TRUE(m_Key.ReadUInt64Text("U", u64, true));
    EXPECT_EQ(u64, 42u);
    m_Key.SetStringValue("U", "18446744073709551616");  // one past the range
    EXPECT_TRUE(m_Key.ReadUInt64Text("U", u64, true));
    EXPECT_EQ(u64, 42u);
    m_Key.SetStringValue("U", "1234567890123");
    EXPECT_TRUE(m_Key.ReadUInt64Text("U", u64, true));
    EXPECT_EQ(u64, 1234567890123u);
}

TEST_F(RegistryKeyTest, ListsLongerThanTheirBufferAreNotWritten)
{
    std::vector<std::string> items(100, "abcdef");  // 699 characters joined
    EXPECT_EQ(Raised([&] { m_Key.WriteCStringList("Items", items, true); }),
              "Can not save value 'Items' not found !");
    std::string text;
    // A refused list leaves no value behind, not even a shortened one.
    EXPECT_NE(m_Key.QueryStringValue("Items", text), 0u);
    // 73 items of 6 characters and 72 separators make 438 + 72 = 510, which still fits.
    items.resize(73);  // 510 characters
    EXPECT_TRUE(m_Key.WriteCStringList("Items", items, true));
}

TEST_F(RegistryKeyTest, TypedWritesStoreTheirTypes)
{
    EXPECT_TRUE(m_Key.WriteBool("Bool", true, true));
    EXPECT_TRUE(m_Key.WriteUShort("UShort", 0xFFFF, true));
    // Letters outside ASCII show that the wide text survives storage and reading.
    EXPECT_TRUE(m_Key.WriteString("Wide", u"\u00e9t\u00e9", true));
    bool b = false;
    uint16_t u = 0;
    std::u16string wide;
    EXPECT_TRUE(m_Key.ReadBool("Bool", b, true));
    EXPECT_TRUE(b);
    EXPECT_TRUE(m_Key.ReadUShort("UShort", u, true));
    EXPECT_EQ(u, 0xFFFF);
    EXPECT_TRUE(m_Key.ReadString("Wide", wide, true));
    EXPECT_EQ(wide, u"\u00e9t\u00e9");
    uint32_t raw = 0;
    // Reads the flag as a plain number to show that true is stored as a DWORD of 1.
    EXPECT_EQ(m_Key.QueryDWORDValue("Bool", raw), 0u);
    EXPECT_EQ(raw, 1u);
}

}  // namespace
