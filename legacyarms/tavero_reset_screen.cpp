/*
 * Waits for the operator to reset the arm's axes, by polling the mover and comparing two bit
 * masks. Run opens the window and repeats Tick, which does one status read and adds newly reset
 * axes to the done mask. Bits are only ever added there, so an axis that has been counted stays
 * counted.
 */
#include "legacyarms/tavero_reset_screen.h"

#include <array>

#include "foundation/log/log.h"
#include "movers/pcmm.h"

namespace {
constexpr uint32_t kTickMs = 100;
}

cResetScreen::cResetScreen(CPCMM& mover, platform::Clock& clock, uint32_t resetMask)
    : m_mover(mover), m_clock(clock), m_dwResetMask(resetMask)
{
}

bool cResetScreen::Run(ui::ITaveroDialogs* dialogs)
{
    LogInfo("Waiting for arm to reset");
    LogInfo("Reset Mask: %x", m_dwResetMask);
    std::unique_ptr<ui::IResetScreenView> view =
        dialogs != nullptr ? dialogs->OpenResetScreen(m_dwResetMask) : nullptr;
    if (view == nullptr) {
        LogWarn("The reset window cannot be shown: the reset is cancelled");
        return false;
    }
    while (true) {
        m_clock.Sleep(kTickMs);
        if (view->CancelPressed() || !Tick(*view)) return false;
        // Tick adds only bits of the reset mask, so equality means the last axis is done. A mask
        // of 0 is complete after the first good tick; a bit above 7 would never be.
        if (m_dwDoneMask == m_dwResetMask) return true;
    }
}

bool cResetScreen::Tick(ui::IResetScreenView& view)
{
    std::array<uint32_t, 8> states{};
    if (m_mover.GetAxesResetStatus(states) != 0) return false;
    for (int axis = 0; axis < 8; ++axis) {
        const uint32_t bit = 1u << axis;
        // Axes outside the mask (no check box) never count, or the window could not close.
        if ((m_dwResetMask & bit) == 0 || states[static_cast<std::size_t>(axis)] == 0 ||
            (m_dwDoneMask & bit) != 0)
            continue;
        view.CheckAxis(axis);
        m_mover.SpeakerCustomSound(150 * static_cast<uint32_t>(axis + 1), 500, 100, 0);
        m_dwDoneMask |= bit;
        LogInfo("Reset Done: %x", m_dwDoneMask);
    }
    return true;
}
