/*
 * Tests cTransEngine from the outside: translation files are written to a temporary folder and
 * loaded with AddFile, then texts, return codes and log lines are compared. The fixture gives each
 * test its own folder, log capture and engine, so a test starts with no file loaded and no
 * language selected. Errors() reduces the captured log to its error lines, which shows whether a
 * failure was reported or passed in silence. FakeMenu and FakeWindow take the place of desktop
 * objects and record what the engine sets. ScopedLocale changes the environment for tests in which
 * the user's locale decides the language.
 */
#include "foundation/translation/trans_engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "foundation/result_codes.h"
#include "foundation/translation/trans_line.h"
#include "platform/text.h"
#include "platform/win32_error.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/foundation/raised_text.h"
#include "tests/support/temp_folder.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Writes `text` (UTF-8, "\n" line ends) as a translation file: UTF-16LE with the
// byte-order mark unless told otherwise.
void WriteTrans(const std::filesystem::path& path, std::string_view text, bool withMark = true)
{
    // FF FE is the byte-order mark of UTF-16LE. Without it the text is encoded in the same way,
    // and AddFile is expected to refuse the file with kErrorInvalidData.
    std::string bytes = withMark ? std::string("\xFF\xFE") : std::string();
    for (char16_t unit : platform::Utf8ToUtf16(text)) {
        // The low byte goes first: "A" (0x0041) is written as 41 00. A character beyond 16 bits
        // arrives as two units and needs no special case.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Sets LC_ALL for one test and puts the old value back.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* value)
    {
        // Copied at once, because setenv may invalidate the pointer that getenv returned. m_old
        // stays empty if the variable was not set, which is different from being set to an empty
        // text; the destructor then removes it again.
        if (const char* old = std::getenv("LC_ALL")) m_old = old;
        setenv("LC_ALL", value, 1);
    }
    ~ScopedLocale()
    {
        if (m_old)
            setenv("LC_ALL", m_old->c_str(), 1);
        else
            unsetenv("LC_ALL");
    }
    // A copy would put the old value back a second time, possibly while another value is meant to
    // be in force.
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    std::optional<std::string> m_old;
};

const char* const kCommon =
    "id\tName\ten-US\tfr-FR\r\n"
    "// dialog words\n"
    "ID_OK\t100\tOK\tD'accord\n"
    "ID_CANCEL\t0\tCancel\tAnnuler\n"
    "ID_CLOSE\t0\tClose\r\n"
    "   \t  \n"
    "ID_QUIT\t200\tQuit\t\n"
    "  // indented comment\n"
    "ID_FILE\t201\tFile\tFich\rier\textra column\n"
    "ID_ESCAPES\t300\ta\\tb\\qc\\nd\\\\e\\\"f\\\xC3\xA9g\\\tx\n";

class TransEngine : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return (m_folder.Path() / name).string(); }
    // Returns the full path, so the call can stand directly in AddFile. Writing the same name
    // again replaces the file, which the tests with several cases rely on.
    std::string Write(const char* name, std::string_view text, bool withMark = true)
    {
        WriteTrans(Path(name), text, withMark);
        return Path(name);
    }
    std::vector<std::string> Errors() const
    {
        std::vector<std::string> errors;
        // Log lines start with their level. The six characters of "Error|" are cut off, and lines
        // of another level are left out.
        for (const auto& line : m_log.Lines())
            if (line.rfind("Error|", 0) == 0) errors.push_back(line.substr(6));
        return errors;
    }

    // Members are built in this order and destroyed in reverse, so the log capture exists before
    // the engine and outlives it.
    testsupport::TempFolder m_folder;
    testsupport::GlobalLogCapture m_log;
    cTransEngine m_engine;
};

