#pragma once
// What the scanning widget reads on its own thread: the main loop's connection
// step and the loop's current mover. The main loop provides it; the widget holds
// the mover it takes only for one refresh or one command.

#include <cstdint>
#include <memory>

class CPCMM;

// The main loop's steps in which the widget leaves its bars as they are: the
// mover is being disconnected or deleted.
inline constexpr int32_t kScanningWidgetStepDisconnect = 4;
inline constexpr int32_t kScanningWidgetStepDelete = 5;

class IScanningWidgetSource {
public:
    virtual ~IScanningWidgetSource() = default;
    virtual int32_t GetStep() const = 0;
    // The mover as it is now, kept alive by the pointer; null without one.
    virtual std::shared_ptr<CPCMM> TakeMover() = 0;
};
