// Melodies: the 'm' request built from the melody file, storing it in the arm and
// playing stored and custom melodies.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "arm/arm_result_codes.h"
#include "arm/motherboard/motherboard.h"
#include "platform/folders.h"
#include "tests/arm/support/arm_fixtures.h"

namespace {

using armtest::cScriptedLink;
using Bytes = std::vector<uint8_t>;
using IniValues = std::map<std::string, std::map<std::string, std::string>>;

// Builds the sections of a melody file, one note string per melody. Parameters are 0x100 + i in
// decimal, such as 257 for melody 1, so that a test can see that only the low byte, here 0x01,
// reaches the arm.
IniValues Melodies(std::vector<std::string> sounds)
{
    IniValues values{{"General", {{"NbMelodies", std::to_string(sounds.size())}}}};
    for (std::size_t i = 0; i < sounds.size(); ++i)
        values["Melody" + std::to_string(i)] = {{"Description", "melody " + std::to_string(i)},
                                                {"Parameters", std::to_string(0x100 + i)},
                                                {"Sounds", sounds[i]}};
    return values;
}

// The melody file in the test's own root, named in the system's path form.
class MelodiesTest : public testing::Test {
protected:
    MelodiesTest() : sim(simarm::DefaultSimArmConfig(), clock), link(&sim) {}
    void SetUp() override
    {
        ASSERT_TRUE(link.Open());
        std::filesystem::create_directories(platform::KeltRoot() / "Sounds");
        link.Board().SetMelodyFilePath(platform::KeltRoot().string() + "\\Sounds\\Melodies.dat");
    }
    COrxMotherboard& Board() { return link.Board(); }
    // Each call replaces the whole file. The stream closes at the end of the function, so the
    // content is on disk before the board reads it.
    void WriteMelodyFile(const IniValues& values)
    {
        std::ofstream file(platform::KeltRoot() / "Sounds" / "Melodies.dat", std::ios::trunc);
        for (const auto& [section, keys] : values) {
            file << "[" << section << "]\r\n";
            for (const auto& [key, value] : keys) file << key << "=" << value << "\r\n";
        }
    }

