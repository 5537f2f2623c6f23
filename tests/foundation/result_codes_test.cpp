/*
 * Looks up error codes and compares the texts they give. Known codes of the program's own families
 * are checked against fixed texts, and codes just outside those families must end in "No
 * description". Two further tests cover system codes: their text must fit on one line, and asking
 * for a text must not disturb the thread's last error, which a caller may still want to read.
 */
#include "foundation/result_codes.h"

#include <ostream>
#include <string>

#include <gmock/gmock.h>

#include "platform/win32_error.h"

namespace {

// One row of the tables below: a code and the exact text expected for it.
struct TextCase {
    uint32_t code;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter. Without
// it a failing case would be shown as the raw bytes of the struct instead of its code.
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << "0x" << std::hex << c.code;
}

// The plain tests further down can share this name, because the parameterized ones are registered
// with their prefix, as OwnCodes/ErrorTextTest and UnknownCodes/ErrorTextTest.
class ErrorTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ErrorTextTest, GivesTheTextOfTheCode)
{
    EXPECT_EQ(GetErrorText(GetParam().code), GetParam().text) << std::hex << GetParam().code;
}

// The first, last and a few middle texts of every family pin each table's order.
INSTANTIATE_TEST_SUITE_P(
    OwnCodes, ErrorTextTest,
    testing::Values(
        TextCase{0, "No error"}, TextCase{ORX_ERROR_UNKNOWN, "Unknown error"},
        TextCase{ORX_ERROR_NOT_CONNECTED, "Not connected"},
        TextCase{ORX_ERROR_NOT_SUPPORTED_BY_ARM, "Not supported by the arm"},
        TextCase{ORX_ERROR_INTERNAL, "Internal error"}, TextCase{0x25145E37, "Bad WiFi chipset"},
        TextCase{0x25145E3F,
                 "Calibration data doesn't seem to match the arm. Please check this issue with your local "
                 "supplier."},
        TextCase{ORX_ERROR_ACCESS_DENIED, "Access denied"}, TextCase{0x25145E45, "Check SR API return code"},
        TextCase{0x25145E4D, "Synchronisation issue"}, TextCase{ORX_COMM_BASE, "Config file not opened"},
        TextCase{ORX_COMM_RECEIVE_WAIT_TIMEOUT, "Receive wait timeout"},
        TextCase{ORX_COMM_TCP_CANNOT_COMMUNICATE, "Tcp cannot communicate"},
        TextCase{0x2514542D, "Bad id switch"}, TextCase{ORX_WIFI_UNKNOWN_ERROR, "Wifi unknown error"},
        TextCase{ORX_WIFI_NOT_MANAGED, "Warning! Windows is not currently managing wireless connections."},
        TextCase{ORX_FILE_BASE, "PROBE_FILE_NOT_OPENED"}, TextCase{0x2514571F, "TUNEUP_DATA_FILE_NOT_OPENED"},
        TextCase{0x2514573C, "PLANE_BAR_DATA_FILES_OUT_OF_RANGE"},
        TextCase{ORX_MATH_BASE, "MATH_ERROR_UNKNOWN"},
        TextCase{ORX_MATH_ERROR_ALLOCATION_FAILED, "MATH_ERROR_ALLOCATION_FAILED"}));

// Codes of the families that the tables lack go to the system, which has no text.
INSTANTIATE_TEST_SUITE_P(
    UnknownCodes, ErrorTextTest,
    testing::Values(TextCase{0x251455FF, "No description"}, TextCase{0x25145E30, "No description"},
                    TextCase{0x25145E43, "No description"}, TextCase{0x25145E4E, "No description"},
                    TextCase{0x2514542E, "No description"}, TextCase{0x25145508, "No description"},
                    TextCase{0x2514573D, "No description"}, TextCase{0x25145D08, "No description"},
                    TextCase{0x25145801, "No description"}, TextCase{0x25145600, "No description"},
                    TextCase{0x35145E04, "No description"}, TextCase{0xFFFFFFFF, "No description"}));

TEST(ErrorTextTest, AWin32CodeGivesTheSystemTextOnOneLine)
{
    const std::string text = GetErrorText(platform::kErrorAccessDenied);
    EXPECT_EQ(text, "Access is denied.");
    EXPECT_FALSE(text.empty());
    // Windows ends its own message texts with a line break, which would split a log line if it
    // were kept.
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
}

// The order matters: the last error is set first, then one known and one unknown code are looked
// up, and the final check shows that neither lookup replaced it.
TEST(ErrorTextTest, LastErrorTextLeavesTheLastErrorAsItWas)
{
    platform::SetLastError(platform::kErrorFileNotFound);
    EXPECT_EQ(GetLastErrorText(), platform::SystemErrorText(platform::kErrorFileNotFound));
    // An unknown code makes the system lookup fail, the case most likely to leave a new last error
    // behind.
    EXPECT_EQ(GetErrorText(0x25145E30), "No description");
    EXPECT_EQ(platform::GetLastError(), static_cast<uint32_t>(platform::kErrorFileNotFound));
}

}  // namespace
