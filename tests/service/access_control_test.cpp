/*
 * Runs cAccessControl against the registry, the key file, the shared level and its mutex, and
 * looks at the results as another program would. Stored entries are deciphered here with the key
 * from keys.conf, while entries planted by a test are made with EncipherAccessEntry. The fixture
 * removes the registry key and loads a small text table; a test then creates its own object and
 * calls Init before asking anything, except where the missing Init is the subject. Time comes from
 * a fake clock, which makes time stamps and waits exact.
 */
#include "service/access/access_control.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "foundation/des.h"
#include "foundation/result_codes.h"
#include "foundation/translation/trans_engine.h"
#include "platform/folders.h"
#include "platform/named/named_shared_memory.h"
#include "platform/registry/registry.h"
#include "platform/text.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/platform/peer_process.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::HKEY_LOCAL_MACHINE;
using testing::Contains;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::Not;

constexpr const char* kPath = cAccessControl::kRegistryPath;

// The profile names and refusal texts the tests see.
const char* const kTexts =
    "id\tName\ten-US\n"
    "IDS_FAILED\t10035\tFailed\n"
    "IDS_P10\t15509\tVisitor\n"
    "IDS_P20\t15510\tOperator\n"
    "IDS_P30\t15511\tTechnician\n"
    "IDS_P40\t15512\tSupervisor\n"
    "IDS_P50\t15513\tManager\n"
    "IDS_P60\t15514\tService\n"
    "IDS_P70\t15515\tFactory\n"
    "IDS_DENIED\t15524\tAccess denied\n"
    "IDS_NEEDED\t15525\tThis needs the profile \"%s\".\n";

// The "=" belongs to the search text, so a name that is only the beginning of a longer one doesn't
// match. rfind from position 0 accepts a match at the start of the line only.
std::string KeysFileValue(const std::string& name)
{
    std::ifstream file(platform::KeltRoot() / "keys.conf");
    std::string line;
    while (std::getline(file, line))
        if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
    return "<missing>";
}