    // Declaration order matters: sim is built with clock, and link receives the address of sim, so
    // both must be constructed earlier and destroyed later than link.
    platform::FakeClock clock;
    simarm::cSimArm sim;
    cScriptedLink link;
};

TEST_F(MelodiesTest, NoMelodiesIsTheBareHeader)
{
    WriteMelodyFile(Melodies({}));
    Bytes request;
    ASSERT_TRUE(Board().CreateMelodiesRequest(request));
    // The length field counts itself: two length bytes, the letter, a zero and the melody count
    // make 5.
    EXPECT_EQ(request, (Bytes{5, 0, 'm', 0, 0}));
    ASSERT_TRUE(Board().SendMelodies());
    EXPECT_EQ(Board().GetNumberOfMelodies(), 0u);
    EXPECT_FALSE(Board().PlayStoredMelody(0, 100, false));
    EXPECT_EQ(Board().GetLastErrorCode(), armcode::kBadArgument);
}

TEST_F(MelodiesTest, NotesAndDescriptorsOfTwoMelodies)
{
    // Commas and semicolons separate values alike and empty values are skipped, so "4,5,6,,7;8;9"
    // still gives two notes and the second melody has three.
    WriteMelodyFile(Melodies({"440,10,200;523,10,200", "1,2,3;4,5,6,,7;8;9"}));
    Bytes request;
    ASSERT_TRUE(Board().CreateMelodiesRequest(request));
    // 13 bytes come before the notes: 5 of header and 4 for each of the two descriptors. Five
    // notes of 4 bytes bring the total to 33, the value in the length field.
    ASSERT_EQ(request.size(), 13u + 5 * 4);
    EXPECT_EQ(Bytes(request.begin(), request.begin() + 5), (Bytes{33, 0, 'm', 0, 2}));
    // Descriptors: offset of the first note counted from byte 4, note count,
    // parameter byte. The notes start at byte 13.
    EXPECT_EQ(Bytes(request.begin() + 5, request.begin() + 13), (Bytes{9, 0, 2, 0x00, 17, 0, 3, 0x01}));
    // The first value of a note takes two bytes, low byte first, and the others one each: 440 is
    // 0x01B8, giving B8 01, then 10 is 0A and 200 is C8.
    EXPECT_EQ(Bytes(request.begin() + 13, request.begin() + 21),
              (Bytes{0xB8, 0x01, 0x0A, 0xC8, 0x0B, 0x02, 0x0A, 0xC8}));
    EXPECT_EQ(Bytes(request.begin() + 21, request.end()), (Bytes{1, 0, 2, 3, 4, 0, 5, 6, 7, 0, 8, 9}));
}

TEST_F(MelodiesTest, BadMelodyFilesAreRefusedAndNothingIsSent)
{
    IniValues tooMany{{"General", {{"NbMelodies", "101"}}}};
    IniValues missing = Melodies({"1,2,3"});
    missing["Melody0"].erase("Parameters");
    // Twelve melodies of 42 notes (a value holds at most 254 characters) need more
    // than 2048 bytes.
    std::string longSounds;
    // 42 times 6 characters is 252, just within the limit of a value. The request would need 5 +
    // 12 * 4 + 12 * 42 * 4 = 2069 bytes.
    for (int i = 0; i < 42; ++i) longSounds += "1,2,3,";
    // The file of 101 melodies holds no melody sections: refusing it reads no further.
    struct {
        const char* name;
        IniValues values;
        uint32_t code;
    } cases[] = {
        {"101 melodies", tooMany, armcode::kTooManyElements},
        {"four values", Melodies({"1,2,3,4"}), armcode::kUnknown},
        {"a missing value", missing, armcode::kUnknown},
        {"more than 2048 bytes", Melodies(std::vector<std::string>(12, longSounds)),
         armcode::kInsufficientBuffer},
    };
    for (const auto& c : cases) {
        WriteMelodyFile(c.values);
        // Drops the writes made while opening the link, so that an empty record proves the file
        // was refused before anything was sent.
        link.Comm().ClearRecords();
        EXPECT_FALSE(Board().SendMelodies()) << c.name;
        EXPECT_EQ(Board().GetLastErrorCode(), c.code) << c.name;
        EXPECT_TRUE(link.Comm().Writes().empty()) << c.name;
        EXPECT_EQ(Board().GetNumberOfMelodies(), 0u) << c.name;
    }
}

TEST_F(MelodiesTest, StoredMelodiesArePlayedByIndex)
{
    WriteMelodyFile(Melodies({"440,10,200", "523,10,200;587,10,200", "659,20,100"}));
    ASSERT_TRUE(Board().SendMelodies());
    EXPECT_EQ(Board().GetNumberOfMelodies(), 3u);
    const auto stored = sim.Melodies();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[1].notes.size(), 2u);
    EXPECT_EQ(stored[1].parameter, 0x01);
    // 659 is 0x0293, stored low byte first as 93 02, followed by 20 and 100.
    EXPECT_EQ(stored[2].notes[0], (std::array<uint8_t, 4>{0x93, 0x02, 20, 100}));

    ASSERT_TRUE(Board().PlayStoredMelody(2, 128, true));
    ASSERT_TRUE(Board().PlayStoredMelody(0, 255, false));
    // Three melodies are stored, so 2 is the last valid index. The board refuses 3 itself, and the
    // simulator therefore records only two plays.
    EXPECT_FALSE(Board().PlayStoredMelody(3, 128, true));
    EXPECT_EQ(Board().GetLastErrorCode(), armcode::kBadArgument);
    const auto played = sim.Played();
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].index, 2);
    EXPECT_EQ(played[0].volume, 128);
    // The flag in the request is the inverse of the argument: true is sent as 0 and false as 1.
    EXPECT_EQ(played[0].flag, 0);
    EXPECT_EQ(played[1].flag, 1);
}

