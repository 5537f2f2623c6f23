/*
 * Sends messages and hex dumps through the logging front ends and compares what reaches the global
 * logger's memory buffer. Each test creates a GlobalLogCapture before it logs; that empties the
 * shared buffer and turns it on, and turns it off again at scope end, so no test sees another's
 * lines. Only type and message are compared, since date and thread id change from run to run.
 */
#include "foundation/log/log.h"

#include <cstdint>
#include <ostream>
#include <string>

#include <gmock/gmock.h>

#include "tests/foundation/global_log_capture.h"

namespace {

using testing::ElementsAre;

TEST(LogFrontEndTest, EachFrontEndWritesItsTypeThroughTheGlobalLogger)
{
    testsupport::GlobalLogCapture log;
    LogError("%s(%d) - %s", "cX::Y", 12, "boom");
    LogWarn("w %lu", 5ul);
    // %S takes UTF-16 text here, and the line holds it as narrow text.
    LogInfo("i %S", std::u16string(u"wide"));
    LogDebug("d %lx", 0x25145E04ul);
    LogTrace("t");
    LogFatal("f");
    LogErrorTo(GlobalZenlog(), "e2");
    LogWarnTo(GlobalZenlog(), "w2");
    LogInfoTo(GlobalZenlog(), "i2");
    LogDebugTo(GlobalZenlog(), "d2");
    EXPECT_THAT(log.Lines(),
                ElementsAre("Error|cX::Y(12) - boom", "Warn|w 5", "Info|i wide", "Debug|d 25145e04",
                            "Trace|t", "Fatal|f", "Error|e2", "Warn|w2", "Info|i2", "Debug|d2"));
}

TEST(LogFrontEndTest, CutsAMessageTo16383Characters)
{
    testsupport::GlobalLogCapture log;
    // Two lines, so the cut shows apart from the limit of one log line.
    LogInfo("%s\r%s", std::string(16000, 'x'), std::string(5000, 'y'));
    // The CR uses up one character of the limit although it only splits the lines: 16000 + 1 + 382
    // = 16383.
    EXPECT_THAT(log.Lines(), ElementsAre("Info|" + std::string(16000, 'x'), "Info|" + std::string(382, 'y')));
}

TEST(LogHexDumpTest, LogsFullLinesThenTheRestEachWithThePrefix)
{
    testsupport::GlobalLogCapture log;
    uint8_t bytes[20];
    for (uint8_t i = 0; i < 20; ++i) bytes[i] = static_cast<uint8_t>(i * 13);
    // 20 bytes at 8 per line give lines of 8, 8 and 4; the largest value, 19 * 13 = 247 (F7),
    // still fits a byte.
    LogHexDump("RX:", bytes, sizeof bytes, 8);
    EXPECT_THAT(log.Lines(), ElementsAre("Trace|RX: 00 0D 1A 27 34 41 4E 5B",
                                         "Trace|RX: 68 75 82 8F 9C A9 B6 C3", "Trace|RX: D0 DD EA F7"));
}

TEST(LogHexDumpTest, AnExactNumberOfLinesLeavesNoEmptyLineAndNoPrefixIsAllowed)
{
    testsupport::GlobalLogCapture log;
    const uint8_t bytes[4] = {0xFF, 0x00, 0x10, 0x01};
    LogHexDump(nullptr, bytes, 4, 2);
    // A null prefix acts as an empty one, but the space before the first byte stays.
    EXPECT_THAT(log.Lines(), ElementsAre("Trace| FF 00", "Trace| 10 01"));
}

TEST(LogHexDumpTest, ZeroBytesPerLineKeepsTheDumpOnOneLine)
{
    testsupport::GlobalLogCapture log;
    const uint8_t bytes[3] = {1, 2, 3};
    LogHexDump("p", bytes, 3, 0);
    EXPECT_THAT(log.Lines(), ElementsAre("Trace|p 01 02 03"));
}

TEST(LogHexDumpTest, NoBytesIsAWarning)
{
    testsupport::GlobalLogCapture log;
    const uint8_t bytes[1] = {1};
    // A null buffer with a length and a real buffer without one both count as empty. The prefix
    // joins the warning with no space between.
    LogHexDump("TX:", nullptr, 5, 8);
    LogHexDump("TX:", bytes, 0, 8);
    LogHexDump(nullptr, nullptr, 0, 8);
    EXPECT_THAT(log.Lines(),
                ElementsAre("Warn|TX:Buffer empty !", "Warn|TX:Buffer empty !", "Warn|Buffer empty !"));
}

TEST(LogHexDumpTest, ALongDumpStopsAtTheHundredthLine)
{
    testsupport::GlobalLogCapture log;
    const std::string bytes(200 * 4, '\x55');
    LogHexDump(">", bytes.data(), bytes.size(), 4);
    const auto lines = log.Lines();
    // 800 bytes at 4 per line would need 200 lines. The capture is set to hold 1000, so it is not
    // what stops the dump at 100.
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines.back(), "Trace|> 55 55 55 55");
}

}  // namespace
