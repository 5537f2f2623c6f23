#pragma once
// What the link needs of the tracker control widget: start its thread when the
// receive thread starts, end it when the receive thread ends, and tell it what
// changed (WM_WIDGET_UPDATE with wParam below). The widget lives above this
// folder; its owner hands it to the link, which works without one.

#include <cstdint>

#include "foundation/result_codes.h"

class cMXAPI;

inline constexpr uint32_t WM_WIDGET_UPDATE = 0x750;

enum eMXWidgetUpdate : uint32_t {
    MX_WU_ReflectorListComplete = 0,
    MX_WU_CurrentReflector = 1,
    MX_WU_TipAdapterListComplete = 2,
    MX_WU_CurrentTipAdapter = 3,
    MX_WU_StatusText = 4,
    MX_WU_StepMachineRan = 5,
    MX_WU_CommandCompleted = 6,
};

class IMXWidget {
public:
    virtual ~IMXWidget() = default;
    // Starts the widget's thread with `source` as its data source (or finds it
    // running); 0, else a result code.
    virtual ResultCode Init(cMXAPI& source) = 0;
    // Ends the widget's thread (nothing when it does not run); 0, else a result code.
    virtual ResultCode Close() = 0;
    // Posts WM_WIDGET_UPDATE with `what` to the widget's window when its thread
    // runs; otherwise nothing. Called from any thread; must not block.
    virtual void PostUpdate(eMXWidgetUpdate what) = 0;
};