TEST_F(TransEngine, LooksUpTextsInTheSelectedLanguageWithFallback)
{
    ASSERT_EQ(m_engine.AddFile(Write("common.trans", kCommon), false), 0u);
    EXPECT_THAT(m_engine.GetLanguages(), ElementsAre("en-US", "fr-FR"));
    ASSERT_EQ(m_engine.SetLanguageID("fr-FR"), 0u);
    EXPECT_EQ(m_engine.GetCurrentLanguage(), 1);

    // Where the French text is absent or empty, the expected text is the one of the first
    // language.
    const std::vector<std::pair<uint32_t, std::string>> french = {
        {100, "D'accord"}, {101, "Annuler"}, {102, "Close"},  // no French text
        {200, "Quit"},                                        // empty French text
        {201, "Fichier"},                                     // CR ignored, extra column ignored
    };
    for (const auto& [id, text] : french) EXPECT_EQ(m_engine.GetString(id), text) << id;
    // The second argument names the language by its index and overrides the selected one: 0 is
    // en-US although fr-FR is in force.
    EXPECT_EQ(m_engine.GetString(101, 0), "Cancel");
    EXPECT_EQ(m_engine.FindEntry(101)->sConstantName, "ID_CANCEL");
    EXPECT_EQ(m_engine.FindEntry(101)->dwLine, 4u);
    EXPECT_THAT(m_engine.GetLoadedFiles(),
                ElementsAre(std::pair<const uint32_t, std::string>(0, Path("common.trans"))));
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(TransEngine, EscapesInTexts)
{
    ASSERT_EQ(m_engine.AddFile(Write("common.trans", kCommon), false), 0u);
    // \t is a TAB, \q and \é drop both characters, a final lone backslash is dropped
    // (the TAB after it ends the text).
    EXPECT_EQ(m_engine.GetString(300, 0), "a\tbc\nd\\e\"fg");
    EXPECT_EQ(UnescapeTransText("x\\ry\\"), "x\ry");
}

TEST_F(TransEngine, FormatErrorsAreLoggedWithTheirLineAndKeepEarlierEntries)
{
    struct Case {
        const char* what;
        std::string text;
        std::string error;
        std::vector<uint32_t> loaded;
    };
    const std::string header = "id\tName\ten-US\tfr-FR\n";
    const std::vector<Case> cases = {
        {"comment before the header",
         "// first\n" + header + "A\t1\tx\n",
         "cTransEngine::AddFile(2) - No language IDs found",
         {}},
        {"header without id", "key\tName\ten-US\n", "cTransEngine::AddFile(1) - Header is invalid", {}},
        {"header of one column", "id\n", "cTransEngine::AddFile(1) - Header is invalid", {}},
        {"line without constant name",
         header + "A\t1\tx\n\t2\ty\n",
         "cTransEngine::AddFile(3) - Constant not set",
         {1}},
        {"line without id",
         header + "A\t1\tx\nB\n",
         "cTransEngine::AddFile(3) - Translation has no value",
         {1}},
        {"id 0 on the first data line",
         header + "A\t0\tx\n",
         "cTransEngine::AddFile(2) - Translation has no value",
         {}},
        {"empty reference text",
         header + "A\t1\tx\nB\t2\t\tfr\n",
         "cTransEngine::AddFile(3) - Reference translation missing",
         {1}},
        {"no texts at all",
         header + "B\t2\n",
         "cTransEngine::AddFile(2) - Reference translation missing",
         {}},
        {"id used twice",
         header + "A\t5\tx\nB\t5\ty\n",
         "cTransEngine::AddFile(3) - A translation is already using value 5",
         {5}},
        {"line too long",
         header + "A\t1\tx\nB\t2\t" + std::string(16381, 'y') + "\n",
         "cTransEngine::AddFile(3) - Line is longer than 16384 characters",
         {1}},
    };
    // Each case needs its own engine. Entries read before an error stay loaded, so with a shared
    // engine id 1 of one case would already be in use in the next. The overlong line has 4 + 16381
    // = 16385 characters, one more than allowed.
    for (const auto& c : cases) {
        cTransEngine engine;
        testsupport::GlobalLogCapture log;
        EXPECT_EQ(engine.AddFile(Write("bad.trans", c.text), false), cTransEngine::kTransError) << c.what;
        std::vector<std::string> errors;
        for (const auto& line : log.Lines())
            if (line.rfind("Error|", 0) == 0) errors.push_back(line.substr(6));
        EXPECT_THAT(errors, ElementsAre(c.error)) << c.what;
        for (uint32_t id : c.loaded) EXPECT_NE(engine.FindEntry(id), nullptr) << c.what;
        // The file itself does not count as loaded, even if some of its entries do.
        EXPECT_TRUE(engine.GetLoadedFiles().empty()) << c.what;
    }
}

TEST_F(TransEngine, ALineOfExactlyTheLongestLengthIsRead)
{
    // The line starts with "A", a tab, "1" and a tab, which makes 4 characters; with the text it
    // comes to exactly 16384. The line end is not part of the length.
    const std::string text(16384 - 4, 'y');
    ASSERT_EQ(m_engine.AddFile(Write("long.trans", "id\tName\ten-US\nA\t1\t" + text + "\n"), false), 0u);
    EXPECT_EQ(m_engine.GetString(1, 0), text);
}

TEST_F(TransEngine, IdZeroFollowsThePreviousIdOfTheSameFile)
{
    // B follows 100 and becomes 101, C becomes 102.
    ASSERT_EQ(m_engine.AddFile(Write("a.trans", "id\tx\ten-US\nA\t100\ta\nB\t0\tb\nC\t0\tc\n"), false), 0u);
    EXPECT_EQ(m_engine.GetString(101, 0), "b");
    EXPECT_EQ(m_engine.GetString(102, 0), "c");
    // The count starts again in the next file.
    EXPECT_EQ(m_engine.AddFile(Write("b.trans", "id\tx\ten-US\nD\t0\td\n"), false),
              cTransEngine::kTransError);
    // D has no entry before it in its own file, so id 0 is an error there, although 102 was the
    // last id loaded.
    EXPECT_THAT(Errors(), ElementsAre("cTransEngine::AddFile(2) - Translation has no value"));
}

TEST_F(TransEngine, LaterFilesMustListTheSameLanguagesAndNewIds)
{
    ASSERT_EQ(m_engine.AddFile(Write("common.trans", kCommon), false), 0u);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"id\tName\tfr-FR\ten-US\nX\t900\tx\n",
         "cTransEngine::AddFile(1) - List of languages is not the same as existing one"},
        {"id\tName\ten-US\nX\t900\tx\n",
         "cTransEngine::AddFile(1) - List of languages is not the same as existing one"},
        {"ID\tName\ten-US\tfr-FR\nX\t100\tx\n",
         "cTransEngine::AddFile(2) - A translation is already using value 100"},
    };
    for (const auto& [text, error] : cases) {
        // Errors() reads m_log and not this object. Expecting exactly one error in each round
        // relies on a new capture starting the list afresh.
        testsupport::GlobalLogCapture log;
        EXPECT_EQ(m_engine.AddFile(Write("service.trans", text), false), cTransEngine::kTransError) << text;
        EXPECT_THAT(Errors(), ElementsAre(error)) << text;
    }
    EXPECT_EQ(m_engine.GetLoadedFiles().size(), 1u);
    // Id 900 is still free, because the files that listed it were refused at their header. The
    // failed attempts used up no file number either: this file gets number 1.
    EXPECT_EQ(m_engine.AddFile(Write("service.trans", "Id\tName\ten-US\tfr-FR\nX\t900\tx\n"), false), 0u);
    EXPECT_EQ(m_engine.GetLoadedFiles().at(1), Path("service.trans"));
}

