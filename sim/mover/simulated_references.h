#pragma once
// The references of the simulated mover: reference files loaded into its holder at
// connection, a probe that follows a recorded stream of positions, and the lock
// check of every sample, so that locks, unlocks and their events can be seen end
// to end without an arm.
//
// Probe stream file: one line "x y z count" per stop (the probe ball's centre in
// millimetres, then how many samples it stays there); "#" starts a comment. The
// stream restarts at its end.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "references/holder/reference_check_host.h"
#include "references/holder/reference_holder.h"

struct sSimulatedMoverState;

class cSimulatedReferences : public IReferenceArm {
public:
    cSimulatedReferences(platform::Clock& clock, const CKeltSettings& settings,
                         std::shared_ptr<sSimulatedMoverState> state);
    ~cSimulatedReferences() override;

    // A holder with the state's reference files, each taking part in the check;
    // none when the state lists no file. A file that does not load is logged.
    std::unique_ptr<cReferenceHolder> MakeHolder();
    // The probe centre of sample `sample` (from 1) when the state has a stream.
    std::optional<std::array<double, 3>> StreamPoint(uint32_t sample);
    // Checks one reading; the frames are changed in place.
    void Check(cReferenceHolder& holder, sGeoFrame& probe, sGeoFrame& arm);

    float GetProbeDiameter() override;
    void SpeakerSound(uint32_t soundId) override;
    void HapticFeedback(uint32_t) override {}
    bool HasHeadLight() override;
    bool IsHeadLightOn() override;
    void SwitchHeadLight(bool on) override;

private:
    std::shared_ptr<sSimulatedMoverState> m_pState;
    bool m_bHeadLightOn = false;
    cReferenceCheckHost m_Host;
};

// Reads a probe stream file into one point per sample; false with the reason.
bool ReadProbeStream(const std::string& path, std::vector<std::array<double, 3>>& points, std::string& error);
