// Request 2004 reaches the data collector's script start: the client's 280 bytes
// become the script request, the position-given flag the child mode, and the
// method prompt is the desktop's probe-calibration prompt.
#include "service/script_launcher_port.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "references/calibration_method_prompt.h"

namespace {

// Two recording doubles stand in for the script runner and the prompt dialogs, so the tests see
// exactly what passes through the port and the method chooser. A request goes in as raw bytes plus
// probe arguments and comes out as one recorded call; a refused one leaves no call. The chooser is
// checked in both directions: the values it puts into the prompt and the method it takes back.
struct sScriptCall {
    ui::sScriptRequest request;
    int32_t probeType = 0, subType = 0;
    bool childMode = false;
    int32_t value1 = 0, value2 = 0;
    uint32_t modeFlags = 0;
    int32_t armModel = -1;
};

class RecordingRunner : public ui::IScriptRunner {
public:
    ResultCode ExecuteScript(const ui::sScriptRequest& request, int32_t probeType, int32_t probeSubType,
                             bool childMode, int32_t specsValue1, int32_t specsValue2,
                             uint32_t probeModeFlags, int32_t armModel) override
    {
        // The braces fill sScriptCall by position, so its fields must keep the order of these
        // arguments.
        calls.push_back({request, probeType, probeSubType, childMode, specsValue1, specsValue2,
                         probeModeFlags, armModel});
        return 0;
    }
    std::vector<sScriptCall> calls;
};

std::vector<uint8_t> ScriptPayload(int32_t x, int32_t kind, int32_t method)
{
    // Only bytes 0 to 23 are set: x at 0, kind at 16, method at 20. The rest stays 0xAB, so a
    // field read from beyond them shows up as a wrong value.
    std::vector<uint8_t> bytes(280, 0xAB);
    const int32_t words[] = {x, 0, 0, 0, kind, method};
    std::memcpy(bytes.data(), words, sizeof words);
    return bytes;
}

TEST(ScriptLauncherPort, TheClientsBytesBecomeTheScriptRequest)
{
    RecordingRunner runner;
    cScriptLauncherPort port(runner);
    EXPECT_EQ(port.ExecuteScript(ScriptPayload(40, 4, 21), 24, 61, true, 7, 9, 1), 0u);
    ASSERT_EQ(runner.calls.size(), 1u);
    // The reference holds only while the runner gets no further call, since a push_back may move
    // the elements.
    const sScriptCall& call = runner.calls[0];
    EXPECT_EQ(call.request.nX, 40);
    EXPECT_EQ(call.request.nKind, 4);
    EXPECT_EQ(call.request.nMethod, 21);
    EXPECT_EQ(call.probeType, 24);
    EXPECT_EQ(call.subType, 61);
    EXPECT_TRUE(call.childMode);
    EXPECT_EQ(call.value1, 7);
    EXPECT_EQ(call.value2, 9);
    EXPECT_EQ(call.modeFlags, 1u);
    EXPECT_EQ(call.armModel, 0);  // a client's request asks without the arm model
}

TEST(ScriptLauncherPort, AShortRequestIsRefused)
{
    RecordingRunner runner;
    cScriptLauncherPort port(runner);
    // One byte under the 280 that the test above passes, to pin the boundary.
    const std::vector<uint8_t> bytes(279);
    EXPECT_EQ(port.ExecuteScript(bytes, 2, 0, false, 0, 0, 0), 0x25145E01u);
    EXPECT_TRUE(runner.calls.empty());
}

class ChoosingPrompts : public ui::IProbeCalibrationPrompts {
public:
    int DoModal(cOrlantCalibrateDlg&) override { return 2; }
    int DoModal(cProbeCalibrationConfigDlg& prompt) override
    {
        seen = {prompt.m_nProbeType, prompt.m_nArmValue1, prompt.m_nArmValue2, prompt.m_nArmValue3};
        // Written whatever the answer is, so with answer 2 the empty result must come from the
        // answer, not from a missing method.
        prompt.m_nMethod = 20;
        return answer;
    }
    int answer = 1;
    std::vector<int32_t> seen;
};

TEST(ScriptLauncherPort, TheMethodIsTheOperatorsChoiceOnTheCalibrationPrompt)
{
    ChoosingPrompts prompts;
    const ui::MethodChooser choose = CalibrationMethodChooser(prompts);
    EXPECT_EQ(choose(2, 11, 12, 3), std::optional<int32_t>(20));
    EXPECT_EQ(prompts.seen, (std::vector<int32_t>{2, 11, 12, 3}));
    prompts.answer = 2;
    EXPECT_EQ(choose(2, 11, 12, 3), std::nullopt);
}

}  // namespace
