// Opening the link over USB through the transports' seam: the driver order, the
// settings that switch drivers off, and a failed open that gives the arm back.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "arm/arm_result_codes.h"
#include "arm/motherboard/motherboard.h"
#include "tests/arm/support/arm_fixtures.h"
#include "tests/foundation/global_log_capture.h"

namespace {

struct sUsbCase {
    bool cypressOn, jungoOn;
    uint32_t cypressError, jungoError;  // 0: the driver opens the device
    bool ok;
    eCommType type;
    uint32_t code;
    // Transport types asked of the factory, in order. A driver that is switched off must not
    // appear, and neither must Jungo once Cypress has opened.
    std::vector<eCommType> tried;
};

TEST(UsbOpenTest, DriversAreTriedInOrderAndAFailedOpenGivesTheArmBack)
{
    // When both drivers fail, the code of the last one tried is reported: 0x25145422 from Jungo,
    // not 0x2514541F from Cypress. With both switched off nothing is tried and the code is
    // kUnknown.
    const sUsbCase cases[] = {
        {true, true, 0, 0, true, ORX_COMM_USB_CYPRESS, 0, {ORX_COMM_USB_CYPRESS}},
        {true, true, 0x2514541F, 0, true, ORX_COMM_USB_JUNGO, 0, {ORX_COMM_USB_CYPRESS, ORX_COMM_USB_JUNGO}},
        {false, true, 0, 0, true, ORX_COMM_USB_JUNGO, 0, {ORX_COMM_USB_JUNGO}},
        {true,
         true,
         0x2514541F,
         0x25145422,
         false,
         ORX_COMM_NONE,
         0x25145422,
         {ORX_COMM_USB_CYPRESS, ORX_COMM_USB_JUNGO}},
        {false, false, 0, 0, false, ORX_COMM_NONE, armcode::kUnknown, {}},
    };
    for (const sUsbCase& c : cases) {
        platform::FakeClock clock;
        armtest::cFakeNamedMutexService mutexes;
        std::vector<eCommType> tried;
        sOrxMotherboardOptions options;
        options.pClock = &clock;
        options.pNamedMutexes = &mutexes;
        options.bCypressDriverAvailable = c.cypressOn;
        options.bJungoDriverAvailable = c.jungoOn;
        // Stands in for the real drivers and notes each type before the open is attempted, so
        // refused drivers are recorded too.
        options.usbFactory = [&](eCommType type) {
            tried.push_back(type);
            auto comm = std::make_unique<armtest::cScriptedComm>();
            const uint32_t error = type == ORX_COMM_USB_CYPRESS ? c.cypressError : c.jungoError;
            if (error != 0) comm->RefuseOpen(error);
            return std::unique_ptr<COrxComm>(std::move(comm));
        };
        // The options carry pointers and references to the clock, the mutexes and the list of
        // tried types. Those are declared earlier, so they outlive the board.
        COrxMotherboard board(std::move(options));
        board.SetLoggingLevel(10);
        // Must be in place before the open, since the messages checked below are written during
        // it.
        testsupport::GlobalLogCapture log;
        EXPECT_EQ(board.OpenUSB(nullptr, 0, 0), c.ok);
        EXPECT_EQ(tried, c.tried);
        if (c.ok) {
            EXPECT_EQ(board.GetConnectionType(), c.type);
            EXPECT_EQ(board.GetComm()->GetTimeout(), 50u);
            // One holder means that the open link keeps the arm to itself.
            EXPECT_EQ(mutexes.Holders(armtest::kArmAccessMutex), 1);
            const std::string driver = c.type == ORX_COMM_USB_CYPRESS ? "Cypress" : "Jungo";
            const auto lines = log.Lines();
            EXPECT_NE(std::find(lines.begin(), lines.end(), "Info|Connected using " + driver + " driver"),
                      lines.end());
            // Cypress failed but Jungo took over. The open succeeds, yet the first failure must
            // still be in the log with its code. Only the start of the line is compared, so text
            // may follow the code.
            if (c.cypressError != 0) {
                EXPECT_NE(
                    std::find_if(lines.begin(), lines.end(),
                                 [](const std::string& line) {
                                     return line.starts_with(
                                         "Error|Failed to connected using Cypress driver -> 0x2514541F");
                                 }),
                    lines.end());
            }
        } else {
            EXPECT_EQ(board.GetLastErrorCode(), c.code);
            // A failed open leaves no transport behind, and the mutex must be free again so that
            // another user can open the arm.
            EXPECT_EQ(board.GetComm(), nullptr);
            EXPECT_EQ(mutexes.Holders(armtest::kArmAccessMutex), 0);
        }
    }
}

TEST(UsbOpenTest, InitialisationAsksForTheLargerUsbReadBuffer)
{
    platform::FakeClock clock;
    simarm::cSimArm arm(simarm::DefaultSimArmConfig(), clock);
    armtest::cScriptedLink link(&arm);
    ASSERT_TRUE(link.Open());
    ASSERT_TRUE(link.Board().Initialize());
    // The two directions differ: reads may take 512 bytes at a time, while writes are limited to
    // 64.
    EXPECT_EQ(link.Comm().GetMaxReadSize(), 512u);
    EXPECT_EQ(link.Comm().GetMaxWriteSize(), 64u);
    // Looks at the arm's side as well: after the initialisation the simulated arm must hold 1 in
    // variable 6.
    EXPECT_EQ(arm.Variable(6), std::vector<uint8_t>{1});
}

}  // namespace
