/*
 * Keeps the target map and three keys: selected, pending and applied. Select either changes the
 * selection at once or parks the new key as pending, and ApplyDuePending later turns a parked key
 * into the selection. While the selected and applied keys differ the probe has to be rebuilt,
 * until SetApplied records the key it was built from.
 */
#include "trackers/qbk/qbk_targets.h"

#include "foundation/log/log.h"
#include "movers/probes/current_probe.h"

void cQBKTargets::Rebuild(const std::function<void(QBKTargetMap&)>& fill)
{
    std::lock_guard lock(m_csTargets);
    m_Targets.clear();
    // `fill` runs with the lock held, and one thread can't take a std::mutex twice, so it must not
    // call back into this object.
    fill(m_Targets);
}

eQBKSelection cQBKTargets::Select(const std::u16string* key, bool scannerCurrent)
{
    std::lock_guard lock(m_csTargets);
    if (scannerCurrent) {
        const int32_t type = key ? m_Targets[*key].mProbeType : PROBE_TYPE_NONE;
        if (type == PROBE_TYPE_TRACKER_SCANNER) {
            LogInfo("New target is once again WVN -> Cancel target change request");
            m_PendingKey.clear();
            m_bPending = false;
            return eQBKSelection::PendingCancelled;
        }
        if (type == PROBE_TYPE_NONE) {
            LogInfo("New target is not a WVN -> Record target change request");
            m_PendingKey = key ? *key : std::u16string();
            m_tmTargetChange.Start();
            m_bPending = true;
            return eQBKSelection::PendingRecorded;
        }
    }
    m_SelectedKey = key ? *key : std::u16string();
    // Drops a waiting change, which would otherwise replace this newer selection once its delay
    // ran out.
    m_bPending = false;
    return eQBKSelection::Selected;
}

bool cQBKTargets::ApplyDuePending(bool capturing)
{
    std::lock_guard lock(m_csTargets);
    if (!m_bPending || capturing) return false;
    m_tmTargetChange.Stop();
    // With the delay at 5000, an elapsed time of 5000 still waits and 5001 applies the change.
    if (m_tmTargetChange.GetElapsed(false) <= m_dwTargetChangeDelay) return false;
    m_SelectedKey = m_PendingKey;
    m_PendingKey.clear();
    m_bPending = false;
    return true;
}

bool cQBKTargets::ChangeRequested()
{
    std::lock_guard lock(m_csTargets);
    return m_SelectedKey != m_AppliedKey;
}

void cQBKTargets::SetApplied(const std::u16string& key)
{
    std::lock_guard lock(m_csTargets);
    m_AppliedKey = key;
}

void cQBKTargets::ForgetApplied()
{
    std::lock_guard lock(m_csTargets);
    // An empty applied key differs from the key of a selected target but equals an empty
    // selection, so with no target selected this asks for no rebuild.
    m_AppliedKey.clear();
}

std::u16string cQBKTargets::SelectedKey()
{
    std::lock_guard lock(m_csTargets);
    return m_SelectedKey;
}

std::u16string cQBKTargets::AppliedKey()
{
    std::lock_guard lock(m_csTargets);
    return m_AppliedKey;
}

std::u16string cQBKTargets::PendingKey()
{
    std::lock_guard lock(m_csTargets);
    return m_PendingKey;
}

bool cQBKTargets::IsPending()
{
    std::lock_guard lock(m_csTargets);
    return m_bPending;
}

sQBKTarget cQBKTargets::SelectedRecord()
{
    std::lock_guard lock(m_csTargets);
    return m_SelectedKey.empty() ? sQBKTarget{} : m_Targets[m_SelectedKey];
}

sQBKTarget cQBKTargets::Record(const std::u16string& key)
{
    std::lock_guard lock(m_csTargets);
    return m_Targets[key];
}
