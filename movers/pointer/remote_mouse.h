#pragma once
// The remote mouse: the operator moves the desktop pointer and clicks with the
// arm. The movers store the arm's absolute coordinates (0..65535) and the four
// button states, then call ProcessRemoteMouse; ManageRemoteMouse follows the
// toggle gesture each cycle. Runs on the main thread, except EnableRemoteMouse and
// ToggleRemoteMouse, which requests and menus call too, through the mover, under
// its record lock (the data read holds it while it moves the pointer). The on and
// suppressed flags are atomics, so a reader outside that lock sees a whole value.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "movers/mover_context.h"

class cRemoteMouse {
public:
    explicit cRemoteMouse(const sMoverContext& context);

    // Switches the remote mouse on or off; bit 0 of `quiet` keeps it silent. True.
    bool EnableRemoteMouse(bool on, uint32_t quiet);
    bool ToggleRemoteMouse() { return EnableRemoteMouse(!m_bOn, 0); }
    // Sends what the new coordinates and button states ask for.
    void ProcessRemoteMouse();
    // The toggle gesture: a turn of more than pi/2 while the toggle button is held
    // toggles the remote mouse. `angle` is the arm angle of the current sample.
    void ManageRemoteMouse(double angle);

    bool IsOn() const { return m_bOn; }
    bool IsSuppressed() const { return m_bSuppressed; }

    // Written by the movers before ProcessRemoteMouse.
    int32_t m_nX = 0;
    int32_t m_nY = 0;
    std::array<bool, 4> m_bButtons{};
    std::atomic<bool> m_bToggleButtonHeld{false};

private:
    void SendButtonReleases();
    void TrackCursor();

    const sMoverContext& m_context;
    std::atomic<bool> m_bOn{false};
    std::atomic<bool> m_bSuppressed{false};
    uint32_t m_dwMoveCount = 0;
    uint32_t m_dwPendingFlags = 0;
    int32_t m_nPreviousX = -1;
    int32_t m_nPreviousY = -1;
    platform::PointerPosition m_LastCursor{-1, -1};
    int32_t m_nScreenWidth = 0;
    int32_t m_nScreenHeight = 0;
    std::array<bool, 4> m_bPreviousButtons{};
    std::array<platform::PointerPosition, 50> m_History{};
    uint32_t m_dwHistoryCount = 0;
    bool m_bTracking = false;
    double m_dToggleStartAngle = 0;
};
