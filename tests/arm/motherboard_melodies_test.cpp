// Melodies: the 'm' request built from the melody file, storing it in the arm and
// playing stored and custom melodies.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arm/arm_result_codes.h"
#include "arm/motherboard/motherboard.h"
#include "tests/arm/support/arm_fixtures.h"

namespace {

using armtest::cFakeIniReader;
using armtest::cScriptedLink;
using Bytes = std::vector<uint8_t>;
using IniValues = std::map<std::string, std::map<std::string, std::string>>;

// Builds the melody file as section and key text. The General section holds the count, and melody
// i gets its own section named Melody followed by i. Parameters is decimal text of 256 + i, so
// melody 1 gets "257", whose low byte 1 is what the tests later find in the descriptor.
IniValues Melodies(std::vector<std::string> sounds)
{
    IniValues values{{"General", {{"NbMelodies", std::to_string(sounds.size())}}}};
    for (std::size_t i = 0; i < sounds.size(); ++i)
        values["Melody" + std::to_string(i)] = {{"Description", "melody " + std::to_string(i)},
                                                {"Parameters", std::to_string(0x100 + i)},
                                                {"Sounds", sounds[i]}};
    return values;
}

class MelodiesTest : public testing::Test {
protected:
    MelodiesTest()
        : sim(simarm::DefaultSimArmConfig(), clock),
          link(&sim, ORX_COMM_USB_CYPRESS, [this](const std::string& path) {
              // This runs when the board asks for a reader, not at construction, so a test can
              // fill values after the fixture is built. Each path asked for is kept in opened.
              opened.push_back(path);
              return std::make_unique<cFakeIniReader>(values, sectionsRead);
          })
    {
    }
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running against a link that never opened.
        ASSERT_TRUE(link.Open());
        link.Board().SetMelodyFilePath("C:\\Sounds\\Melodies.dat");
    }
    COrxMotherboard& Board() { return link.Board(); }

    platform::FakeClock clock;
    simarm::cSimArm sim;
    IniValues values;
    std::shared_ptr<std::vector<std::string>> sectionsRead = std::make_shared<std::vector<std::string>>();
    std::vector<std::string> opened;
    // Declared last because its initializer takes the address of sim, which in turn is built from
    // clock.
    cScriptedLink link;
};

TEST_F(MelodiesTest, NoMelodiesIsTheBareHeader)
{
    values = Melodies({});
    Bytes request;
    ASSERT_TRUE(Board().CreateMelodiesRequest(request));
    // The first two bytes are the length of the whole request, low byte first, and the last byte
    // is the melody count. With no melodies the length is the header's own 5 bytes.
    EXPECT_EQ(request, (Bytes{5, 0, 'm', 0, 0}));
    EXPECT_EQ(opened, std::vector<std::string>{"C:\\Sounds\\Melodies.dat"});
    ASSERT_TRUE(Board().SendMelodies());
    EXPECT_EQ(Board().GetNumberOfMelodies(), 0u);
    // With a count of 0 even index 0 is out of range.
    EXPECT_FALSE(Board().PlayStoredMelody(0, 100, false));
    EXPECT_EQ(Board().GetLastErrorCode(), armcode::kBadArgument);
}

TEST_F(MelodiesTest, NotesAndDescriptorsOfTwoMelodies)
{
    values = Melodies({"440,10,200;523,10,200", "1,2,3;4,5,6,,7;8;9"});
    Bytes request;
    ASSERT_TRUE(Board().CreateMelodiesRequest(request));
    // 13 is the 5 header bytes plus two descriptors of 4 bytes. The melodies have 2 and 3 notes of
    // 4 bytes each, which gives 33 in total.
    ASSERT_EQ(request.size(), 13u + 5 * 4);
    EXPECT_EQ(Bytes(request.begin(), request.begin() + 5), (Bytes{33, 0, 'm', 0, 2}));
    // Descriptors: offset of the first note counted from byte 4, note count,
    // parameter byte. The notes start at byte 13.
    EXPECT_EQ(Bytes(request.begin() + 5, request.begin() + 13), (Bytes{9, 0, 2, 0x00, 17, 0, 3, 0x01}));
    // A note is its first value in two bytes, low byte first, then one byte for each of the other
    // two. 440 is 0x01B8, so it becomes B8 01, followed by 10 and 200.
    EXPECT_EQ(Bytes(request.begin() + 13, request.begin() + 21),
              (Bytes{0xB8, 0x01, 0x0A, 0xC8, 0x0B, 0x02, 0x0A, 0xC8}));
    // Commas and semicolons both separate values and the empty entry between ",," is skipped, so
    // the text yields the nine values 1 to 9, which make three notes.
    EXPECT_EQ(Bytes(request.begin() + 21, request.end()), (Bytes{1, 0, 2, 3, 4, 0, 5, 6, 7, 0, 8, 9}));
}