std::vector<uint8_t> HexBytes(const std::string& text)
{
    std::vector<uint8_t> bytes;
    // Two digits make one byte, "1F" giving 31. A single digit left at the end is dropped.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// An entry text deciphered the way a companion program does it, with the key of
// the key file.
std::vector<uint8_t> Decipher(const std::string& text)
{
    const std::vector<uint8_t> key = HexBytes(KeysFileValue("AccessControlEntryKey"));
    std::vector<uint8_t> bytes = HexBytes(text);
    // An entry is 48 bytes, or 96 digits. Any other size gives an empty result, which LevelOf
    // turns into 0 and PasswordOf into "<no entry>", so a bad entry shows up as a failed
    // comparison.
    if (key.size() != 8 || bytes.size() != 48) return {};
    cDES des;
    des.SetKey(key.data(), DES_DECRYPT);
    // Six blocks of 8 bytes, each deciphered in place and independently of the one before it.
    for (std::size_t block = 0; block < bytes.size(); block += 8)
        des.ProcessBlock(&bytes[block], &bytes[block]);
    return bytes;
}

// The level fills the first four bytes. 0 stands for no entry, since the profiles use 10 to 70.
int32_t LevelOf(const std::vector<uint8_t>& entry)
{
    int32_t level = 0;
    if (entry.size() == 48) std::memcpy(&level, entry.data(), sizeof(level));
    return level;
}

std::string PasswordOf(const std::vector<uint8_t>& entry)
{
    if (entry.size() != 48) return "<no entry>";
    // Byte 4 is the password flag and byte 5 is zero, so the password starts at byte 6. The 42
    // bytes left hold 21 UTF-16 units: the 20 allowed ones and a closing zero.
    return platform::ReadUtf16Field(std::as_bytes(std::span(entry)).subspan(6));
}

std::string EntryText(int32_t level, bool passwordRequired, const std::string& password)
{
    sAccessEntry entry;
    entry.Set(level, passwordRequired, password);
    return EncipherAccessEntry(entry);
}

class AccessControlTest : public testing::Test {
protected:
    AccessControlTest()
    {
        // Entries left by an earlier test would be read by Init, which would then not write the
        // defaults.
        DeleteKey();
        // The text table is written as UTF-16 with its byte order mark, low byte first: 'I' (0x49)
        // becomes 49 00.
        std::string bytes = "\xFF\xFE";
        for (char16_t unit : platform::Utf8ToUtf16(kTexts)) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        const fs::path file = m_folder.Path() / "access.trans";
        // The stream is a temporary, so the file is complete and closed before AddFile gets it.
        std::ofstream(file, std::ios::binary) << bytes;
        m_texts.AddFile(file.string(), false);
        m_texts.SetLanguageID("en-US");
    }

    static void DeleteKey()
    {
        platform::RegKey root;
        if (root.Open(HKEY_LOCAL_MACHINE, "Software\\Halvik\\Kelt") == 0)
            root.DeleteSubKey("AccessControlV3");
    }
    // The values of the key, by name; "<no key>" alone when it is missing.
    std::map<std::string, std::string> Values() const
    {
        platform::RegKey key;
        if (key.Open(HKEY_LOCAL_MACHINE, kPath) != 0) return {{"<no key>", ""}};
        std::map<std::string, std::string> values;
        // Looks past Entry6 on purpose, so that stale entries such as Entry7 are counted too.
        for (int i = 0; i < 12; ++i) {
            std::string text;
            const std::string name = "Entry" + std::to_string(i);
            if (key.QueryStringValue(name, text) == 0) values[name] = text;
        }
        std::string text;
        if (key.QueryStringValue("UpdatedOn", text) == 0) values["UpdatedOn"] = text;
        return values;
    }
    // Replaces the key's values by `values`.
    void WriteValues(const std::map<std::string, std::string>& values)
    {
        platform::RegWriteBatch batch;  // one file write
        // The key is removed first, so an entry that isn't in the map is gone afterwards instead
        // of keeping its old text.
        DeleteKey();
        platform::RegKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kPath), 0u);
        for (const auto& [name, text] : values) ASSERT_EQ(key.SetStringValue(name, text), 0u);
    }
    // The seven default entries, as a fresh start writes them.
    std::map<std::string, std::string> DefaultValues(const std::string& updatedOn)
    {
        // Entry i holds level 10 * (i + 1), so Entry3 is level 40.
        return {{"Entry0", EntryText(10, false, "")},
                {"Entry1", EntryText(20, true, "Pomegrin")},
                {"Entry2", EntryText(30, true, "Hollyberstung")},
                {"Entry3", EntryText(40, true, "Vr7kq")},
                {"Entry4", EntryText(50, true, "Tindlewax")},
                {"Entry5", EntryText(60, true, "")},
                {"Entry6", EntryText(70, true, "")},
                {"UpdatedOn", updatedOn}};
    }
    // Another program's view of the shared level.
    std::unique_ptr<platform::NamedSharedMemory> SharedLevel()
    {
        // Opens the block by the name the object uses, so both see the same four bytes. If nobody
        // has it open, a new block is created, and its level reads 0.
        return platform::NamedSharedMemory::Create(cAccessControl::kSharedMemoryName, 4,
                                                   platform::ObjectAccess::KeltGroup);
    }
    static void SetLevel(platform::NamedSharedMemory& memory, int32_t level)
    {
        // Written without taking the mutex. That works here because the test makes its calls one
        // after the other on one thread.
        std::memcpy(memory.Data(), &level, sizeof(level));
    }

    testsupport::TempFolder m_folder;
    testsupport::GlobalLogCapture m_log;
    platform::FakeClock m_clock;  // 2026-03-04 09:05:07.042, local time = UTC
    cTransEngine m_texts;
};

