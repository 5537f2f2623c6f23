// What the link writes to the log: failures in the system's form, and message
// dumps that never show the Wi-Fi module's password.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "arm/motherboard/motherboard.h"
#include "tests/arm/support/arm_fixtures.h"
#include "tests/foundation/global_log_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Looks for one line with both the given start and the given end; the text between them is not
// checked. The default empty suffix fits any line, so a call without it tests the prefix alone.
bool HasLine(const std::vector<std::string>& lines, const std::string& prefix, const std::string& suffix = "")
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.starts_with(prefix) && line.ends_with(suffix);
    });
}

TEST(LinkLogTest, FailuresAreLoggedWithMethodAndReason)
{
    testsupport::GlobalLogCapture log;
    // No simulated arm stands behind this link, so the request gets no answer and runs through its
    // retries before it fails.
    armtest::cScriptedLink link;
    ASSERT_TRUE(link.Open());
    uint8_t value[1];
    EXPECT_FALSE(link.Board().GetVariable(3, value));
    const auto lines = log.Lines();
    EXPECT_TRUE(HasLine(lines, "Warn|COrxMotherboard::ExecuteRequest - retrying (1)..."));
    EXPECT_TRUE(HasLine(lines, "Warn|COrxMotherboard::ExecuteRequest - retrying (2)..."));
    EXPECT_TRUE(HasLine(lines, "Error|COrxMotherboard::GetVariable(",
                        ") - ExecuteRequest -> 0x25145E06 (No answer)"));
}

TEST(LinkLogTest, DumpsMaskTheWiFiModulePassword)
{
    platform::FakeClock clock;
    simarm::cSimArm sim(simarm::DefaultSimArmConfig(), clock);
    armtest::cScriptedLink link(&sim);
    ASSERT_TRUE(link.Open());
    link.Board().SetLoggingLevel(30);
    // The capture begins after Open, so that the lines come from the two commands below.
    testsupport::GlobalLogCapture log;

    const Bytes write{'X', 0x04, 's', 'e', 'c', 'r', 'e', 't', 0};
    uint8_t reply[64];
    uint32_t length = 0;
    ASSERT_TRUE(link.Board().DirectCommand(254, write, reply, &length, false));
    const Bytes read{'Y', 'g'};
    ASSERT_TRUE(link.Board().DirectCommand(254, read, reply, &length, false));
    // The mask is for the log alone: the caller still gets the password in clear.
    EXPECT_EQ(std::string(reply, reply + length), "secret");

    const auto lines = log.Lines();
    // The request is 0x10 = 16 bytes long. Address 0xFE = 254, the length and the command bytes 58
    // 04 stay readable; the eight bytes after them, the password's six letters, its zero and one
    // more byte, are masked. In the answer the length 07 stays and seven bytes are masked.
    EXPECT_TRUE(HasLine(lines, "Trace|Request: 10 00 64 00 FE 0A 58 04 2A 2A 2A 2A 2A 2A 2A 2A"));
    EXPECT_TRUE(
        HasLine(lines, "Trace|COrxMotherboard::ReadMessage 0F 00 44 00 00 00 00 07 2A 2A 2A 2A 2A 2A 2A"));
    // Neither the hex form nor the plain text may turn up in another line either.
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("73 65 63 72 65 74"), std::string::npos) << line;
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }
}

}  // namespace
