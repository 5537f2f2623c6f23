#include "trackers/qbk/target_selection.h"

void cQBKTargetSelection::Select(const std::u16string& key)
{
    std::lock_guard lock(m_csTargets);
    m_strSelectedTarget = key;
    m_bPending = false;
}

void cQBKTargetSelection::RequestPending(const std::u16string& key)
{
    std::lock_guard lock(m_csTargets);
    m_strPendingTarget = key;
    m_tmTargetChange.Start();
    m_bPending = true;
}

void cQBKTargetSelection::CancelPending()
{
    std::lock_guard lock(m_csTargets);
    m_strPendingTarget.clear();
    m_bPending = false;
}

void cQBKTargetSelection::ForgetApplied()
{
    std::lock_guard lock(m_csTargets);
    m_strAppliedTarget.clear();
}

void cQBKTargetSelection::SetTarget(const sQBKTarget& target)
{
    std::lock_guard lock(m_csTargets);
    m_Targets[target.mIdentifier] = target;
}

bool cQBKTargetSelection::IsPending()
{
    std::lock_guard lock(m_csTargets);
    return m_bPending;
}

bool cQBKTargetSelection::ApplyPendingWhenDue()
{
    std::lock_guard lock(m_csTargets);
    if (!m_bPending) return false;
    m_tmTargetChange.Stop();
    if (m_tmTargetChange.GetElapsed(false) <= kTargetChangeDelayMs) return false;
    m_strSelectedTarget = m_strPendingTarget;
    m_strPendingTarget.clear();
    m_bPending = false;
    return true;
}

bool cQBKTargetSelection::TakeChange(std::u16string& oldKey, std::u16string& newKey)
{
    std::lock_guard lock(m_csTargets);
    if (m_strSelectedTarget == m_strAppliedTarget) return false;
    oldKey = m_strAppliedTarget;
    m_strAppliedTarget = m_strSelectedTarget;
    newKey = m_strSelectedTarget;
    return true;
}

sQBKTarget cQBKTargetSelection::Target(const std::u16string& key)
{
    std::lock_guard lock(m_csTargets);
    return m_Targets[key];
}
