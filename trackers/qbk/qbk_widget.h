#pragma once
// What the QBK mover needs of its tracker widget: start it on the mover's widget
// source once connected, end it at the close-down, and tell it what changed
// (the widget update codes of tracker_state.h). The widget lives above this
// folder; the mover works without one.

#include <cstdint>

#include "foundation/result_codes.h"
#include "trackers/qbk/qbk_widget_source.h"

class IQBKWidget {
public:
    virtual ~IQBKWidget() = default;
    // Starts the widget with `source` as its data source (or finds it running);
    // 0, else a result code.
    virtual ResultCode Init(IQBKWidgetSource& source) = 0;
    // Ends the widget (nothing when it does not run) and forgets its mover; 0,
    // else a result code. Never called holding a lock the widget takes.
    virtual ResultCode Close() = 0;
    // Posts the update `code` to the running widget; otherwise nothing. Any
    // thread; never blocks.
    virtual void PostUpdate(uint32_t code) = 0;
};
