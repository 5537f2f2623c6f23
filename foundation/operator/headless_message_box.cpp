#include "foundation/operator/headless_message_box.h"

#include "foundation/log/log.h"
#include "platform/desktop/message_box.h"

namespace ui {

namespace {

constexpr uint32_t kButtonSetMask = 0xF;
constexpr uint32_t kButtonSetOk = 0;
constexpr int kAnswerOk = 1;

}  // namespace

int cHeadlessMessageBox::DefaultAnswer(uint32_t flags)
{
    return (flags & kButtonSetMask) == kButtonSetOk ? kAnswerOk : kAnswerClosed;
}

int cHeadlessMessageBox::Show(const std::string& text, const std::string& caption, uint32_t flags)
{
    const int answer = DefaultAnswer(flags);
    LogWarn("No desktop: message box \"%s\" (flags 0x%lx) takes its default answer %d: %s", caption, flags,
            answer, text);
    // The journal keeps standard error: the box is there as the operator would have seen it.
    platform::MessageBox(platform::kNoWindow, text, caption, flags);
    return answer;
}

}  // namespace ui
