/*
 * Checks how PlaySoundFile turns a file name and a folder into one path and hands it to a sound
 * output. A recording output stands in for the real one, either passed as an argument or installed
 * as the current output for calls without that argument. Names that could lead out of the folder
 * are refused before the output is reached.
 */
#include "foundation/files/sound_file.h"

#include <gmock/gmock.h>

#include "tests/foundation/global_log_capture.h"

namespace {

using ::testing::ElementsAre;

TEST(PlaySoundFileTest, PlaysTheNamedFileOfTheSoundsFolder)
{
    platform::RecordingSoundOutput output;
    EXPECT_TRUE(PlaySoundFile("Default.wav", "/kelt/Sounds", output));
    EXPECT_TRUE(PlaySoundFile("Probe ok.wav", "C:\\Kelt\\Sounds", output));
    // The output's own result is passed back to the caller, yet the attempt still appears in
    // Played().
    output.SetResult(false);
    EXPECT_FALSE(PlaySoundFile("Busy.wav", "/kelt/Sounds", output));
    // Backslashes in the folder come out as forward slashes.
    EXPECT_THAT(output.Played(), ElementsAre("/kelt/Sounds/Default.wav", "C:/Kelt/Sounds/Probe ok.wav",
                                             "/kelt/Sounds/Busy.wav"));
}

TEST(PlaySoundFileTest, RefusesNamesThatAreNotPlainFileNamesWithoutTouchingTheOutput)
{
    testsupport::GlobalLogCapture log;
    platform::RecordingSoundOutput output;
    // The last name is given its length of 10 because a plain literal would end at the embedded
    // null and look like a valid "a.wav".
    const std::string_view names[] = {
        "",
        "..",
        ".",
        "../secret.wav",
        "..\\secret.wav",
        "/etc/passwd",
        "sub/a.wav",
        "sub\\a.wav",
        "C:a.wav",
        std::string_view("a.wav\0.txt", 10),
    };
    for (const std::string_view name : names)
        EXPECT_FALSE(PlaySoundFile(name, "/kelt/Sounds", output)) << name;
    // Each refused name is logged, except the empty one, which means "no sound".
    const std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(lines.size(), std::size(names) - 1);
    EXPECT_THAT(lines, ::testing::Contains(
                           "Error|PlaySoundFile('../secret.wav') -> not a file name of the sounds folder"));

    // An empty folder is refused even with a good name.
    EXPECT_FALSE(PlaySoundFile("a.wav", "", output));
    EXPECT_THAT(output.Played(), ElementsAre());
}

TEST(PlaySoundFileTest, BuiltInOutputStartsOnlyReadableFiles)
{
    platform::SetCurrentSoundOutput(nullptr);
    EXPECT_FALSE(PlaySoundFile("missing.wav", "/nonexistent-folder"));

    platform::RecordingSoundOutput output;
    platform::SetCurrentSoundOutput(&output);
    EXPECT_TRUE(PlaySoundFile("x.wav", "/kelt"));
    // The current output is held by pointer, so it must be reset before the local recorder is
    // destroyed.
    platform::SetCurrentSoundOutput(nullptr);
    EXPECT_THAT(output.Played(), ElementsAre("/kelt/x.wav"));
}

}  // namespace
