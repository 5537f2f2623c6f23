#pragma once
// A tracker mover pointed at a simulated tracker server on loopback, with the
// tracker's specs file in a temporary program-data folder, on a fake clock.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/log/logging_level.h"
#include "foundation/operator/ui_services.h"
#include "scanners/settings/scanning_settings.h"
#include "sim/scanner/scripted_scanner.h"
#include "tests/support/temp_folder.h"
#include "tests/trackerlink/support/link_fixture.h"
#include "trackers/mx_tracker_mover.h"

namespace trackerstest {

// Counts the runs of the scanner loop, which the mover base provides.
class cTestTrackerMover : public cVentrelTrackerMoverMX {
public:
    using cVentrelTrackerMoverMX::cVentrelTrackerMoverMX;
    void LoopScanner() override { ++nScannerLoops; }
    // The lock the data cycle holds for the whole cycle.
    std::recursive_timed_mutex& RecordLock() { return m_csRecord; }
    int nScannerLoops = 0;
};

// Records the boxes; `onShow` runs inside Show (on the caller's thread).
class cRecordingMessageBox : public ui::IMessageBox {
public:
    int Show(const std::string& text, const std::string& caption, uint32_t flags) override;
    std::vector<std::string> Texts() const;
    std::function<void()> onShow;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

// A fake clock whose sleeps run `onSleep` first.
class cHookClock : public platform::FakeClock {
public:
    uint32_t WaitAny(std::span<platform::Event* const> events, uint32_t timeoutMs) override
    {
        if (events.empty() && onSleep) onSleep();
        return FakeClock::WaitAny(events, timeoutMs);
    }
    std::function<void()> onSleep;
};

class MXMoverTest : public ::testing::Test {
protected:
    MXMoverTest();
    ~MXMoverTest() override;

    void StartServer(const simtracker::sSimTrackerConfig& config = {});
    void WriteSpecs();
    cTestTrackerMover& NewMover(bool withScanner = true);
    // Prepares the mover and waits for the link to reach Ready.
    void PrepareUntilReady();
    bool WaitForStep(int32_t step);
    // Runs GetData until `condition` holds (bounded).
    bool CycleUntil(const std::function<bool()>& condition);
    std::unique_ptr<sMachineState> Live();

    trackerlinktest::cCountingClock clock;
    CKeltSettings settings;
    testsupport::TempFolder folder{"kelt-tracker"};
    simtracker::cSimTracker tracker;
    simtracker::cSimTrackerServer server{tracker};
    trackerlinktest::cLoopbackOnly sockets;
    trackerlinktest::cRecordingWidget widget;
    cRecordingMessageBox messageBox;
    std::atomic<bool> newData{false};
    cLoggingLevel scannerLevel;
    cScanningSettings scanningSettings;
    std::unique_ptr<sMoverContext> context;
    std::unique_ptr<cTestTrackerMover> mover;
};

// A record of `kind` with these fields at their record byte offsets.
sMXMeasurementRecord Record(int32_t kind);
void Put(sMXMeasurementRecord& record, std::size_t recordOffset, double value);
void Put(sMXMeasurementRecord& record, std::size_t recordOffset, int32_t value);

}  // namespace trackerstest