TEST_F(TransEngine, FilesThatCannotBeOpenedReturnTheirError)
{
    const std::string missing = Path("missing.trans");
    // The same code is returned and logged, in hexadecimal together with its system text. The line
    // is 0 because no line has been read yet.
    EXPECT_EQ(m_engine.AddFile(missing, false), platform::kErrorFileNotFound);
    EXPECT_THAT(Errors(),
                ElementsAre(platform::Format("cTransEngine::AddFile(0) - File.Open('%s') -> 0x2 (%s)",
                                             missing, GetErrorText(2))));

    testsupport::GlobalLogCapture log;
    // The content is that of a good file and only the byte-order mark is absent. The whole file is
    // refused with code 13, which the log shows as 0xd, and no entry of it is loaded.
    const std::string narrow = Write("narrow.trans", kCommon, false);
    EXPECT_EQ(m_engine.AddFile(narrow, false), platform::kErrorInvalidData);
    EXPECT_THAT(Errors(),
                ElementsAre(platform::Format("cTransEngine::AddFile(0) - File.Open('%s') -> 0xd (%s)", narrow,
                                             GetErrorText(13))));
    EXPECT_EQ(m_engine.FindEntry(100), nullptr);
}

TEST_F(TransEngine, ConstantNamesAreMadeFromReferenceTextsWhenAsked)
{
    // The first entry has an empty name, which is an error when the second argument of AddFile is
    // false. With true the name is made from the reference text: the words are joined with
    // capitals, and both "{0}" and "50%" become "Arg". A name given in the file is kept.
    ASSERT_EQ(m_engine.AddFile(
                  Write("names.trans", "id\tx\ten-US\n\t7\tSave {0} at 50% now\nNAMED\t8\tkept\n"), true),
              0u);
    EXPECT_EQ(m_engine.FindEntry(7)->sConstantName, "SaveArgAtArgNow");
    EXPECT_EQ(m_engine.FindEntry(8)->sConstantName, "NAMED");

    // A single word gets an underscore in front, two words do not. Hyphen and apostrophe vanish
    // without splitting a word, while spaces and line ends separate words. Of the 17 numbers the
    // first 15 are used. Letters outside ASCII are dropped, so "été" leaves only "T".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"error", "_Error"},
        {"Stop", "_Stop"},
        {"and", "_And"},
        {"or not", "OrNot"},
        {"x-ray's  2nd\r\nline", "Xrays2ndLine"},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17", "123456789101112131415"},
        {"\xC3\xA9t\xC3\xA9 ok", "TOk"},
    };
    for (const auto& [text, name] : cases) EXPECT_EQ(MakeTransConstantName(text), name) << text;
    EXPECT_EQ(RaisedText([] { MakeTransConstantName(""); }), "split_string failed");
}

