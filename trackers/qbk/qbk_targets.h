#pragma once
// The tracker's targets as the mover mirrors them: a map from each target's GUID
// text to its record, and the selection that decides which target the current
// probe is built from. While the tracker-mounted scanner is the current probe, a
// selection of no target or of an unknown one is only recorded and becomes the
// selection after a delay (the scanner may come back into sight meanwhile); a known
// reflector or probe is selected at once. One lock guards the map, the keys, the
// pending flag and the stopwatch.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "foundation/stopwatch.h"
#include "trackers/qbk/tracker_records.h"

using QBKTargetMap = std::map<std::u16string, sQBKTarget>;

// What a new selection did.
enum class eQBKSelection {
    Selected,          // the selected key is the new target's (the next probe change applies it)
    PendingRecorded,   // the change waits for the delay
    PendingCancelled,  // the scanner came back: the waiting change is dropped
};

class cQBKTargets {
public:
    static constexpr uint32_t kTargetChangeDelayMs = 5000;
    // The part of the private probe information that carries the target's binary form.
    static constexpr std::size_t kTargetAreaBytes = 800;

    explicit cQBKTargets(platform::Clock& clock) : m_tmTargetChange(clock) {}

    // Empties the map and lets `fill` add the targets, all under the lock; what
    // `fill` added before it raised stays.
    void Rebuild(const std::function<void(QBKTargetMap&)>& fill);

    // The tracker's new selection: `key` is the target's GUID text, null for no
    // target; `scannerCurrent` when the current probe is the tracker-mounted scanner.
    eQBKSelection Select(const std::u16string* key, bool scannerCurrent);
    // A waiting change whose delay ran out (strictly more than the delay) becomes
    // the selection, unless the scanner is capturing; true when it did.
    bool ApplyDuePending(bool capturing);

    // The probe must be rebuilt: the selection differs from what it was built from.
    bool ChangeRequested();
    // The probe was built from the selected target.
    void SetApplied(const std::u16string& key);
    // Makes the next probe change rebuild the probe from the refreshed record.
    void ForgetApplied();

    std::u16string SelectedKey();
    std::u16string AppliedKey();
    std::u16string PendingKey();
    bool IsPending();

    // A copy of the selected target's record (a default one when none is selected;
    // a missing key is inserted with a default record).
    sQBKTarget SelectedRecord();
    // A copy of the record of `key` (inserted with a default record when missing).
    sQBKTarget Record(const std::u16string& key);
    // Copies the selected target's binary form to the start of `area` (without a
    // terminator) when one is selected and the form fits; the rest is left alone.
    template <std::size_t N>
    void CopySelectedForm(char (&area)[N])
    {
        static_assert(N >= kTargetAreaBytes);
        std::lock_guard lock(m_csTargets);
        if (m_SelectedKey.empty()) return;
        const std::string& form = m_Targets[m_SelectedKey].GetSerialised();
        if (form.size() <= kTargetAreaBytes) form.copy(area, form.size());
    }

private:
    std::mutex m_csTargets;
    QBKTargetMap m_Targets;
    std::u16string m_SelectedKey;
    std::u16string m_AppliedKey;
    std::u16string m_PendingKey;
    bool m_bPending = false;
    cStopwatch m_tmTargetChange;
    uint32_t m_dwTargetChangeDelay = kTargetChangeDelayMs;
};
