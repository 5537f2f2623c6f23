/*
 * Checks the reader and writer of registry text from both sides. Malformed input must give a null
 * tree and an exact message with its line number, while a text laid out as Windows exports it must
 * load with its values merged. The last test goes the other way: it builds a tree by hand, formats
 * it, parses the result and compares names, types and bytes. The parser reports through its return
 * value and an error string that the caller owns.
 */
#include "platform/registry/registry_text.h"

#include <string>

#include <gtest/gtest.h>

namespace platform {
namespace {

// The root that both the parser and the formatter are given; a key section under another root is
// refused.
constexpr std::string_view kRoot = "HKEY_LOCAL_MACHINE";

struct MalformedCase {
    std::string text;
    std::string error;
};

TEST(RegistryText, MalformedLinesAreRefusedWithTheirLineAndReason)
{
    const std::string header = "Windows Registry Editor Version 5.00\n";
    const std::string key = "[HKEY_LOCAL_MACHINE\\K]\n";
    const MalformedCase cases[] = {
        {"REGEDIT4\n", "line 1: expected the header 'Windows Registry Editor Version 5.00'"},
        {header + "\"A\"=dword:1\n", "line 2: value line before the first key section"},
        {header + "[HKEY_CURRENT_USER\\K]\n",
         "line 2: key outside HKEY_LOCAL_MACHINE: 'HKEY_CURRENT_USER\\K'"},
        {header + "[HKEY_LOCAL_MACHINE\\K\n", "line 2: key section without its closing ']'"},
        {header + "[HKEY_LOCAL_MACHINE\\\\K]\n", "line 2: key path with an empty key name"},
        {header + "[-HKEY_LOCAL_MACHINE\\K]\n", "line 2: deleting keys is not allowed in the registry file"},
        {header + key + "\"A\"=-\n", "line 3: deleting values is not allowed in the registry file"},
        {header + key + "\"A=dword:1\n", "line 3: quoted text without its closing quote"},
        {header + key + "\"A\" dword:1\n", "line 3: expected '=' after the value name"},
        {header + key + "\"A\"=\"x\\n\"\n",
         "line 3: bad escape in a quoted text (only \\\\ and \\\" are allowed)"},
        {header + key + "\"A\"=\"x\" junk\n", "line 3: unexpected text after the quoted value"},
        {header + key + "\"A\"=dword:123456789\n", "line 3: bad dword (expected up to 8 hex digits)"},
        {header + key + "\"A\"=hex:01,zz\n", "line 3: bad hex byte 'zz'"},
        {header + key + "\"A\"=hex:01,,02\n", "line 3: bad hex byte ''"},
        {header + key + "\"A\"=hex(c):01\n", "line 3: unknown value type 'hex(c):'"},
        {header + key + "\"A\"=qword:1\n",
         "line 3: unknown value type (expected \"text\", dword:, hex: or hex(n):)"},
        {header + key + "\"A\"=hex:01,\\\n", "line 3: hex data continues past the end of the file"},
        {header + key + "\"A\"=\"\xC3\x28\"\n", "line 3: text is not valid UTF-8"},
        {header + key + "garbage\n", "line 3: expected a key section or a value line"},
    };
    for (const MalformedCase& c : cases) {
        // A new string for each case, so that a message left by the case before cannot satisfy the
        // comparison.
        std::string error;
        EXPECT_EQ(ParseRegistryText(c.text, kRoot, error), nullptr) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(RegistryText, AcceptsTheLayoutOfAWindowsExport)
{
    // Puts together a byte order mark, CRLF line ends, a blank line, a comment, hex data continued
    // over two lines and the same key spelled in two ways.
    std::string text =
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; a comment\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Halvik]\r\n"
        "\"Blob\"=hex:01,02,\\\r\n"
        "  03,FF\r\n"
        "\"None\"=hex(0):\r\n"
        "\"Count\"=dword:0000000A\r\n"
        "[hkey_local_machine\\SOFTWARE\\halvik]\r\n"
        "\"Count\"=dword:0000000b\r\n";
    std::string error;
    auto root = ParseRegistryText(text, kRoot, error);
    ASSERT_NE(root, nullptr) << error;
    const RegNode* key = root->FindSubKey("software")->FindSubKey("HALVIK");
    ASSERT_NE(key, nullptr);
    // Lookup ignores case, and the second section adds to the key already there, which keeps the
    // spelling it was first given.
    EXPECT_EQ(key->name, "Halvik");
    EXPECT_EQ(key->FindValue("Blob")->data.bytes, (std::vector<uint8_t>{1, 2, 3, 0xFF}));
    EXPECT_EQ(key->FindValue("None")->data.type, REG_NONE);
    EXPECT_TRUE(key->FindValue("None")->data.bytes.empty());
    // A value given twice keeps the last one.
    EXPECT_EQ(key->FindValue("Count")->data.bytes, (std::vector<uint8_t>{11, 0, 0, 0}));
    // Blob, None and Count: the second Count replaced the first instead of being added beside it.
    EXPECT_EQ(key->values.size(), 3u);

    // Empty text is accepted as a tree, although text that starts with anything but the header is
    // refused.
    EXPECT_NE(ParseRegistryText("", kRoot, error), nullptr);
}

TEST(RegistryText, FormattedTextParsesToTheSameTree)
{
    RegNode root;
    root.name = "HKEY_LOCAL_MACHINE";
    // The name holds a quote and a closing bracket, so the parser must not end the section at the
    // first ']'. The reference points into the root and is used to the end, so no further child is
    // added to the root.
    RegNode& key = root.AddSubKey("A\"b]");
    key.values.push_back({"quote\"and\\slash", {REG_SZ, {'x', 0, 0, 0}}});
    key.values.push_back({"odd", {REG_SZ, {'x', 0, 0}}});  // not a proper text: kept as bytes
    // Two bytes are too few for a dword: line, so the formatter needs another form that keeps both
    // the type and the bytes.
    key.values.push_back({"shortdword", {REG_DWORD, {1, 2}}});
    key.AddSubKey("Empty");
    std::string text = FormatRegistryText(root, kRoot);

    std::string error;
    auto parsed = ParseRegistryText(text, kRoot, error);
    ASSERT_NE(parsed, nullptr) << error << "\n" << text;
    const RegNode* back = parsed->FindSubKey("A\"b]");
    ASSERT_NE(back, nullptr) << text;
    // Stops here on a wrong count, since the loop below indexes three values.
    ASSERT_EQ(back->values.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back->values[i].name, key.values[i].name);
        EXPECT_EQ(back->values[i].data.type, key.values[i].data.type);
        EXPECT_EQ(back->values[i].data.bytes, key.values[i].data.bytes);
    }
    EXPECT_NE(back->FindSubKey("Empty"), nullptr);
}

}  // namespace
}  // namespace platform