TEST_F(TransEngine, SelectsLanguagesByIdOrByTheUsersLocale)
{
    ASSERT_EQ(m_engine.AddFile(Write("common.trans", kCommon), false), 0u);
    struct Case {
        // Without a value, or with an empty one, the user's locale decides.
        std::optional<std::string_view> id;
        const char* locale;
        uint32_t result;
        int selected;
        std::vector<std::string> errors;
    };
    // An id is compared without regard to case. An unknown id fails and leaves nothing selected,
    // even though the locale would have offered French. Without an id the encoding and the "@euro"
    // part of the locale are ignored, and a locale whose language is not in the file, "C" or
    // "POSIX" leads to en-US.
    const std::vector<Case> cases = {
        {"EN-us", "C", 0, 0, {}},
        {"fr-fr", "C", 0, 1, {}},
        {"de-DE", "fr_FR.UTF-8", cTransEngine::kTransError, -1, {"Language 'de-DE' not found"}},
        {std::nullopt, "fr_FR.UTF-8", 0, 1, {}},
        {"", "fr_FR@euro", 0, 1, {}},
        {std::nullopt, "de_DE.UTF-8", 0, 0, {}},
        {std::nullopt, "C", 0, 0, {}},
        {std::nullopt, "POSIX", 0, 0, {}},
    };
    for (const auto& c : cases) {
        // Has to exist before the call under test, as the locale is read from the environment. It
        // puts the old value back at the end of each round.
        ScopedLocale locale(c.locale);
        testsupport::GlobalLogCapture log;
        // Starts each case with index 1, so that a change to 0 or -1 can be seen as the effect of
        // the call under test.
        ASSERT_EQ(m_engine.SetLanguageID("fr-FR"), 0u);
        EXPECT_EQ(m_engine.SetLanguageID(c.id), c.result) << c.locale;
        EXPECT_EQ(m_engine.GetCurrentLanguage(), c.selected) << c.locale;
        std::vector<std::string> errors = Errors();
        // Cuts off everything up to and including " - " (3 characters), since the number in front
        // of it is not part of what is tested.
        for (auto& error : errors) error = error.substr(error.find(" - ") + 3);
        EXPECT_EQ(errors, c.errors) << c.locale;
    }
}

TEST_F(TransEngine, WithoutTheUsersLanguageOrEnglishNothingIsSelected)
{
    ASSERT_EQ(m_engine.AddFile(Write("fr.trans", "id\tx\tfr-FR\tde-DE\nA\t1\tun\n"), false), 0u);
    m_engine.SetErrorLogging(false);  // selection failures are logged all the same
    ScopedLocale locale("it_IT.UTF-8");
    // Italian is not in the file and neither is en-US, the last resort, so the error names en-US.
    // The earlier state is not replaced by the first language of the file: the index stays -1.
    EXPECT_EQ(m_engine.SetLanguageID(std::nullopt), 1168u);
    EXPECT_EQ(m_engine.GetCurrentLanguage(), -1);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_THAT(Errors()[0], ::testing::MatchesRegex(
                                 "cTransEngine::SetLanguageID\\([0-9]+\\) - Language 'en-US' not found"));
}