TEST_F(MelodiesTest, BadMelodyFilesAreRefusedAndNothingIsSent)
{
    IniValues tooMany{{"General", {{"NbMelodies", "101"}}}};
    IniValues missing = Melodies({"1,2,3"});
    missing["Melody0"].erase("Parameters");
    // Four melodies of 133 notes need more than 2048 bytes.
    std::string longSounds;
    // Four times 133 notes of 4 bytes is 2128 bytes before the header and descriptors are added.
    for (int i = 0; i < 133; ++i) longSounds += "1,2,3,";
    struct {
        const char* name;
        IniValues values;
        uint32_t code;
        std::vector<std::string> sections;
    } cases[] = {
        {"101 melodies", tooMany, armcode::kTooManyElements, {"General"}},
        {"four values", Melodies({"1,2,3,4"}), armcode::kUnknown, {}},
        {"a missing value", missing, armcode::kUnknown, {}},
        {"more than 2048 bytes",
         Melodies({longSounds, longSounds, longSounds, longSounds}),
         armcode::kInsufficientBuffer,
         {}},
    };
    for (const auto& c : cases) {
        values = c.values;
        // Both records grow across the loop, so they are emptied to hold what this case alone
        // does.
        sectionsRead->clear();
        link.Comm().ClearRecords();
        EXPECT_FALSE(Board().SendMelodies()) << c.name;
        EXPECT_EQ(Board().GetLastErrorCode(), c.code) << c.name;
        EXPECT_TRUE(link.Comm().Writes().empty()) << c.name;
        EXPECT_EQ(Board().GetNumberOfMelodies(), 0u) << c.name;
        if (!c.sections.empty()) {
            EXPECT_EQ(*sectionsRead, c.sections) << c.name;
        }
    }
}

TEST_F(MelodiesTest, StoredMelodiesArePlayedByIndex)
{
    values = Melodies({"440,10,200", "523,10,200;587,10,200", "659,20,100"});
    ASSERT_TRUE(Board().SendMelodies());
    EXPECT_EQ(Board().GetNumberOfMelodies(), 3u);
    const auto stored = sim.Melodies();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[1].notes.size(), 2u);
    EXPECT_EQ(stored[1].parameter, 0x01);
    // 659 is 0x0293, stored low byte first.
    EXPECT_EQ(stored[2].notes[0], (std::array<uint8_t, 4>{0x93, 0x02, 20, 100}));

    ASSERT_TRUE(Board().PlayStoredMelody(2, 128, true));
    ASSERT_TRUE(Board().PlayStoredMelody(0, 255, false));
    // Index 3 equals the count, one past the last melody. It must not show up in the played list,
    // which is checked to have two entries.
    EXPECT_FALSE(Board().PlayStoredMelody(3, 128, true));
    EXPECT_EQ(Board().GetLastErrorCode(), armcode::kBadArgument);
    const auto played = sim.Played();
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].index, 2);
    EXPECT_EQ(played[0].volume, 128);
    // The flag is the inverse of the third argument: true gives 0 and false gives 1.
    EXPECT_EQ(played[0].flag, 0);
    EXPECT_EQ(played[1].flag, 1);
}

TEST_F(MelodiesTest, CustomMelodiesCarryTheirNotes)
{
    // Each note is one 32-bit number with the first value in its low half: 0xC80A01B8 holds 440,
    // then 10, then 200. In little-endian order these are the same four bytes as in a stored
    // melody.
    const uint32_t notes[3] = {0xC80A01B8, 0xC80A020B, 0x01020304};
    ASSERT_TRUE(Board().PlayCustomMelody(3, notes, 77, false));
    const auto played = sim.Played();
    ASSERT_EQ(played.size(), 1u);
    // Index 255 tells a custom melody from a stored one.
    EXPECT_EQ(played[0].index, 255);
    EXPECT_EQ(played[0].volume, 77);
    EXPECT_EQ(played[0].flag, 1);
    EXPECT_EQ(played[0].customNotes, (std::vector<uint32_t>{0xC80A01B8, 0xC80A020B, 0x01020304}));

    // Drops the write of the accepted melody, so the final check covers the refused calls alone.
    link.Comm().ClearRecords();
    const std::vector<uint32_t> many(101, 1);
    EXPECT_FALSE(Board().PlayCustomMelody(101, many, 50, true));
    EXPECT_EQ(Board().GetLastErrorCode(), armcode::kBadArgument);
    EXPECT_FALSE(Board().PlayCustomMelody(0, many, 50, true));
    EXPECT_FALSE(Board().PlayCustomMelody(4, notes, 50, true));  // fewer notes than announced
    EXPECT_TRUE(link.Comm().Writes().empty());
}

}  // namespace
