#include "service/service_tray.h"

#include "foundation/log/log.h"
#include "service/access/access_control.h"
#include "ui/shell/tray_and_osd.h"

namespace {
// The access actions of the menu: quit, show log, low-level tester, reload
// scanner settings.
constexpr int32_t kFirstTrayAction = 200;
}  // namespace

cServiceTrayOwner::cServiceTrayOwner(int32_t moverType, cAccessControl& access, std::function<void()> quit)
    : m_MoverType(moverType), m_Access(access), m_quit(std::move(quit))
{
}

ui::sTrayMenuFacts cServiceTrayOwner::MenuFacts()
{
    ui::sTrayMenuFacts facts;
    facts.moverType = m_MoverType;
    facts.profileLevel = m_Access.GetCurrentProfile();
    for (size_t i = 0; i < facts.refused.size(); ++i)
        facts.refused[i] = m_Access.IsActionGrantedNoText(kFirstTrayAction + static_cast<int32_t>(i)) != 0;
    return facts;
}

void cServiceTrayOwner::RunCommand(uint32_t command)
{
    if (command == ui::kCmdQuit) {
        LogInfo("Quit from the notification-area menu");
        m_quit();
        return;
    }
    LogWarn("Notification-area command %u is not available", command);
}

void cServiceTrayArea::SetTooltip(const std::string& text)
{
    m_windows.SetTooltip(text);
}

void cServiceTrayArea::SetIcon(uint32_t iconId)
{
    m_windows.SetIcon(iconId);
}

void cServiceTrayArea::ShowBalloon(const std::string& title, const std::string& text)
{
    m_windows.ShowBalloon(title, text);
}