TEST_F(TransEngine, FailedLookUpsGiveTheirConstantTextAndAreLoggedWhileLoggingIsOn)
{
    // The caller gets the same text for every kind of failure; only the log tells them apart.
    // Without a file there are no languages, so index 0 is bad. A file with just a header brings
    // the language but no entries, which gives "List is empty".
    EXPECT_EQ(m_engine.GetString(1, 0), "Translation not found");
    ASSERT_EQ(m_engine.AddFile(Write("header.trans", "id\tx\ten-US\n"), false), 0u);
    EXPECT_EQ(m_engine.GetString(1, 0), "Translation not found");
    ASSERT_EQ(m_engine.AddFile(Write("common.trans", "id\tx\ten-US\nA\t1\ta\n"), false), 0u);
    EXPECT_EQ(m_engine.GetString(1), "Translation not found");  // no language selected
    EXPECT_EQ(m_engine.GetString(999, 0), "Translation not found");
    // The file has one language, so index 0 is the only valid one.
    EXPECT_EQ(m_engine.GetString(1, 1), "Translation not found");
    EXPECT_THAT(Errors(), ElementsAre("cTransEngine::GetString(1) - Bad language index",
                                      "cTransEngine::GetString(1) - List is empty",
                                      "cTransEngine::GetString(1) - Bad language index",
                                      "cTransEngine::GetString(999) - Translation not found",
                                      "cTransEngine::GetString(1) - Bad language index"));

    // Id 999 was already reported above. That is why it stays silent here: with logging off, an id
    // that is missing for the first time would still be logged once.
    testsupport::GlobalLogCapture quiet;
    m_engine.SetErrorLogging(false);
    EXPECT_EQ(m_engine.GetString(999, 0), "Translation not found");
    EXPECT_EQ(m_engine.GetStringFromRefText(nullptr), "");
    EXPECT_THAT(quiet.Lines(), IsEmpty());
}

// After the service start switches error logging off, an id that the system asks
// for and no file holds is still named in the log, once, however often it is asked.
TEST_F(TransEngine, WithLoggingOffAMissingIdIsLoggedOnce)
{
    ASSERT_EQ(m_engine.AddFile(Write("common.trans", kCommon), false), 0u);
    ASSERT_EQ(m_engine.SetLanguageID("fr-FR"), 0u);
    // This report counts as the one for 999, so the loop below must not add another.
    EXPECT_EQ(m_engine.GetString(999), "Translation not found");  // logged: logging is on
    m_engine.SetErrorLogging(false);
    // Each missing id is asked for three times, with the selected language and with an explicit
    // index, and a successful look-up lies in between. The log may grow only by one line each for
    // 998 and 997.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_engine.GetString(998), "Translation not found");
        EXPECT_EQ(m_engine.GetString(999), "Translation not found");
        EXPECT_EQ(m_engine.GetString(997, 0), "Translation not found");
        EXPECT_EQ(m_engine.GetString(100), "D'accord");
    }
    EXPECT_THAT(Errors(), ElementsAre("cTransEngine::GetString(999) - Translation not found",
                                      "cTransEngine::GetString(998) - Translation not found",
                                      "cTransEngine::GetString(997) - Translation not found"));
}

// Look-ups from many threads at once name each missing id once.
TEST_F(TransEngine, AMissingIdIsLoggedOnceAcrossThreads)
{
    ASSERT_EQ(m_engine.AddFile(Write("common.trans", kCommon), false), 0u);
    ASSERT_EQ(m_engine.SetLanguageID("en-US"), 0u);
    m_engine.SetErrorLogging(false);
    std::vector<std::thread> threads;
    // The four threads ask for the same 20 ids, none of which is in kCommon. These 80 look-ups
    // must leave 20 errors.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this] {
            for (uint32_t id = 500; id < 520; ++id)
                EXPECT_EQ(m_engine.GetString(id), "Translation not found");
        });
    // The log is read only after all threads have ended, so the count is final.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(Errors().size(), 20u);
}

