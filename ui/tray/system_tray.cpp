/*
 * Keeps the notification-area icon and its menu in step with what the program reports. Changes to
 * picture, tooltip and balloon are posted to the user-interface thread, and a weak reference to a
 * shared token drops those that run after the tray is gone. Clicks go the other way: the icon's
 * signal leads to a command of the owner, directly for a left click and through a freshly built
 * menu for a right click. The menu's style measures and paints with the same constants, so both
 * must change together.
 */
#include "ui/tray/system_tray.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionMenuItem>
#include <QSystemTrayIcon>

#include "foundation/log/log.h"
#include "foundation/translation/trans_engine.h"
#include "platform/desktop/qt/ui_thread.h"
#include "platform/text.h"
#include "ui/controls/skin_message.h"
#include "ui/dialogs/program_icons.h"
#include "ui/tray/tray_menu_measures.h"

namespace ui {
namespace {

constexpr int kTooltipChars = 127;
constexpr int kBalloonTitleChars = 63;
constexpr int kBalloonTextChars = 255;
constexpr int kBalloonMs = 2000;
// The room the text's margins need beyond what MeasureMenuItem gives: 36 + 26 - 32 - 6 = 24.
constexpr int kMenuCheckRoom = kMenuTextLeft + kMenuTextRight - kMenuIconDefault - 6;

QString Cut(const std::string& text, int characters)
{
    // The limit counts UTF-16 units, after the conversion from UTF-8; a shorter text passes whole.
    return QString::fromStdString(text).left(characters);
}

// The picture of an icon number; the standard computer icon stands in for the
// numbers that have no picture of their own.
QIcon TrayPicture(uint32_t iconId)
{
    const QIcon icon = ProgramIcon(iconId);
    return icon.isNull() ? ProgramIcon(100) : icon;
}

}  // namespace

QSize cTrayMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                       const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || item == nullptr)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    const bool separator = item->menuItemType == QStyleOptionMenuItem::Separator;
    QString text = item->text;
    // The mnemonic's mark is not drawn, so it must not count. A text 100 wide measures 32 + 100 +
    // 6 = 138, and the check room makes it 162, which is 36 + 100 + 26.
    text.remove('&');
    const int textWidth = item->fontMetrics.horizontalAdvance(text);
    const sMenuItemSize measured = MeasureMenuItem(separator, kMenuIconDefault, kMenuIconDefault, textWidth);
    // The system's menu adds room beside an owner-drawn item for its check mark;
    // without it the text, drawn 36 in from the left and 26 from the right,
    // would be cut.
    return {measured.width + (separator ? 0 : kMenuCheckRoom), measured.height};
}

void cTrayMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuItem || item == nullptr)
        return QProxyStyle::drawControl(element, option, painter, widget);
    const QRect area = item->rect;
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        painter->fillRect(area, ToQColor(MenuItemColours(true, false).background));
        painter->setPen(QColor(160, 160, 160));
        painter->drawLine(area.topLeft(), area.topRight());
        painter->setPen(QColor(233, 233, 233));
        painter->drawLine(area.topLeft() + QPoint(0, 1), area.topRight() + QPoint(0, 1));
        return;
    }
    const bool enabled = (item->state & State_Enabled) != 0;
    const bool selected = (item->state & State_Selected) != 0;
    const sMenuItemColours colours = MenuItemColours(enabled, selected);
    painter->fillRect(area, ToQColor(colours.background));
    // A checked item shows the check picture in place of its own icon; no separate mark is drawn.
    const QIcon icon = item->checked ? TrayPicture(kMenuIconChecked) : item->icon;
    if (!icon.isNull())
        icon.paint(painter, QRect(area.topLeft() + QPoint(kMenuIconOffset, kMenuIconOffset),
                                  QSize(kMenuIconDefault, kMenuIconDefault)));
    QFont font = item->font;
    font.setBold(item->menuItemType == QStyleOptionMenuItem::DefaultItem);
    painter->setFont(font);
    painter->setPen(ToQColor(colours.text));
    painter->drawText(area.adjusted(kMenuTextLeft, kMenuTextTop, -kMenuTextRight, -kMenuTextBottom),
                      Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, item->text);
}

