/*
 * Runs a widget's top-level window: its layouts, place, opacity and menu. Title bar events and
 * menu picks end up in OnSysCommand, which changes the state and then resizes through
 * FitToMonitor. The size table and the bars have to be in place before OnCreate, which shows the
 * window, loads the stored state, stacks the bars and builds the menu. OnDestroy writes the state
 * back and has to run before the frame is deleted.
 */
#include "ui/widgets/widget_frame.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWindowStateChangeEvent>

#include "foundation/error_raising.h"
#include "foundation/registry_key.h"
#include "foundation/translation/trans_engine.h"
#include "ui/dialogs/program_icons.h"
#include "ui/widgets/widget_dialog.h"

namespace ui {

namespace {

constexpr const char* kServiceKey = "Software\\Halvik\\Kelt\\Service\\";
constexpr uint32_t kTextAlwaysVisible = 31200;
constexpr uint32_t kTextOpacity = 31201;
constexpr uint32_t kProgramIcon = 100;
// Windows uses the low four bits of a system command itself, so they are cleared before comparing:
// 0xF012 becomes 0xF010.
constexpr uint32_t kCommandMask = ~0xFu;

sBox ToBox(const QRect& rect)
{
    // QRect::right() is the last pixel inside, 1919 for a width of 1920. Adding the width gives
    // the exclusive edge that sBox expects.
    return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

// The taskbar's rectangle: the part of the primary screen its work area leaves out.
sBox TaskbarOf(const QScreen& screen)
{
    const sBox whole = ToBox(screen.geometry());
    const sBox work = ToBox(screen.availableGeometry());
    // The first side that differs counts. On a 1920 x 1080 screen whose work area ends at 1040,
    // the result is the strip from 1040 to 1080. Without any difference the box is empty, and
    // snapping then uses the plain screen edges.
    if (work.top > whole.top) return {whole.left, whole.top, whole.right, work.top};
    if (work.bottom < whole.bottom) return {whole.left, work.bottom, whole.right, whole.bottom};
    if (work.left > whole.left) return {whole.left, whole.top, work.left, whole.bottom};
    if (work.right < whole.right) return {work.right, whole.top, whole.right, whole.bottom};
    return {};
}

}  // namespace

// An empty key name leaves the registry path empty, which turns off both loading and saving of the
// state.
cWidgetFrame::cWidgetFrame(platform::cUiThread& ui, const std::string& keyName)
    : QWidget(nullptr, Qt::Window), m_ui(ui), m_sRegistryKey(keyName.empty() ? "" : kServiceKey + keyName)
{
    // The row for state 0 is there from the start; OnCreate and LoadState fall back on it.
    SetStateSizes(kFrameStateNormal, 320, 120, 320, 120, 320, 240);
}

cWidgetFrame::~cWidgetFrame() = default;

// Adding a row also adds that state to the cycle of the maximise box, except for the minimised
// state.
void cWidgetFrame::SetStateSizes(int32_t state, int32_t cx, int32_t cy, int32_t minCx, int32_t minCy,
                                 int32_t maxCx, int32_t maxCy)
{
    m_StateSizes[state] = sFrameStateSizes{cx, cy, minCx, minCy, maxCx, maxCy};
}

int cWidgetFrame::OnCreate()
{
    int result = -1;
    return KELT_GUARDED("cWidgetFrame::OnCreate", result, [&] {
        setWindowIcon(ProgramIcon(kProgramIcon));
        const sBox work = ToBox(QGuiApplication::primaryScreen()->availableGeometry());
        if (m_pBars[0] != nullptr) {
            if ((m_nLoadMask & kLoadPosition) != 0) {
                // Bottom-right corner of the work area, for the normal layout's size.
                const sFrameStateSizes& normal = m_StateSizes[kFrameStateNormal];
                const QSize border = Border();
                m_ptDefault = {work.right - (normal.cx + border.width()),
                               work.bottom - (normal.cy + border.height())};
            }
            show();
            // Loaded after show(), so that the changes of window flags in there see a visible
            // window and show it again.
            LoadState(m_nLoadMask);
            RecalcLayout();
        }
        // Built after LoadState because the check marks are taken from the loaded always-visible
        // flag and opacity.
        BuildSystemMenu();
        return 0;
    });
}

void cWidgetFrame::BuildSystemMenu()
{
    m_pSystemMenu = new QMenu(this);
    m_pSystemMenu->addSeparator();
    m_pAlwaysVisibleItem =
        m_pSystemMenu->addAction(QString::fromStdString(GlobalTransEngine().GetString(kTextAlwaysVisible)));
    m_pAlwaysVisibleItem->setCheckable(true);
    m_pAlwaysVisibleItem->setChecked(m_bAlwaysVisible);
    connect(m_pAlwaysVisibleItem, &QAction::triggered, this,
            [this] { OnSysCommand(kSysCommandAlwaysVisible); });
    // Without opacity there is no submenu, and SetOpacity refuses as well.
    if (!m_bOpacityAllowed) return;
    m_pOpacityMenu = new QMenu(QString::fromStdString(GlobalTransEngine().GetString(kTextOpacity)), this);
    for (int32_t step = 1; step <= 5; ++step) {
        QAction* item = m_pOpacityMenu->addAction(QString("%1 %").arg(step * 20));
        item->setCheckable(true);
        item->setChecked(step * 20 == m_nOpacity);
        // Step 3 is 60 percent and lies 0x30 above the always-visible command; OnSysCommand turns
        // that distance back into the percentage.
        const uint32_t command = kSysCommandAlwaysVisible + 0x10 * static_cast<uint32_t>(step);
        connect(item, &QAction::triggered, this, [this, command] { OnSysCommand(command); });
    }
    m_pSystemMenu->addMenu(m_pOpacityMenu);
}

bool cWidgetFrame::LoadState(int32_t mask)
{
    // The defaults are set first and stay wherever a mask bit is off, the key cannot be opened or
    // the position is incomplete.
    m_ptPosition = m_ptDefault;
    int32_t size[2] = {0, 0};
    int32_t opacity = m_nDefaultOpacity;
    if (!m_sRegistryKey.empty()) {
        cRegistryKey key;
        if (const uint32_t code = key.Open(platform::HKEY_LOCAL_MACHINE, m_sRegistryKey, platform::KEY_READ);
            code != 0) {
            LogWarn("key.Open-> %ld", static_cast<long>(code));
        } else {
            int32_t position[2];
            if ((mask & kLoadPosition) != 0 && key.ReadLongList("Position", position, false) == 2)
                m_ptPosition = {position[0], position[1]};
            // A size that is not exactly two numbers is dropped whole, so that the table's size is
            // used below.
            if ((mask & kLoadSize) != 0 && key.ReadLongList("Size", size, false) != 2) size[0] = size[1] = 0;
            if ((mask & kLoadAlwaysVisible) != 0) key.ReadBool("AlwaysVisible", m_bAlwaysVisible, false);
            if ((mask & kLoadFrameState) != 0) key.ReadDWord("FrameState", m_nCurrentState, false);
            if ((mask & kLoadOpacity) != 0) key.ReadDWord("Opacity", opacity, false);
        }
    }
    // With no stored size the state must have a row to take one from; an unknown state becomes the
    // normal one. With a stored size the state is kept as read, and ApplyStateLimits copes with a
    // missing row.
    if (size[0] == 0 && size[1] == 0) {
        if (!m_StateSizes.contains(m_nCurrentState)) m_nCurrentState = kFrameStateNormal;
        size[0] = m_StateSizes[m_nCurrentState].cx;
        size[1] = m_StateSizes[m_nCurrentState].cy;
    }
    SetToolWindow(m_nCurrentState == kFrameStateToolWindow);
    // The limits of the loaded state must be set before FitToMonitor, since Qt holds every resize
    // within the current minimum and maximum.
    ApplyStateLimits();
    move(m_ptPosition.x, m_ptPosition.y);
    FitToMonitor(size[0], size[1]);
    SetTopMost(m_bAlwaysVisible);
    if (m_nCurrentState == kFrameStateMinimised) showMinimized();
    // The stored number needs no check here: SetOpacity brings it into 20 to 100.
    SetOpacity(opacity);
    return true;
}

bool cWidgetFrame::SaveState()
{
    // A frame without a key has nothing to save, which counts as success.
    if (m_sRegistryKey.empty()) return true;
    cRegistryKey key;
    if (const uint32_t code = key.Create(platform::HKEY_LOCAL_MACHINE, m_sRegistryKey, platform::KEY_WRITE);
        code != 0) {
        LogError("key.Create-> %ld", static_cast<long>(code));
        return false;
    }
    const int32_t position[2] = {m_ptPosition.x, m_ptPosition.y};
    const int32_t size[2] = {m_cxClient, m_cyClient};
    // The writes stop at the first failure, so later values keep what the registry held before.
    return key.WriteLongList("Position", position, false) && key.WriteLongList("Size", size, false) &&
           key.WriteBool("AlwaysVisible", m_bAlwaysVisible, false) &&
           key.WriteDWord("FrameState", static_cast<uint32_t>(m_nCurrentState), false) &&
           key.WriteDWord("Opacity", static_cast<uint32_t>(m_nOpacity), false);
}

int64_t cWidgetFrame::OnUpdate(uint64_t wParam, int64_t lParam)
{
    // Every bar gets the update, and their return values are dropped.
    for (cWidgetDialog* bar : m_pBars)
        if (bar != nullptr) bar->OnUpdate(wParam, lParam);
    return 0;
}

void cWidgetFrame::OnClose() {}

void cWidgetFrame::OnSize(int, int) {}

void cWidgetFrame::OnDestroy()
{
    SaveState();
}

void cWidgetFrame::OnSysCommand(uint32_t id)
{
    // showMinimized and showNormal below raise state changes of their own. While this flag is set,
    // changeEvent ignores them, so that a command does not start a second one.
    m_bInSysCommand = true;
    const uint32_t command = id & kCommandMask;
    if (command == kSysCommandAlwaysVisible) {
        m_bAlwaysVisible = !m_bAlwaysVisible;
        // A click has already toggled the check mark; setting it from the member keeps the two in
        // step.
        if (m_pAlwaysVisibleItem != nullptr) m_pAlwaysVisibleItem->setChecked(m_bAlwaysVisible);
        SetTopMost(m_bAlwaysVisible);
    } else if (command >= kSysCommandOpacity20 && command <= kSysCommandOpacity20 + 0x40) {
        // A distance of 0x30 from the always-visible command gives 3 x 20 = 60 percent.
        SetOpacity(static_cast<int32_t>((command - kSysCommandAlwaysVisible) / 0x10 * 20));
    } else if (command == SC_MINIMIZE) {
        // State and client size are put aside here for SC_RESTORE to bring back.
        m_nPreviousState = m_nCurrentState;
        m_cxSaved = m_cxClient;
        m_cySaved = m_cyClient;
        m_nCurrentState = kFrameStateMinimised;
        // When the user minimised the window from its title bar, it is minimised already and only
        // the state needs recording.
        if (!isMinimized()) showMinimized();
    } else if (command == SC_MAXIMIZE) {
        m_nCurrentState = NextMaximiseState(m_StateSizes, m_nCurrentState);
        // New limits before the new size: the old layout's maximum would otherwise cut the resize
        // short.
        ApplyStateLimits();
        FitToMonitor(m_StateSizes[m_nCurrentState].cx, m_StateSizes[m_nCurrentState].cy);
    } else if (command == SC_CLOSE) {
        m_nPreviousState = m_nCurrentState;
        m_cxSaved = m_cxClient;
        m_cySaved = m_cyClient;
        // The base does nothing here, so the window stays open unless a widget overrides OnClose.
        OnClose();
    } else if (command == SC_RESTORE) {
        // The window has to be normal again before it is resized to the saved size.
        if (isMinimized()) showNormal();
        m_nCurrentState = m_nPreviousState;
        ApplyStateLimits();
        FitToMonitor(m_cxSaved, m_cySaved);
    }
    m_bInSysCommand = false;
}

void cWidgetFrame::FitToMonitor(int32_t clientCx, int32_t clientCy)
{
    m_cxClient = clientCx;
    m_cyClient = clientCy;
    const QSize border = Border();
    // The rule counts the whole window while resize() takes the client area, so the border is
    // added there and taken off again below. With a border 16 wide, a client width of 320 makes a
    // window of 336 and returns to 320; a client width of 3000 is held at 2000 and comes out as
    // 1984.
    const sBox window = FitWindowToWorkArea(m_ptPosition, clientCx, clientCy, border.width(), border.height(),
                                            WorkAreaNear(m_ptPosition));
    resize(window.Width() - border.width(), window.Height() - border.height());
    move(window.left, window.top);
    update();
}

void cWidgetFrame::ReapplyFrame()
{
    // Keeps the client size and fits the window into the work area again, for instance after its
    // border has changed.
    FitToMonitor(m_cxClient, m_cyClient);
}

bool cWidgetFrame::SetOpacity(int32_t percent)
{
    if (!m_bOpacityAllowed) return false;
    const int32_t opacity = ClampOpacity(percent);
    m_bLayered = opacity != kMaxOpacity;
    m_nAlpha = OpacityAlpha(opacity);
    // Qt takes a fraction: 80 percent is alpha 204, and 204 / 255 is 0.8.
    setWindowOpacity(m_nAlpha / 255.0);
    m_nOpacity = opacity;
    if (m_pOpacityMenu != nullptr) {
        const QList<QAction*> items = m_pOpacityMenu->actions();
        // Item 0 stands for 20 percent, item 4 for 100. Setting all of them clears the old mark
        // and restores one that a click on the current item took away. An opacity between the
        // steps, such as 50, marks none.
        for (int i = 0; i < items.size(); ++i) items[i]->setChecked((i + 1) * 20 == opacity);
    }
    return true;
}

bool cWidgetFrame::IsTopMost() const
{
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void cWidgetFrame::SetTopMost(bool topMost)
{
    // Nothing is touched when the flag is right already, which avoids hiding and showing the
    // window for no change.
    if (IsTopMost() != topMost) {
        // Changing a window's flags hides it.
        const bool shown = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, topMost);
        if (shown) show();
    }
    if (!topMost) raise();
}

void cWidgetFrame::SetToolWindow(bool toolWindow)
{
    if (m_bToolWindow == toolWindow) return;
    m_bToolWindow = toolWindow;
    const bool shown = isVisible();
    // Only the window type is replaced; hints such as staying on top are kept.
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | (toolWindow ? Qt::Tool : Qt::Window));
    if (shown) show();
}

void cWidgetFrame::ApplyStateLimits()
{
    const auto row = m_StateSizes.find(m_nCurrentState);
    // A state missing from the table is treated as a row of zeros, which means no limits.
    const sFrameStateSizes limits = row != m_StateSizes.end() ? row->second : sFrameStateSizes{};
    setMinimumSize(limits.minCx, limits.minCy);
    // A row without limits (all zero) leaves the size free.
    setMaximumSize(limits.maxCx > 0 ? limits.maxCx : QWIDGETSIZE_MAX,
                   limits.maxCy > 0 ? limits.maxCy : QWIDGETSIZE_MAX);
}

void cWidgetFrame::RecalcLayout()
{
    // The last bar must be known before placing any, as it takes the height left over while the
    // others keep theirs. In a frame 240 high, a first bar of 30 leaves 210 for the second. When
    // the bars above use up everything, it gets 0.
    cWidgetDialog* last = nullptr;
    for (cWidgetDialog* bar : m_pBars)
        if (bar != nullptr) last = bar;
    int top = 0;
    for (cWidgetDialog* bar : m_pBars) {
        if (bar == nullptr) continue;
        const int height = bar == last ? std::max(0, this->height() - top) : bar->height();
        bar->setGeometry(0, top, width(), height);
        top += height;
    }
}

QSize cWidgetFrame::Border() const
{
    // The sum of both sides in each direction: left plus right, and top plus bottom.
    return frameGeometry().size() - geometry().size();
}

sBox cWidgetFrame::WorkAreaNear(sPosition position) const
{
    const QPoint point(position.x, position.y);
    const QScreen* nearest = QGuiApplication::screenAt(point);
    if (nearest == nullptr) {
        // Off every monitor: the one whose area lies closest.
        int64_t best = INT64_MAX;
        for (const QScreen* screen : QGuiApplication::screens()) {
            const QRect area = screen->geometry();
            // The distance is 0 while the point lies within the screen's span on that axis; on a
            // screen ending at pixel 1919, x 2000 is 81 away. Squares are compared, in 64 bits so
            // that they do not overflow, and the first screen wins a tie.
            const int64_t dx = std::max({area.left() - point.x(), 0, point.x() - area.right()});
            const int64_t dy = std::max({area.top() - point.y(), 0, point.y() - area.bottom()});
            if (dx * dx + dy * dy < best) {
                best = dx * dx + dy * dy;
                nearest = screen;
            }
        }
    }
    return ToBox(nearest->availableGeometry());
}

void cWidgetFrame::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // The move() below brings another move event, which must not be snapped a second time.
    if (m_bSnapping) return;
    const QScreen& screen = *QGuiApplication::primaryScreen();
    const QSize frame = frameGeometry().size();
    // Position and size both include the window's border, so it is the visible outer edge that
    // docks.
    const sPosition wanted{pos().x(), pos().y()};
    const sPosition snapped = SnapWindow(wanted, frame.width(), frame.height(), screen.geometry().width(),
                                         screen.geometry().height(), TaskbarOf(screen));
    if (snapped != wanted) {
        m_bSnapping = true;
        move(snapped.x, snapped.y);
        m_bSnapping = false;
    }
    // A minimised window sits at negative coordinates: not a position to keep.
    if (snapped.x >= 0 || snapped.y >= 0) m_ptPosition = snapped;
}

void cWidgetFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A minimised window's size is not the layout's, so the last real one is kept for SaveState
    // and for restoring.
    if (!isMinimized()) {
        m_cxClient = width();
        m_cyClient = height();
    }
    // OnSize comes first, so that bar heights a widget changes there count in the layout that
    // follows.
    OnSize(width(), height());
    RecalcLayout();
}

void cWidgetFrame::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || m_bInSysCommand) return;
    // The state before and the state now are compared, so that minimising and restoring act just
    // once, on the change itself.
    const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    if (windowState().testFlag(Qt::WindowMaximized)) {
        // No real maximise: the next layout of the size table.
        setWindowState(windowState() & ~Qt::WindowMaximized);
        OnSysCommand(SC_MAXIMIZE);
    } else if (windowState().testFlag(Qt::WindowMinimized) && !before.testFlag(Qt::WindowMinimized)) {
        OnSysCommand(SC_MINIMIZE);
    } else if (!windowState().testFlag(Qt::WindowMinimized) && before.testFlag(Qt::WindowMinimized)) {
        OnSysCommand(SC_RESTORE);
    }
}

void cWidgetFrame::closeEvent(QCloseEvent* event)
{
    // Qt would hide the window if the event were accepted. The decision is left to OnClose, and
    // the frame itself is deleted in ExitInstance.
    event->ignore();
    OnSysCommand(SC_CLOSE);
}

void cWidgetFrame::contextMenuEvent(QContextMenuEvent* event)
{
    // There is no menu until OnCreate has built it.
    if (m_pSystemMenu != nullptr) m_pSystemMenu->popup(event->globalPos());
}

}  // namespace ui