TEST_F(MelodiesTest, CustomMelodiesCarryTheirNotes)
{
    // A custom note packs the same four bytes as a stored one into a little-endian number:
    // 0xC80A01B8 is B8 01 0A C8, the note 440,10,200.
    const uint32_t notes[3] = {0xC80A01B8, 0xC80A020B, 0x01020304};
    ASSERT_TRUE(Board().PlayCustomMelody(3, notes, 77, false));
    const auto played = sim.Played();
    ASSERT_EQ(played.size(), 1u);
    // Index 255 marks a request that brings its own notes instead of naming a stored melody.
    EXPECT_EQ(played[0].index, 255);
    EXPECT_EQ(played[0].volume, 77);
    EXPECT_EQ(played[0].flag, 1);
    EXPECT_EQ(played[0].customNotes, (std::vector<uint32_t>{0xC80A01B8, 0xC80A020B, 0x01020304}));

    link.Comm().ClearRecords();
    // The vector really holds 101 notes, so the refusal is due to the count itself and not to
    // missing notes. A count of 0 is refused as well.
    const std::vector<uint32_t> many(101, 1);
    EXPECT_FALSE(Board().PlayCustomMelody(101, many, 50, true));
    EXPECT_EQ(Board().GetLastErrorCode(), armcode::kBadArgument);
    EXPECT_FALSE(Board().PlayCustomMelody(0, many, 50, true));
    EXPECT_FALSE(Board().PlayCustomMelody(4, notes, 50, true));  // fewer notes than announced
    EXPECT_TRUE(link.Comm().Writes().empty());
}

TEST(MelodyFileTest, MelodyFileIsReadByTheSystemsIniReader)
{
    const auto path = platform::KeltRoot() / "Melodies.dat";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the board opens it.
    std::ofstream(path) << "[General]\r\nNbMelodies=2\r\n[Melody0]\r\nDescription=Start\r\nParameters=1\r\n"
                           "Sounds=440,10,200;523,10,200\r\n[Melody1]\r\nDescription=Stop\r\nParameters=2\r\n"
                           "Sounds=262;5;100\r\n";
    platform::FakeClock clock;
    simarm::cSimArm arm(simarm::DefaultSimArmConfig(), clock);
    armtest::cScriptedLink link(&arm);
    ASSERT_TRUE(link.Open());
    link.Board().SetMelodyFilePath(path.string());
    ASSERT_TRUE(link.Board().SendMelodies());
    const auto melodies = arm.Melodies();
    ASSERT_EQ(melodies.size(), 2u);
    EXPECT_EQ(melodies[0].notes.size(), 2u);
    // A note may also be written with semicolons only: "262;5;100" is one note, and 262 is 0x0106,
    // sent as 06 01.
    EXPECT_EQ(melodies[1].notes[0], (std::array<uint8_t, 4>{0x06, 0x01, 5, 100}));
    EXPECT_EQ(melodies[1].parameter, 2);

    link.Board().SetMelodyFilePath((platform::KeltRoot() / "missing.dat").string());
    link.Comm().ClearRecords();
    EXPECT_FALSE(link.Board().SendMelodies());
    EXPECT_TRUE(link.Comm().Writes().empty());
    // Two melodies were stored just before. A failed load resets the board's count, so no index
    // stays playable from the earlier file.
    EXPECT_EQ(link.Board().GetNumberOfMelodies(), 0u);
}

// The melody file shipped with the programs: every melody the arm mover plays
// (indices 0 to 11) is stored in the arm, each with its notes.
TEST(MelodyFileTest, TheShippedMelodyFileStoresEveryMelodyThatIsPlayed)
{
    platform::FakeClock clock;
    simarm::cSimArm arm(simarm::DefaultSimArmConfig(), clock);
    armtest::cScriptedLink link(&arm);
    ASSERT_TRUE(link.Open());
    link.Board().SetMelodyFilePath(std::string(KELT_SHIPPED_SOUNDS) + "/Melodies.dat");
    ASSERT_TRUE(link.Board().SendMelodies()) << std::hex << link.Board().GetLastErrorCode();
    const auto melodies = arm.Melodies();
    ASSERT_EQ(melodies.size(), 12u);
    for (const auto& melody : melodies) EXPECT_FALSE(melody.notes.empty());
    // 11 is the last of the twelve indices; the board would refuse it if fewer melodies had been
    // stored.
    EXPECT_TRUE(link.Board().PlayStoredMelody(11, 100, false));
}

}  // namespace