TEST_F(AccessControlTest, AFreshRegistryGetsSevenEncipheredEntriesAndUpdatedOn)
{
    cAccessControl access(m_clock, m_texts);
    ASSERT_EQ(access.Init(), 0u);

    const auto values = Values();
    EXPECT_EQ(values.size(), 8u) << "Entry0-Entry6 and UpdatedOn";
    // The milliseconds follow a colon, not a point: the clock's 09:05:07.042 is stored as
    // 09:05:07:042.
    EXPECT_EQ(values.count("UpdatedOn") ? values.at("UpdatedOn") : "", "2026/03/04 09:05:07:042");
    const struct {
        int32_t level;
        bool passwordRequired;
        const char* password;
    } expected[] = {{10, false, ""},     {20, true, "Pomegrin"},  {30, true, "Hollyberstung"},
                    {40, true, "Vr7kq"}, {50, true, "Tindlewax"}, {60, true, ""},
                    {70, true, ""}};
    for (int i = 0; i < 7; ++i) {
        const std::string name = "Entry" + std::to_string(i);
        const std::string text = values.count(name) ? values.at(name) : "";
        // 96 upper-case digits are the 48 bytes of an entry.
        EXPECT_THAT(text, MatchesRegex("[0-9A-F]{96}")) << name;
        const std::vector<uint8_t> entry = Decipher(text);
        ASSERT_EQ(entry.size(), 48u) << name;
        EXPECT_EQ(LevelOf(entry), expected[i].level) << name;
        EXPECT_EQ(entry[4], expected[i].passwordRequired ? 1 : 0) << name;
        EXPECT_EQ(entry[5], 0) << name;
        EXPECT_EQ(PasswordOf(entry), expected[i].password) << name;
    }
    const std::vector<uint8_t> entry1 = Decipher(values.at("Entry1"));
    // This password has 8 UTF-16 units, so it ends after byte 6 + 16 = 22, and bytes 22 to 47 must
    // be zero.
    EXPECT_TRUE(std::all_of(entry1.begin() + 6 + 2 * 8, entry1.end(), [](uint8_t b) { return b == 0; }))
        << "the rest of the entry is zero";

    // The key and the default passwords live in the key file with the values the
    // entries have always used, and never reach the log.
    EXPECT_EQ(KeysFileValue("AccessControlEntryKey"), "6ff6bcb82ab53fcb");
    EXPECT_EQ(KeysFileValue("AccessControlPassword20"), "Pomegrin");
    EXPECT_EQ(KeysFileValue("AccessControlPassword30"), "Hollyberstung");
    EXPECT_EQ(KeysFileValue("AccessControlPassword40"), "Vr7kq");
    EXPECT_EQ(KeysFileValue("AccessControlPassword50"), "Tindlewax");
    const std::string log = m_log.Text();
    for (const char* secret : {"6ff6bcb82ab53fcb", "Pomegrin", "Hollyberstung", "Vr7kq", "Tindlewax"})
        EXPECT_THAT(log, Not(HasSubstr(secret)));
    // A missing key is only a warning, with 2 as the result of opening it, and Init still
    // succeeds.
    EXPECT_THAT(log, HasSubstr("Warn|key.Open('Software\\Halvik\\Kelt\\AccessControlV3') -> 2"));
    EXPECT_THAT(log, HasSubstr("Trace|cAccessControl::Init - Initializing AC objects..."));
    EXPECT_THAT(log, HasSubstr("Trace|cAccessControl::Init - AC objects initialized"));

    // A second Init changes nothing.
    DeleteKey();
    // The key has just been deleted, so a repeat that did the first start's work again would bring
    // it back with eight values.
    EXPECT_EQ(access.Init(), 0u);
    EXPECT_EQ(Values().count("<no key>"), 1u);
}