TEST_F(TransEngine, LookUpByReferenceText)
{
    ASSERT_EQ(m_engine.AddFile(Write("common.trans", kCommon), false), 0u);
    // Without a selected language the reference text itself comes back and an error is logged.
    EXPECT_EQ(m_engine.GetStringFromRefText("OK"), "OK");
    EXPECT_THAT(Errors(), ElementsAre("cTransEngine::GetString(OK) - Destination language not selected"));

    ASSERT_EQ(
        m_engine.AddFile(Write("later.trans", "id\tx\ten-US\tfr-FR\nOTHER_OK\t400\tOK\tParfait\n"), false),
        0u);
    ASSERT_EQ(m_engine.SetLanguageID("fr-FR"), 0u);
    // A text that is not found comes back unchanged. The check at the end shows that such a miss
    // is not logged, although logging is on; a null pointer is.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"OK", "Parfait"},  // the entry loaded last wins
        {"Cancel", "Annuler"},
        {"Close", "Close"},  // no French text
        {"Not a reference", "Not a reference"},
        {"", ""},
        {"cancel", "cancel"},  // exact comparison
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(m_engine.GetStringFromRefText(text.c_str()), expected);
    EXPECT_EQ(m_engine.GetStringFromRefText(nullptr), "");
    EXPECT_THAT(Errors(), ElementsAre("cTransEngine::GetString(OK) - Destination language not selected",
                                      "cTransEngine::GetString() - strRefText is null"));
}

// A menu as the desktop layer would give it.
class FakeMenu : public ITransMenu {
public:
    explicit FakeMenu(std::vector<sTransMenuItem> items) : m_items(std::move(items)) {}
    int GetMenuItemCount() override { return static_cast<int>(m_items.size()); }
    bool GetMenuItemInfo(int position, sTransMenuItem& item) override
    {
        // Fails the way a system call would: the reason is left as the last error, from which the
        // engine takes the 5 in its log line. The default of -1 matches no position.
        if (position == m_failGetAt) {
            platform::SetLastError(platform::kErrorAccessDenied);
            return false;
        }
        item = m_items.at(static_cast<std::size_t>(position));
        return true;
    }
    bool SetMenuItemInfo(int position, const sTransMenuItem& item) override
    {
        // Records the order of the write-backs, so a test can see that items without a translation
        // are set as well.
        m_setPositions.push_back(position);
        m_items.at(static_cast<std::size_t>(position)) = item;
        return true;
    }
    std::vector<sTransMenuItem> m_items;
    std::vector<int> m_setPositions;
    int m_failGetAt = -1;
};

// Makes a text item. A default-constructed sTransMenuItem is not one, which is how the separator
// in the next test is made.
sTransMenuItem Item(std::string text, ITransMenu* subMenu = nullptr)
{
    return sTransMenuItem{true, std::move(text), subMenu};
}

