/*
 * Passes caught errors to the operator's message box; ShowUnknown only looks up its text and goes
 * through ShowRaised, which thus holds the one check for a missing box.
 */
#include "foundation/operator/error_box.h"

#include "foundation/translation/trans_engine.h"
#include "platform/desktop/message_box.h"

namespace ui {

namespace {

constexpr const char* kCaption = "KeltService";
constexpr uint32_t kTextUnknownException = 10003;

}  // namespace

void cErrorBox::ShowRaised(const std::string& text)
{
    if (m_pMessageBox != nullptr)
        m_pMessageBox->Notify(text, kCaption, platform::MB_ICONEXCLAMATION | platform::MB_SETFOREGROUND);
}

void cErrorBox::ShowUnknown()
{
    ShowRaised(GlobalTransEngine().GetString(kTextUnknownException));
}

}  // namespace ui