TEST_F(AccessControlTest, AWriteDeletesTheStaleEntriesAfterTheLastOneAndKeepsOwnPasswords)
{
    auto values = DefaultValues("2026/03/01 08:00:00:000");
    values["Entry2"] = EntryText(30, true, "Custom30");
    // Four digits are far too short for an entry, so reading reports the first of these as
    // unreadable.
    for (const char* stale : {"Entry7", "Entry8", "Entry9"}) values[stale] = "0123";
    WriteValues(values);

    cAccessControl access(m_clock, m_texts);
    ASSERT_EQ(access.Init(), 0u);
    EXPECT_THAT(m_log.Lines(), Contains("Error|Entry7 can't be read"));
    // The eight default values plus three stale ones. All seven profiles were found, so Init had
    // no default to restore and didn't write.
    EXPECT_EQ(Values().size(), 11u) << "reading alone writes nothing";

    ASSERT_EQ(access.WriteToRegistry(), 0u);
    const auto written = Values();
    EXPECT_EQ(written.size(), 8u);
    EXPECT_EQ(written.count("Entry7") + written.count("Entry8") + written.count("Entry9"), 0u);
    // A password that differs from the default shows that writing uses what was read from the
    // registry.
    EXPECT_EQ(PasswordOf(Decipher(written.at("Entry2"))), "Custom30");
    EXPECT_EQ(written.at("UpdatedOn"), "2026/03/04 09:05:07:042");
}

TEST_F(AccessControlTest, EntriesAreTrimmedReadInEitherCaseAndBadOnesAreSkipped)
{
    auto values = DefaultValues("2026/03/01 08:00:00:000");
    std::string lower = EntryText(30, true, "Lower30");
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return std::tolower(c); });
    // Lower-case digits with blanks and a tab around them must still give the entry.
    values["Entry2"] = "  " + lower + " \t";
    values["Entry3"] = EntryText(40, true, "Forty");
    // Digit 20 is the first half of byte 10, which lies inside the password.
    values["Entry3"][20] = 'G';  // not a digit: the entry must not become some level
    // 98 digits instead of 96. Too long a text is refused as a whole and not cut to size.
    values["Entry4"] = EntryText(50, true, "Fifty") + "00";
    WriteValues(values);

    cAccessControl access(m_clock, m_texts);
    ASSERT_EQ(access.Init(), 0u);
    const auto lines = m_log.Lines();
    EXPECT_THAT(lines, Contains("Error|Entry3 - invalid digit"));
    EXPECT_THAT(lines, Contains("Error|Entry4 can't be read"));

    // The skipped profiles got their defaults again, and nothing else came in.
    const auto written = Values();
    // The test never calls WriteToRegistry, so it was Init that wrote the restored defaults.
    // "Forty" and "Fifty" don't survive, since their entries were never accepted.
    EXPECT_EQ(written.size(), 8u);
    const struct {
        const char* name;
        int32_t level;
        const char* password;
    } expected[] = {{"Entry2", 30, "Lower30"}, {"Entry3", 40, "Vr7kq"}, {"Entry4", 50, "Tindlewax"}};
    for (const auto& e : expected) {
        const std::vector<uint8_t> entry = Decipher(written.at(e.name));
        EXPECT_EQ(LevelOf(entry), e.level) << e.name;
        EXPECT_EQ(PasswordOf(entry), e.password) << e.name;
    }
}