cSystemTray::cSystemTray(platform::cUiThread& ui, int32_t moverType, ITrayOwner& owner,
                         TrayAvailability trayAvailable)
    : m_ui(ui),
      m_MoverType(moverType),
      m_Owner(owner),
      m_pIcon(std::make_unique<QSystemTrayIcon>()),
      m_TrayAvailable(trayAvailable ? std::move(trayAvailable)
                                    : [] { return QSystemTrayIcon::isSystemTrayAvailable(); }),
      m_pAlive(std::make_shared<bool>(true))
{
    QObject::connect(m_pIcon.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger)
                             OnLeftClick();
                         else if (reason == QSystemTrayIcon::Context)
                             OnRightClick();
                     });
    ApplyIcon(kTrayIconNeutral);
    // Set before the first tick, so that an area present from the start does not count as come
    // back. One that is absent now does count when it appears, and the icon is added again.
    m_bTrayWasAvailable = m_TrayAvailable();
    m_ui.SetTimer(this, kTrayWatchTimer, kTrayWatchMs, [this] { WatchTray(); });
}

cSystemTray::~cSystemTray()
{
    m_ui.KillTimers(this);
    *m_pAlive = false;
    m_pIcon->hide();
}

void cSystemTray::ApplyIcon(uint32_t iconId)
{
    // The comparison uses the mapped number: with mover type 20, 20143 becomes 20218 each time, so
    // asking for it twice changes nothing the second time.
    const uint32_t shown = TrayIconFor(iconId, m_MoverType);
    if (shown == m_IconId) return;
    m_IconId = shown;
    if (shown == 0) {
        m_pIcon->hide();
        return;
    }
    m_pIcon->setIcon(TrayPicture(shown));
    m_pIcon->show();
}

void cSystemTray::WatchTray()
{
    const bool available = m_TrayAvailable();
    const bool cameBack = available && !m_bTrayWasAvailable;
    m_bTrayWasAvailable = available;
    if (!cameBack) return;
    LogTrace("WM_TASKBARCREATED received");
    // ApplyIcon(0) clears m_IconId, so the number is saved first; without that call the next one
    // would find the number unchanged and return. The saved number is already mapped, and
    // TrayIconFor passes mapped numbers through.
    const uint32_t shown = m_IconId;
    ApplyIcon(0);
    ApplyIcon(shown);
}

void cSystemTray::SetIcon(uint32_t iconId)
{
    // The lock fails once the tray's destruction has released the token, so a late post never uses
    // `this`. This relies on the tray being destroyed on the user-interface thread, where the
    // posts run.
    m_ui.Post([this, alive = std::weak_ptr<bool>(m_pAlive), iconId] {
        if (alive.lock()) ApplyIcon(iconId);
    });
}

void cSystemTray::SetTooltip(const std::string& text)
{
    m_ui.Post([this, alive = std::weak_ptr<bool>(m_pAlive), text] {
        // Compared here and not in the caller's thread, because m_Tooltip belongs to the
        // user-interface thread.
        if (!alive.lock() || text == m_Tooltip) return;
        m_Tooltip = text;
        m_pIcon->setToolTip(Cut(text, kTooltipChars));
    });
}

void cSystemTray::ShowBalloon(const std::string& title, const std::string& text)
{
    m_ui.Post([this, alive = std::weak_ptr<bool>(m_pAlive), title, text] {
        if (alive.lock())
            m_pIcon->showMessage(Cut(title, kBalloonTitleChars), Cut(text, kBalloonTextChars),
                                 QSystemTrayIcon::Information, kBalloonMs);
    });
}

std::unique_ptr<QMenu> cSystemTray::BuildMenu()
{
    auto menu = std::make_unique<QMenu>();
    // The menu owns its style, so that a menu still open outlives no style.
    auto* style = new cTrayMenuStyle;
    style->setParent(menu.get());
    menu->setStyle(style);
    const cTransEngine& texts = GlobalTransEngine();
    for (const sTrayMenuItem& item : TrayMenuItems(m_Owner.MenuFacts())) {
        if (item.command == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action =
            menu->addAction(QString::fromStdString(texts.GetStringFromRefText(item.text.c_str())));
        if (item.icon != 0) action->setIcon(TrayPicture(item.icon));
        action->setData(item.command);
        action->setEnabled(item.enabled);
        // setChecked has no effect on an action that is not checkable, so this order matters. An
        // unchecked item stays a plain one.
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        if (item.isDefault) menu->setDefaultAction(action);
        // Copied, because `item` belongs to a list that is gone by the time the action is
        // triggered.
        const uint32_t command = item.command;
        QObject::connect(action, &QAction::triggered, [this, command] { m_Owner.RunCommand(command); });
    }
    return menu;
}

void cSystemTray::OnLeftClick()
{
    m_Owner.RunCommand(LeftClickCommand(m_MoverType));
}

void cSystemTray::OnRightClick()
{
    // The menu deletes itself once it closes; its command runs after that.
    QMenu* menu = BuildMenu().release();
    // popup returns at once, so the menu must outlive this call: release gave up its owner, and
    // this attribute deletes it on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(QCursor::pos());
}

}  // namespace ui
