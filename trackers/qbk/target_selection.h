#pragma once
// The QBK mover's targets as the probe change reads them: the map of target
// records by GUID text and the selection keys (selected, applied, pending) with
// the pending flag and its stopwatch. One lock guards them all; no method calls
// out while holding it.
//
// The target updates (the selection, tip and target-list events) write the map
// and the keys through Select, RequestPending, CancelPending, ForgetApplied and
// SetTarget; the main thread's probe change reads them once a cycle.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "foundation/stopwatch.h"
#include "platform/clock.h"
#include "trackers/qbk/tracker_records.h"

class cQBKTargetSelection {
public:
    // How long a deferred selection waits before it is applied (strictly longer).
    static constexpr uint32_t kTargetChangeDelayMs = 5000;

    explicit cQBKTargetSelection(platform::Clock& clock) : m_tmTargetChange(clock) {}

    // A selection that takes effect at the next probe change; clears the pending flag.
    void Select(const std::u16string& key);
    // A selection deferred by the delay: the pending key, the stopwatch started.
    void RequestPending(const std::u16string& key);
    void CancelPending();
    // Empties the applied key, so that the next probe change rebuilds the probe.
    void ForgetApplied();
    // Stores `target` under its GUID text.
    void SetTarget(const sQBKTarget& target);

    bool IsPending();
    // When a deferred selection waited longer than the delay: it becomes the
    // selected key and the pending state is cleared; true then.
    bool ApplyPendingWhenDue();
    // When the selected key differs from the applied one: the applied key takes
    // it; `oldKey` and `newKey` receive both; true then.
    bool TakeChange(std::u16string& oldKey, std::u16string& newKey);
    // A copy of the record of `key`; a missing key gets a default record (probe type 0).
    sQBKTarget Target(const std::u16string& key);

private:
    std::mutex m_csTargets;
    std::map<std::u16string, sQBKTarget> m_Targets;
    std::u16string m_strSelectedTarget;
    std::u16string m_strAppliedTarget;
    std::u16string m_strPendingTarget;
    bool m_bPending = false;
    cStopwatch m_tmTargetChange;
};