// Before answering, a request compares the stored UpdatedOn with the time the object knows, and
// reads the entries again only if the stored one is later.
TEST_F(AccessControlTest, ANewerUpdatedOnMakesTheNextCheckReadTheEntriesAgain)
{
    const struct {
        const char* updatedOn;
        const char* passwordAfter;
    } cases[] = {
        {"2026/03/04 09:05:07:043", "ChangedElsewhere"},  // one millisecond later: read again
        {"2026/03/04 09:05:07:042", "Pomegrin"},          // the time last written: kept
        {"2026/03/04 09:05:06:000", "Pomegrin"},          // older: kept
    };
    for (const auto& c : cases) {
        // Each case starts without a key, so Init writes the defaults and stamps them
        // 09:05:07:042, the time the three cases are measured against.
        DeleteKey();
        cAccessControl access(m_clock, m_texts);
        ASSERT_EQ(access.Init(), 0u);
        auto values = Values();
        values["Entry1"] = EntryText(20, true, "ChangedElsewhere");
        values["UpdatedOn"] = c.updatedOn;
        WriteValues(values);

        EXPECT_EQ(access.IsActionGrantedNoText(12), 0u);
        ASSERT_EQ(access.WriteToRegistry(), 0u);  // writes what the object holds
        // When the change was not read, this write replaces the other program's password with the
        // one the object holds. That is how the test tells the two outcomes apart.
        EXPECT_EQ(PasswordOf(Decipher(Values().at("Entry1"))), c.passwordAfter) << c.updatedOn;
    }
}

TEST_F(AccessControlTest, ActionsAreGrantedByTheCurrentLevel)
{
    cAccessControl access(m_clock, m_texts);
    ASSERT_EQ(access.Init(), 0u);
    auto shared = SharedLevel();
    ASSERT_TRUE(shared);
    // Must come before the first request. A level still at 0 would be turned into 70 by that
    // request, and nothing below would be denied.
    SetLevel(*shared, 30);

    // A refusal names the lowest profile that would do: action 101 needs level 40, so at level 30
    // the text asks for "Supervisor". An unknown action gives "not found" and not "denied",
    // whatever its number.
    const struct {
        int32_t action;
        uint32_t result;
        const char* text;
    } cases[] = {
        {104, ORX_ERROR_ACCESS_DENIED, "Access denied\r\nThis needs the profile \"Factory\"."},
        {12, 0, ""},
        {999, ORX_ERROR_NOT_FOUND, "Failed"},
        {10, 0, ""},
        {20, 0, ""},
        {102, 0, ""},
        {101, ORX_ERROR_ACCESS_DENIED, "Access denied\r\nThis needs the profile \"Supervisor\"."},
        {200, ORX_ERROR_ACCESS_DENIED, "Access denied\r\nThis needs the profile \"Supervisor\"."},
        {202, ORX_ERROR_ACCESS_DENIED, "Access denied\r\nThis needs the profile \"Factory\"."},
        {21, ORX_ERROR_NOT_FOUND, "Failed"},
    };
    for (const auto& c : cases) {
        // Filled beforehand, because a granted action must clear the text and not just leave it
        // alone.
        std::string text = "left over";
        EXPECT_EQ(access.IsActionGranted(c.action, text), c.result) << c.action;
        EXPECT_EQ(text, c.text) << c.action;
        EXPECT_EQ(access.IsActionGrantedNoText(c.action), c.result) << c.action;
    }
    SetLevel(*shared, 70);
    // Action 104 needs level 70, so a level equal to the needed one is enough.
    EXPECT_EQ(access.IsActionGrantedNoText(104), 0u);
    SetLevel(*shared, 10);
    EXPECT_EQ(access.IsActionGrantedNoText(12), 0u);
    // Action numbers don't follow the levels: at level 10, action 12 is granted and action 10 is
    // not.
    EXPECT_EQ(access.IsActionGrantedNoText(10), ORX_ERROR_ACCESS_DENIED);
}