TEST_F(TransEngine, TranslateMenuTranslatesTextItemsAndSubMenus)
{
    ASSERT_EQ(m_engine.AddFile(Write("common.trans", kCommon), false), 0u);
    ASSERT_EQ(m_engine.SetLanguageID("fr-FR"), 0u);
    // "Quit" has an empty French text and must stay as it is, while "Cancel" must change. The same
    // "Cancel" on the separator stays, which shows that the kind of the item decides and not its
    // text.
    FakeMenu sub({Item("Quit"), Item("Cancel")});
    sTransMenuItem separator;
    separator.sText = "Cancel";  // not a text item: left alone
    FakeMenu menu({Item("File", &sub), separator, Item("Unknown"), Item(std::string(3000, 'x'))});

    EXPECT_EQ(m_engine.TranslateMenu(&menu), 0u);
    EXPECT_EQ(menu.m_items[0].sText, "Fichier");
    EXPECT_EQ(menu.m_items[1].sText, "Cancel");
    EXPECT_EQ(menu.m_items[2].sText, "Unknown");
    EXPECT_EQ(menu.m_items[3].sText, std::string(2049, 'x'));   // the item buffer's length
    EXPECT_THAT(menu.m_setPositions, ElementsAre(0, 1, 2, 3));  // every item is set back
    EXPECT_EQ(sub.m_items[0].sText, "Quit");
    EXPECT_EQ(sub.m_items[1].sText, "Annuler");
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(TransEngine, TranslateMenuFailures)
{
    ASSERT_EQ(m_engine.AddFile(Write("common.trans", kCommon), false), 0u);
    ASSERT_EQ(m_engine.SetLanguageID("fr-FR"), 0u);
    EXPECT_EQ(m_engine.TranslateMenu(nullptr), 160u);

    // The fault lies in the submenu, at its second item. The call for the outer menu has to pass
    // the failure on, so it shows up twice in the log: once as the failed GetMenuItemInfo and once
    // as the failed inner TranslateMenu.
    FakeMenu broken({Item("Quit"), Item("Cancel")});
    broken.m_failGetAt = 1;
    FakeMenu menu({Item("File", &broken)});
    EXPECT_EQ(m_engine.TranslateMenu(&menu), cTransEngine::kTransError);
    std::vector<std::string> errors = Errors();
    // Removes the bracketed number after the method name, brackets included, so that the
    // comparison does not depend on it.
    for (auto& error : errors) error.erase(error.find('('), error.find(')') - error.find('(') + 1);
    EXPECT_THAT(errors, ElementsAre("cTransEngine::TranslateMenu - hSubMenu is null",
                                    "cTransEngine::TranslateMenu - GetMenuItemInfo -> 5",
                                    "cTransEngine::TranslateMenu - TranslateMenu -> -1"));

    // With logging off the return code stays the same and only the log line disappears.
    testsupport::GlobalLogCapture quiet;
    m_engine.SetErrorLogging(false);
    EXPECT_EQ(m_engine.TranslateMenu(nullptr), 160u);
    EXPECT_THAT(quiet.Lines(), IsEmpty());
}

// A window with a text and children. The children are plain pointers and are not owned, so a test
// has to keep them alive as long as the parent is in use.
class FakeWindow : public ITransWindow {
public:
    explicit FakeWindow(std::string text, std::vector<ITransWindow*> children = {})
        : m_text(std::move(text)), m_children(std::move(children))
    {
    }
    std::string GetWindowText() override { return m_text; }
    void SetWindowText(std::string_view text) override
    {
        m_text = text;
        // Counts the calls, because the text alone cannot show whether the same text was set
        // again.
        ++m_sets;
    }
    std::vector<ITransWindow*> GetChildWindows() override { return m_children; }
    std::string m_text;
    std::vector<ITransWindow*> m_children;
    int m_sets = 0;
};

TEST_F(TransEngine, TranslateWindowTranslatesTheWindowAndItsDirectChildren)
{
    ASSERT_EQ(m_engine.AddFile(Write("common.trans", kCommon), false), 0u);
    ASSERT_EQ(m_engine.SetLanguageID("fr-FR"), 0u);
    // "Cancel" has a French text, so its staying unchanged proves that the engine does not go
    // below the direct children.
    FakeWindow grandChild("Cancel");
    FakeWindow group("OK", {&grandChild});
    FakeWindow label("Arm status: 3 encoders");
    FakeWindow closeButton("Close");  // no French text: same text, not set
    // The null child must be passed over. The single error expected at the end shows that it is
    // not logged, and neither is the label, whose text is no reference text.
    FakeWindow dialog("File", {&group, &label, &closeButton, nullptr});

    EXPECT_EQ(m_engine.TranslateWindow(&dialog), 0u);
    EXPECT_EQ(dialog.m_text, "Fichier");
    EXPECT_EQ(group.m_text, "D'accord");
    EXPECT_EQ(grandChild.m_text, "Cancel");
    EXPECT_EQ(label.m_text, "Arm status: 3 encoders");
    EXPECT_EQ(label.m_sets, 0);
    EXPECT_EQ(closeButton.m_sets, 0);
    EXPECT_EQ(grandChild.m_sets, 0);

    // Only a null window passed by the caller is an error, with the same code 160 as a null menu.
    EXPECT_EQ(m_engine.TranslateWindow(nullptr), 160u);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_THAT(Errors()[0], ::testing::EndsWith(" - pWindow is null"));
}

}  // namespace
