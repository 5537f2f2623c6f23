#pragma once
// The logic of the older arm's reset window: every 100 ms it reads the axes'
// reset states from the mover; each axis of the mask that reports its reset for
// the first time gets its check mark and a tone of 150 x (axis + 1) Hz. It ends
// when every axis of the mask is done, when a status read fails, or when the
// operator cancels in the window. Without a window (no desktop) it ends at once
// as cancelled, the window's default answer, and logs it. Runs on the caller's
// thread and holds no lock of the mover between its reads.

#include <cstdint>

#include "foundation/operator/tavero_dialogs.h"
#include "platform/clock.h"

class CPCMM;

class cResetScreen {
public:
    cResetScreen(CPCMM& mover, platform::Clock& clock, uint32_t resetMask);
    // True when every axis of the mask was reset, false when cancelled.
    bool Run(ui::ITaveroDialogs* dialogs);
    uint32_t DoneMask() const { return m_dwDoneMask; }

private:
    // One timer tick; false when the window closes as cancelled.
    bool Tick(ui::IResetScreenView& view);

    CPCMM& m_mover;
    platform::Clock& m_clock;
    uint32_t m_dwResetMask;
    uint32_t m_dwDoneMask = 0;
};
