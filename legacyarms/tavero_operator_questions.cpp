// The operator's part in a probe change of the Tavero mover: a probe file to use
// when none is found, and whether to calibrate a probe without a calibration
// result. Each question is asked once through the desktop and never waited for:
// the cycles go on without a probe while the file question is open and the next
// probe change takes the answer; the calibration answer is taken by the next data
// cycle before it takes a lock.

#include "foundation/log/log.h"
#include "foundation/translation/trans_engine.h"
#include "legacyarms/tavero.h"

namespace {

constexpr uint32_t kTextChooseProbeFile = 32001;
constexpr uint32_t kTextCalibrateProbe = 30033;
constexpr uint32_t kTextCalibrationFailed = 30032;
constexpr const char* kNoCalibration = "User doesn't want to calibrate the custom probe";

template <class Answer>
bool AnswerReady(const Answer& answer)
{
    return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// The answer of a finished question; `fallback` when the desktop went away without one.
template <class Value>
Value TakeAnswer(std::shared_future<Value>& question, Value fallback)
{
    const std::shared_future<Value> answer = std::move(question);
    question = {};
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return fallback;
    }
}

}  // namespace

void CTavero::AskToCalibrateProbe()
{
    std::lock_guard lock(m_csQuestions);
    if (m_CalibrationQuestion.valid()) return;
    if (m_Options.pDialogs == nullptr) {
        LogWarn("%s", kNoCalibration);
        return;
    }
    m_CalibrationQuestion = m_Options.pDialogs->AskYesNo(GlobalTransEngine().GetString(kTextCalibrateProbe));
}

void CTavero::TakeCalibrationAnswer()
{
    bool calibrate = false;
    {
        std::lock_guard lock(m_csQuestions);
        if (!m_CalibrationQuestion.valid() || !AnswerReady(m_CalibrationQuestion)) return;
        calibrate = TakeAnswer(m_CalibrationQuestion, false);
    }
    if (!calibrate) {
        LogWarn("%s", kNoCalibration);
        return;
    }
    LogTrace("User wants to calibrate the custom probe");
    if (!RunProbeCalibrationScript()) LogError("%s", GlobalTransEngine().GetString(kTextCalibrationFailed));
}

bool CTavero::ProbeFileQuestionOpen()
{
    std::lock_guard lock(m_csQuestions);
    return m_ProbeFileQuestion.valid() && !AnswerReady(m_ProbeFileQuestion);
}

bool CTavero::ProbeFileFromOperator()
{
    std::optional<std::string> chosen;
    std::string idText;
    {
        std::lock_guard lock(m_csQuestions);
        if (!m_ProbeFileQuestion.valid()) {
            if (m_Options.pDialogs == nullptr) return false;
            m_ProbeFileQuestion =
                m_Options.pDialogs->AskProbeFile(GlobalTransEngine().GetString(kTextChooseProbeFile));
            m_strProbeFileQuestionIdText = m_strProbeIdText;
        }
        if (!AnswerReady(m_ProbeFileQuestion)) return false;
        chosen = TakeAnswer(m_ProbeFileQuestion, std::optional<std::string>());
        idText = m_strProbeFileQuestionIdText;
    }
    if (!chosen) return false;
    // The file is the one of the probe the operator was asked about.
    const std::string name = "probe." + idText;
    if (TranslateKeltProbeFileToWinKelt(*chosen, ArmdataFolder() + name) != 0) return false;
    return CopyProbeFile(ArmdataFolder(), m_strSuiteFolder + "armdata.s6x\\", name);
}
