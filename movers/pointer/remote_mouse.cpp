/*
 * Turns arm coordinates and button states into desktop mouse events. ProcessRemoteMouse compares
 * the new state with the previous one, collects the differences as flags and sends at most one
 * event per call. With auto-suppress set it also watches the cursor: TrackCursor raises the
 * suppressed flag, which holds back moves until the user's own input has been quiet for a while or
 * a button changes. EnableRemoteMouse clears that flag whenever it is called, and
 * ManageRemoteMouse reaches it through the toggle gesture.
 */
#include "movers/pointer/remote_mouse.h"

#include <algorithm>
#include <cstdlib>
#include <numbers>

#include "foundation/log/log.h"
#include "foundation/operator/ui_services.h"
#include "foundation/translation/trans_engine.h"
#include "foundation/vector_math.h"

namespace {

constexpr int32_t kMaxCoordinate = 65535;
constexpr uint32_t kMoveFlags = platform::kMouseEventAbsolute | platform::kMouseEventMove;

// Press and release flags of a button function (1 left, 2 middle, 3 right).
uint32_t PressFlag(uint32_t function)
{
    switch (function) {
        case 1:
            return platform::kMouseEventLeftDown;
        case 2:
            return platform::kMouseEventMiddleDown;
        case 3:
            return platform::kMouseEventRightDown;
        // A function number outside 1 to 3 adds no flag, so such a button sends nothing.
        default:
            return 0;
    }
}

uint32_t ReleaseFlag(uint32_t function)
{
    switch (function) {
        case 1:
            return platform::kMouseEventLeftUp;
        case 2:
            return platform::kMouseEventMiddleUp;
        case 3:
            return platform::kMouseEventRightUp;
        default:
            return 0;
    }
}

}  // namespace

cRemoteMouse::cRemoteMouse(const sMoverContext& context) : m_context(context)
{
    if (context.pPointer != nullptr) {
        m_nScreenWidth = context.pPointer->ScreenWidth();
        m_nScreenHeight = context.pPointer->ScreenHeight();
    }
}

bool cRemoteMouse::EnableRemoteMouse(bool on, uint32_t quiet)
{
    if (on != m_bOn) {
        uint32_t textId = 30036;
        bool warning = false;
        // Switching on needs the availability setting; a refusal leaves m_bOn false and reports
        // text 30037 in the warning colour.
        if (on && m_context.settings.Copy(&CKeltSettings::m_Arm).bRemoteMouse_Available) {
            textId = 30035;
            m_bOn = true;
        } else if (on) {
            textId = 30037;
            warning = true;
        } else {
            m_bOn = false;
        }
        if ((quiet & 1) == 0) {
            const std::string& text = GlobalTransEngine().GetString(textId);
            LogInfo("%s", text);
            if (m_context.bOSD_Enabled && m_context.pOSD != nullptr) {
                m_context.pOSD->SetText(
                    text, warning ? m_context.dwOSD_WarningColor : m_context.dwOSD_DefaultColor);
            }
        }
    }
    m_bSuppressed = false;
    // -1 lies outside 0..65535, so the next sample normally counts as a move: 20000 is 20001 away
    // from it.
    m_nPreviousX = m_nPreviousY = -1;
    // A button already sent as down would stay pressed on the desktop, because ProcessRemoteMouse
    // sends nothing while off.
    if (!m_bOn) SendButtonReleases();
    return true;
}

void cRemoteMouse::SendButtonReleases()
{
    uint32_t flags = 0;
    const sArmSettings arm = m_context.settings.Copy(&CKeltSettings::m_Arm);
    for (std::size_t i = 0; i < m_bPreviousButtons.size(); ++i) {
        // The flags combine, so a single event releases all held buttons.
        if (m_bPreviousButtons[i]) flags |= ReleaseFlag(arm.dwRemoteMouse_ButtonFunction[i]);
    }
    if (flags != 0 && m_context.pPointer != nullptr) m_context.pPointer->SendMouseEvent(flags, 0, 0);
}

