// Without a desktop every box takes its default answer at once and is logged.
#include "foundation/operator/headless_message_box.h"

#include <gmock/gmock.h>

#include "tests/foundation/global_log_capture.h"

namespace {

TEST(HeadlessMessageBox, DefaultAnswerTable)
{
    const std::pair<uint32_t, int> cases[] = {
        {0x00000, 1}, {0x10030, 1},  // OK only: acknowledged
        {0x00001, 2},                // OK, Cancel
        {0x00002, 2},                // Abort, Retry, Ignore
        {0x00003, 2},                // Yes, No, Cancel
        {0x10034, 2},                // Yes, No (the battery question)
        {0x10024, 2},                // Yes, No (the probe-change questions)
        {0x00005, 2},                // Retry, Cancel
    };
    for (const auto& [flags, answer] : cases) {
        SCOPED_TRACE(flags);
        EXPECT_EQ(ui::cHeadlessMessageBox::DefaultAnswer(flags), answer);
    }
}

TEST(HeadlessMessageBox, AnswersAtOnceAndLogsTheBox)
{
    testsupport::GlobalLogCapture log;
    ui::cHeadlessMessageBox box;
    EXPECT_EQ(box.Show("Plug in the adapter?", "KeltService", 0x10034), 2);
    EXPECT_EQ(box.Show("Done", "KeltService", 0x10040), 1);
    EXPECT_THAT(log.Lines(), ::testing::ElementsAre(
                                 "Warn|No desktop: message box \"KeltService\" (flags 0x10034) takes its "
                                 "default answer 2: Plug in the adapter?",
                                 "Warn|No desktop: message box \"KeltService\" (flags 0x10040) takes its "
                                 "default answer 1: Done"));
}

}  // namespace