TEST_F(AccessControlTest, ProfileDefinitionsAndEntryUpdates)
{
    cAccessControl access(m_clock, m_texts);
    ASSERT_EQ(access.Init(), 0u);
    sAccessProfile profile;
    ASSERT_EQ(access.GetEntryDescription(40, profile), 0u);
    EXPECT_EQ(profile.lLevel, 40);
    // The name's id in kTexts: 15509 is level 10 and each further profile adds one, so level 40
    // has 15512.
    EXPECT_EQ(profile.dwNameId, 15512u);
    EXPECT_EQ(profile.dwDescriptionId, 15519u);
    EXPECT_EQ(profile.dwIconId, 20199u);
    EXPECT_TRUE(profile.bPasswordRequired);
    ASSERT_EQ(access.GetEntryDescription(10, profile), 0u);
    EXPECT_FALSE(profile.bPasswordRequired);
    // A level has to match exactly; 55 doesn't fall back to profile 50.
    EXPECT_EQ(access.GetEntryDescription(55, profile), ORX_ERROR_NOT_FOUND);

    // At most 20 UTF-16 units fit the entry; a longer password is refused, not cut.
    EXPECT_EQ(access.UpdateEntry(60, true, std::string(20, 'p')), 0u);
    EXPECT_EQ(access.UpdateEntry(70, true, std::string(21, 'p')), ORX_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(access.UpdateEntry(50, false, ""), 0u);
    ASSERT_EQ(access.WriteToRegistry(), 0u);
    const auto values = Values();
    EXPECT_EQ(PasswordOf(Decipher(values.at("Entry5"))), std::string(20, 'p'));
    // The refused update left the entry as it was, with its empty default password.
    EXPECT_EQ(PasswordOf(Decipher(values.at("Entry6"))), "");
    const std::vector<uint8_t> fifty = Decipher(values.at("Entry4"));
    EXPECT_EQ(fifty[4], 0);
    EXPECT_EQ(PasswordOf(fifty), "");
}

TEST_F(AccessControlTest, TheFirstProgramToAskMakesTheLevel70ThenTheStoredLevelHolds)
{
    {
        cAccessControl access(m_clock, m_texts);
        ASSERT_EQ(access.Init(), 0u);
        EXPECT_EQ(access.GetCurrentProfile(), 70);
        const auto lines = m_log.Lines();
        EXPECT_THAT(lines,
                    Contains("Trace|cAccessControl::GetCurrentProfile - First access to shared memory..."));
        EXPECT_THAT(lines, Contains("Trace|cAccessControl::GetCurrentProfile - User profile=70"));

        // Opened while the object still holds the block, so this is the same memory and not a new
        // one.
        auto other = SharedLevel();  // a companion program chooses another profile
        ASSERT_TRUE(other);
        int32_t stored = 0;
        std::memcpy(&stored, other->Data(), sizeof(stored));
        EXPECT_EQ(stored, 70);
        SetLevel(*other, 40);
        EXPECT_EQ(access.GetCurrentProfile(), 40);
    }
    // Once every program closed it, the level starts afresh.
    cAccessControl again(m_clock, m_texts);
    // The object and the other view both ended with the block above, so this Init creates the
    // shared level anew.
    ASSERT_EQ(again.Init(), 0u);
    auto shared = SharedLevel();
    ASSERT_TRUE(shared);
    int32_t level = -1;
    std::memcpy(&level, shared->Data(), sizeof(level));
    // Init leaves the level at 0. It is GetCurrentProfile that takes 0 as "not chosen yet" and
    // stores 70.
    EXPECT_EQ(level, 0);
    EXPECT_EQ(again.GetCurrentProfile(), 70);
}

TEST_F(AccessControlTest, TheSharedLevelIsOpenToTheServiceUserAndTheKeltGroupOnly)
{
    cAccessControl access(m_clock, m_texts);
    ASSERT_EQ(access.Init(), 0u);
    const fs::path folder = platform::RuntimeDir() / "obj" / "local";
    for (const char* file : {"KeltACSharedMemoryV2.shm", "KeltACMutexV2.robustmutex"}) {
        // The word struct is needed here, since stat is also the name of the function called
        // below.
        struct stat info {};
        ASSERT_EQ(stat((folder / file).c_str(), &info), 0) << file;
        // Read and write for the owner and the group, nothing for others. Both files exist right
        // after Init, before any request.
        EXPECT_EQ(info.st_mode & 0777, 0660u) << file;
        EXPECT_EQ(info.st_uid, getuid()) << file;
    }
}

TEST_F(AccessControlTest, WithoutInitEveryAnswerIsTheLowest)
{
    cAccessControl access(m_clock, m_texts);
    EXPECT_EQ(access.GetCurrentProfile(), 10);
    // Action 12 is open even to level 10, so this error comes from the missing Init and not from
    // the level.
    EXPECT_EQ(access.IsActionGrantedNoText(12), ORX_ERROR_UNKNOWN);
    EXPECT_EQ(access.ReadFromRegistry(), ORX_ERROR_UNKNOWN);
    EXPECT_EQ(access.WriteToRegistry(), ORX_ERROR_UNKNOWN);
    EXPECT_THAT(m_log.Lines(),
                Contains(MatchesRegex("Error\\|cAccessControl::GetCurrentProfile\\([0-9]+\\) - "
                                      "Not initialized")));
    EXPECT_EQ(Values().count("<no key>"), 1u);
}

TEST_F(AccessControlTest, AMutexHeldElsewhereGivesTheLowestLevelAfterHalfASecond)
{
    cAccessControl access(m_clock, m_texts);
    ASSERT_EQ(access.Init(), 0u);
    // The owner is a separate process. Its line "owned" tells that it has the mutex, so the wait
    // below can't start too early.
    testsupport::PeerProcess owner({"robustmutex", cAccessControl::kMutexName});
    ASSERT_EQ(owner.ReadLine(), "owned");

    const uint32_t before = m_clock.TickCount();
    EXPECT_EQ(access.GetCurrentProfile(), 10);
    // The wait runs on the fake clock, so it can be checked as exactly 500 ticks.
    EXPECT_EQ(m_clock.TickCount() - before, 500u);
    EXPECT_THAT(m_log.Lines(),
                Contains(MatchesRegex("Error\\|cAccessControl::GetCurrentProfile\\([0-9]+\\) - "
                                      "Can' take ownership of mutex: 258")));
    EXPECT_EQ(access.IsActionGrantedNoText(12), 0u) << "level 10 still reaches action 12";
    // Action 200 needs level 40. While the mutex is taken the object works with level 10, so a
    // busy mutex can only reduce what is granted.
    EXPECT_EQ(access.IsActionGrantedNoText(200), ORX_ERROR_ACCESS_DENIED);
}

TEST_F(AccessControlTest, AnOwnerThatDiedHoldingTheMutexIsReportedOnceAsAbandoned)
{
    cAccessControl access(m_clock, m_texts);
    ASSERT_EQ(access.Init(), 0u);
    testsupport::PeerProcess owner({"robustmutex", cAccessControl::kMutexName});
    ASSERT_EQ(owner.ReadLine(), "owned");
    // The process ends without releasing the mutex, which leaves it abandoned for the next one who
    // waits.
    owner.Kill();

    // The call that meets the abandoned mutex answers with the lowest level, even though the wait
    // itself gave it the mutex.
    EXPECT_EQ(access.GetCurrentProfile(), 10);
    EXPECT_THAT(m_log.Lines(),
                Contains(MatchesRegex("Error\\|cAccessControl::GetCurrentProfile\\([0-9]+\\) - "
                                      "Mutex is in abandoned state")));
    EXPECT_EQ(access.GetCurrentProfile(), 70) << "the mutex serves again after the abandoned wait";
    auto other =
        platform::NamedRobustMutex::Create(cAccessControl::kMutexName, platform::ObjectAccess::KeltGroup);
    ASSERT_TRUE(other);
    // A wait of 0 doesn't block: it gives 0 only if the mutex can be had at once.
    EXPECT_EQ(other->Wait(0, m_clock), 0u) << "and nobody keeps it";
    // The successful wait made this handle the owner, so the mutex is given back before the handle
    // goes away.
    other->Release();
}

}  // namespace