void cRemoteMouse::ProcessRemoteMouse()
{
    const sArmSettings arm = m_context.settings.Copy(&CKeltSettings::m_Arm);
    m_dwPendingFlags = 0;
    m_nX = std::clamp(m_nX, 0, kMaxCoordinate);
    m_nY = std::clamp(m_nY, 0, kMaxCoordinate);

    const bool anyPressed = std::any_of(m_bButtons.begin(), m_bButtons.end(), [](bool b) { return b; });
    // The comparison below is strict: with a threshold of 10, a step of 10 is no move and a step
    // of 11 is one.
    const int64_t threshold = anyPressed ? arm.dwRemoteMouse_MinMovementRequiredWithButtonPressed
                                         : arm.dwRemoteMouse_MinMovementRequired;
    if (std::llabs(int64_t{m_nPreviousX} - m_nX) > threshold ||
        std::llabs(int64_t{m_nPreviousY} - m_nY) > threshold) {
        ++m_dwMoveCount;
        m_dwPendingFlags = kMoveFlags;
    } else {
        // m_dwMoveCount counts moving samples in a row; one still sample restarts it.
        m_dwMoveCount = 0;
    }
    // Stored whether or not a move was sent, so the threshold applies to the step between two
    // samples, not to the distance from the last move sent.
    m_nPreviousX = m_nX;
    m_nPreviousY = m_nY;

    if (!m_bOn) return;

    if (arm.bRemoteMouse_AutoSuppress && m_context.pPointer != nullptr) {
        if (m_bSuppressed) {
            const uint32_t sinceInput = m_context.clock.TickCount() - m_context.pPointer->LastInputTick();
            // Both conditions must hold: more than 3 s without user input and more than 30 moving
            // samples in a row, so a resting arm does not take the pointer back.
            const bool idleUser = sinceInput > 3000 && m_dwMoveCount > 30;
            if (idleUser || m_bButtons != m_bPreviousButtons) {
                m_bSuppressed = false;
                LogTrace("Remote mouse enabled");
                m_dwHistoryCount = 0;
                if (idleUser) {
                    m_nPreviousX = m_nX;
                    m_nPreviousY = m_nY;
                }
            }
        } else {
            TrackCursor();
        }
        // Comes after the branch above so that the cycle in which TrackCursor suppresses already
        // sends no move. Button flags stay.
        if (m_bSuppressed) m_dwPendingFlags &= ~kMoveFlags;
    }

    for (std::size_t i = 0; i < m_bButtons.size(); ++i) {
        // Only changes are sent; without this test a held button would be pressed again in each
        // cycle.
        if (m_bButtons[i] == m_bPreviousButtons[i]) continue;
        LogInfo("Button %ld=%s", static_cast<long>(i), m_bButtons[i] ? "Down" : "Up");
        const uint32_t function = arm.dwRemoteMouse_ButtonFunction[i];
        m_dwPendingFlags |= m_bButtons[i] ? PressFlag(function) : ReleaseFlag(function);
        m_bPreviousButtons[i] = m_bButtons[i];
    }

    if (m_dwPendingFlags != 0 && m_context.pPointer != nullptr) {
        m_context.pPointer->SendMouseEvent(m_dwPendingFlags, m_nX, m_nY);
    }
}

// A cursor that moves by itself while the arm's own position stays put is a real
// mouse in use: the remote mouse steps aside.
void cRemoteMouse::TrackCursor()
{
    platform::PointerPosition cursor;
    // The caller has checked pPointer. A failed read leaves the history and the last cursor as
    // they were.
    if (!m_context.pPointer->GetCursorPos(cursor)) return;
    const bool moved = std::abs(cursor.x - m_LastCursor.x) > 5 || std::abs(cursor.y - m_LastCursor.y) > 5;
    if (moved) {
        if (m_dwHistoryCount == m_History.size()) m_dwHistoryCount = 0;
        // Records where the arm points, in pixels, not where the cursor is: m_nX 32768 on a screen
        // 1920 wide gives 960. The 64-bit product keeps large screens from overflowing.
        m_History[m_dwHistoryCount++] = {
            static_cast<int32_t>(int64_t{m_nScreenWidth} * m_nX / kMaxCoordinate),
            static_cast<int32_t>(int64_t{m_nScreenHeight} * m_nY / kMaxCoordinate)};
        const auto begin = m_History.begin();
        const auto end = begin + m_dwHistoryCount;
        const auto [minX, maxX] = std::minmax_element(begin, end, [](auto& a, auto& b) { return a.x < b.x; });
        const auto [minY, maxY] = std::minmax_element(begin, end, [](auto& a, auto& b) { return a.y < b.y; });
        // A spread above 5 pixels means the arm itself moved, which explains the cursor's motion,
        // so collecting starts again. Eleven entries within 5 pixels suppress the remote mouse.
        if (maxX->x - minX->x > 5 || maxY->y - minY->y > 5) {
            m_dwHistoryCount = 0;
        } else if (m_dwHistoryCount > 10) {
            m_bSuppressed = true;
            LogTrace("Remote mouse suppressed");
        }
    } else {
        // A still cursor breaks the run: only cursor moves in consecutive calls add up.
        m_dwHistoryCount = 0;
    }
    m_LastCursor = cursor;
}

void cRemoteMouse::ManageRemoteMouse(double angle)
{
    if (m_bToggleButtonHeld) {
        if (!m_bTracking) {
            m_bTracking = true;
            m_dToggleStartAngle = angle;
        }
    } else {
        m_bTracking = false;
    }
    if (m_bTracking && cMath::AngleDistance(angle, m_dToggleStartAngle) > std::numbers::pi / 2) {
        ToggleRemoteMouse();
        // Ends this gesture. If the button is still held, the next call starts a new one from its
        // own angle, so a further quarter turn toggles back.
        m_bTracking = false;
    }
}
