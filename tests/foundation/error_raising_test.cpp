#include "foundation/error_raising.h"

#include <ostream>
#include <string>

#include <gmock/gmock.h>

#include "foundation/result_codes.h"
#include "tests/foundation/global_log_capture.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// A public method in the system's form: preset result, guarded body.
class cDevice {
public:
    uint32_t Open(int behaviour)
    {
        uint32_t result = ORX_ERROR_UNKNOWN;
        openLine = __LINE__ + 1;
        return KELT_GUARDED("cDevice::Open", result, [&]() -> uint32_t {
            if (behaviour == 1)
                RaiseErrorCode(result, ORX_ERROR_NOT_CONNECTED, "port.Open('%s') -> %ld", "COM3", 5L);
            if (behaviour == 2) RaiseError("cThread::Create -> 0x%lx", 0x25145E21ul);
            if (behaviour == 3) throw 42;
            if (behaviour == 4) KELT_RAISE_UNLESS(m_pScanner != nullptr);
            return 0;
        });
    }

    int openLine = 0;
    const int* m_pScanner = nullptr;
};

struct GuardCase {
    int behaviour;
    uint32_t result;
    std::string logged;  // after "Error|cDevice::Open(<line>) - "
};

void PrintTo(const GuardCase& c, std::ostream* os)
{
    *os << "behaviour " << c.behaviour;
}

class RunGuardedTest : public testing::TestWithParam<GuardCase> {};

TEST_P(RunGuardedTest, LogsTheRaiseAndReturnsTheResult)
{
    testsupport::GlobalLogCapture log;
    cDevice device;
    EXPECT_EQ(device.Open(GetParam().behaviour), GetParam().result);
    if (GetParam().logged.empty()) {
        EXPECT_THAT(log.Lines(), IsEmpty());
    } else {
        EXPECT_THAT(log.Lines(), ElementsAre("Error|cDevice::Open(" + std::to_string(device.openLine) +
                                             ") - " + GetParam().logged));
    }
}

INSTANTIATE_TEST_SUITE_P(Bodies, RunGuardedTest,
                         testing::Values(GuardCase{0, 0, ""},
                                         // RaiseErrorCode stores its code before the text leaves the body.
                                         GuardCase{1, ORX_ERROR_NOT_CONNECTED, "port.Open('COM3') -> 5"},
                                         GuardCase{2, ORX_ERROR_UNKNOWN, "cThread::Create -> 0x25145e21"},
                                         GuardCase{3, ORX_ERROR_UNKNOWN, "Unknown exception"},
                                         GuardCase{4, ORX_ERROR_UNKNOWN, "m_pScanner != nullptr"}));

TEST(RaiseErrorTest, CutsTheTextTo2047Characters)
{
    try {
        RaiseError("%s", std::string(3000, 'x'));
    } catch (const cRaisedError& e) {
        EXPECT_EQ(std::string(e.what()), std::string(kMaxRaisedTextChars, 'x'));
        return;
    }
    FAIL() << "RaiseError returned";
}

}  // namespace
