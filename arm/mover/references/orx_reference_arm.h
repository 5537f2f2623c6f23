/*
 * Gives the reference operations access to the mover through the IOrxReferenceArm interface, by
 * forwarding to the mover's own members and methods. It keeps no state besides a reference to the
 * mover, which must outlive it. Reading the holder and resetting the probe take the mover's locks
 * here; the user specs are handed out as a bare reference, so the caller has to hold ModelLock()
 * around changing them.
 */
#pragma once
// COrx as its reference operations see it: its motherboard, user specs, model
// lock, reference holder, current probe and the arm's signals.

#include "arm/mover/orx.h"

class COrx::cReferenceArm : public IOrxReferenceArm {
public:
    explicit cReferenceArm(COrx& mover) : m_mover(mover) {}

    COrxMotherboard& Motherboard() override { return *m_mover.m_pMotherboard; }
    std::vector<std::byte>& UserSpecs() override { return m_mover.m_UserSpecs; }
    ResultCode ReloadUserSpecs() override { return m_mover.Kinetra_InitUsingGivenSpecs(SPECS_MODE_USER); }
    std::shared_ptr<cReferenceHolder> ReferenceHolder() override
    {
        // The mover holds no other kind of holder.
        std::lock_guard lock(m_mover.m_csKinetra);
        // The cast is unchecked and relies on the rule above. The returned copy shares ownership,
        // so the holder stays alive after the lock is released.
        return std::static_pointer_cast<cReferenceHolder>(m_mover.m_pReferenceHolder);
    }
    void ReplaceReferenceHolder(std::shared_ptr<cReferenceHolder> holder) override
    {
        m_mover.ReplaceReferenceHolder(std::move(holder));
    }
    std::recursive_mutex& ModelLock() override { return m_mover.m_csKinetra; }
    void ResetCurrentProbe() override
    {
        std::lock_guard recordLock(m_mover.m_csRecord);
        m_mover.m_CurrentProbe.Reset();
    }
    bool EncodersOverLimit() override { return m_mover.m_bOverLimit; }

    float GetProbeDiameter() override
    {
        // Preset, so that 0 is returned should the mover's method leave the variable unwritten.
        float diameter = 0.0f;
        m_mover.GetProbeDiameter(&diameter);
        return diameter;
    }
    void SpeakerSound(uint32_t soundId) override { m_mover.SpeakerSound(soundId, 0); }
    void HapticFeedback(uint32_t duration) override { m_mover.HapticFeedback(duration); }
    bool HasHeadLight() override { return m_mover.m_bHasHeadLight; }
    bool IsHeadLightOn() override { return m_mover.m_bHeadLightOn; }
    void SwitchHeadLight(bool on) override { m_mover.PowerOnOffHeadLight(on); }

private:
    COrx& m_mover;
};
