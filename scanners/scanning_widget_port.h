#pragma once
// The scanning widget as a scanner drives it: its user-interface thread is
// started and ended, and it is told when the scanning settings changed (it then
// refreshes its bars). The desktop provides it; without a desktop there is none.

#include "foundation/result_codes.h"

class IScanningWidget {
public:
    virtual ~IScanningWidget() = default;
    // 0 when the widget's thread runs (also when it already ran), else 0x25145E00.
    virtual ResultCode Init() = 0;
    // Ends the widget's thread and waits for it; 0, also when it did not run.
    virtual ResultCode Close() = 0;
    virtual bool IsRunning() const = 0;
    // Posts the widget update message (0x750, wParam 2, lParam 0) to its frame.
    virtual void PostSettingsChanged() = 0;
};
