/*
 * Answers each prompt at once with a fixed result and a log line, so that callers written for a
 * modal dialog go on without an operator. The input box, the method choice and the multiple input
 * box report a cancel, while the calibration suggestion has its own answer. Nothing is kept
 * between calls except the caption of a multiple input box, which its log line needs.
 */
#include "foundation/operator/headless_prompts.h"

#include "foundation/operator/headless_message_box.h"

#include "foundation/log/log.h"

namespace ui {

namespace {

constexpr uint32_t kPasswordEntry = 0x1;

class cHeadlessMultipleInputBox : public IMultipleInputBox {
public:
    explicit cHeadlessMultipleInputBox(std::string caption) : m_strCaption(std::move(caption)) {}

    // Rows are dropped: DoModal never accepts, so the 0 and the empty text of the getters stand
    // for no choice.
    void AddRow(const std::string&, const std::string&) override {}
    bool DoModal() override
    {
        LogWarn("No desktop: the choice \"%s\" is not made", m_strCaption);
        return false;
    }
    int64_t GetValueAsInt(int) const override { return 0; }
    std::string GetValue(int) const override { return {}; }

private:
    std::string m_strCaption;
};

}  // namespace

int cHeadlessInputBox::DoModal(const std::string& caption, const std::string& prompt, std::string&,
                               uint32_t flags)
{
    // The prompt text is left out of the log for a password entry.
    if ((flags & kPasswordEntry) != 0)
        LogWarn("No desktop: the password prompt \"%s\" takes its default answer %d", caption, kAnswerClosed);
    else
        LogWarn("No desktop: the input box \"%s\" takes its default answer %d: %s", caption, kAnswerClosed,
                prompt);
    return kAnswerClosed;
}

std::unique_ptr<IMultipleInputBox> cHeadlessInputBoxes::Create(const std::string& caption)
{
    return std::make_unique<cHeadlessMultipleInputBox>(caption);
}

int cHeadlessCalibrationPrompts::DoModal(cOrlantCalibrateDlg&)
{
    // Not kAnswerClosed: this prompt ends with 6 or 7, never with 2.
    constexpr int kContinue = 7;
    LogWarn("No desktop: the probe calibration suggestion takes its default answer %d", kContinue);
    return kContinue;
}

int cHeadlessCalibrationPrompts::DoModal(cProbeCalibrationConfigDlg&)
{
    LogWarn("No desktop: the choice of the calibration method takes its default answer %d", kAnswerClosed);
    return kAnswerClosed;
}

// Opening only logs; ClosedByOperator is already true, so cArmResetPolling::Run cancels after its
// first 100 ms sleep, before it reads the arm's status.
void cHeadlessArmResetDisplay::Open(int32_t armType, const std::vector<char>& axisLetters)
{
    LogWarn("No desktop: the arm reset dialog (arm type %ld, %lu axes) is answered as closed",
            static_cast<long>(armType), static_cast<unsigned long>(axisLetters.size()));
}

}  // namespace ui
