#pragma once
// A mover without a device. It connects at once (or fails as its state says),
// produces a new sample at every GetData with a probe that moves on a slow circle,
// offers a list of probes and calibration profiles, and answers the current arm's
// further operations (head light, camera, the Wi-Fi module's direct commands, the
// modify operations of a reference request).
// The server program makes it in place of the arm mover when told to
// (KELT_MOVER=simulated), so that a run never reaches for a real device; tests
// steer it and read what it was asked through its shared state.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "movers/calibration_profile_record.h"
#include "movers/mover_factory.h"
#include "movers/pcmm.h"
#include "sim/mover/simulated_references.h"

// A calibration profile named `name` that has its profile component, created on
// 2024-03-05, updated on 2024-03-06 and calculated on 2024-03-07.
sCalibrationProfileW SimulatedProfile(std::string_view name);

// What a test sets and reads; shared by the factory and every mover it made.
struct sSimulatedMoverState {
    std::mutex mutex;
    // Set by the test.
    bool bConnectFails = false;
    bool bReadFails = false;
    bool bBoost = false;
    std::chrono::microseconds samplePeriod{};  // the device's own sample period (0: unknown)
    // A device that samples on the clock: a read before `nextSampleAt` (monotonic)
    // finds no new sample, and each sample moves it on by `sampleEvery` (0: every
    // read has one).
    std::chrono::microseconds sampleEvery{};
    std::chrono::nanoseconds nextSampleAt{};
    // Samples the device holds, each with its probe id: the mover asks for a boost
    // while any is left, and each read hands out the oldest.
    std::deque<uint64_t> queuedProbeIds;
    bool bRemoteMouse = false;
    int32_t lProbeType = 2;  // contact probe
    uint64_t qwProbeId = 0x1122334455667788;
    uint8_t btButtons[4] = {};
    uint32_t dwPositionFlags = 0x1;
    uint32_t dwScannerPoints = 0;  // valid scanner lines of each sample
    uint32_t dwProbeCount = 2;
    std::vector<sCalibrationProfileW> profiles{SimulatedProfile("Standard")};
    int32_t lArmModel = 2;  // KX7, with a head light and a camera
    bool bHasHeadLight = true;
    bool bHasCamera = true;
    // The Wi-Fi module's answers by command byte ('e', 'f', 'g', 'h'); a missing
    // one is no answer.
    std::map<uint8_t, std::string> wifiAnswers{
        {'e', "KeltArm"}, {'f', "11"}, {'g', "secret"}, {'h', "SOM-1"}};
    double dProbeDiameter = 3.0;
    // Reference files the mover's reference holder holds from its connection on
    // (none: no holder), and the probe centres that the samples follow in place of
    // the circle, one per sample (simulated_references.h).
    std::vector<std::string> referenceFiles;
    std::vector<std::array<double, 3>> probeStream;
    // Read by the test.
    uint32_t dwConnectAttempts = 0;
    uint32_t dwCloseDowns = 0;
    uint32_t dwSamples = 0;
    uint32_t dwReads = 0;                               // GetData calls, with a new sample or without
    std::vector<std::chrono::nanoseconds> sampleReads;  // when reads found a sample on the clock
    uint32_t dwMoversMade = 0;
    uint32_t dwMoversAlive = 0;
    std::vector<uint32_t> sounds;
    std::vector<bool> headLight;
    std::vector<std::vector<uint8_t>> directCommands;
    uint64_t qwForcedProbeId = 0;
};

class cSimulatedMover : public CPCMM {
public:
    cSimulatedMover(const sMoverContext& context, eMoverType type,
                    std::shared_ptr<sSimulatedMoverState> state);
    ~cSimulatedMover() override;

    ResultCode PreparePCMM(CKeltSettings& settings) override;
    bool GetData(sMachineState* state) override;
    ResultCode GetAxesResetStatus(std::array<uint32_t, 8>& states) override;
    bool CloseDownArm() override;
    void UpdateRemoteMousePosition() override {}
    ResultCode SpeakerCustomSound(uint32_t frequency, uint32_t duration1, uint32_t duration2,
                                  uint32_t word) override;
    ResultCode SpeakerSound(uint32_t soundId, uint32_t word) override;
    void SetForcedProbeID(uint64_t probeId) override;
    ResultCode GetAvailableProbesA(uint32_t& count, std::vector<sProbeInfoA>& probes) override;
    ResultCode GetAvailableProbesW(uint32_t& count, std::vector<sProbeInfo>& probes) override;
    ResultCode GetAvailableProfilesW(uint32_t& count, std::vector<std::string>& profiles) override;
    bool BoostFrequency() override;
    std::chrono::microseconds GetSamplePeriod() override;
    std::shared_ptr<IReferenceHolder> GetReferenceHolder() override;
    // Operations 2 (new name and macros), 4 and 5 (which references take part in
    // the check) of a reference request, on the held references only.
    ResultCode ModifyReference(const sReferenceRequest& request);

private:
    // Fills the next sample; its number (from 1).
    uint32_t FillSample(sMachineState& record);
    // Moves the probe along the stream and checks it against the references.
    void FollowStream(uint32_t sample, sPositionRecord& position);

    eMoverType m_eType;
    std::shared_ptr<sSimulatedMoverState> m_pState;
    cSimulatedReferences m_References;
    std::shared_ptr<cReferenceHolder> m_pHolder;  // the base's holder; under the model lock
    std::optional<std::string> m_sProbeTypeName;  // of m_lNamedProbeType
    int32_t m_lNamedProbeType = 0;
};

// The current arm's further operations of the simulated mover.
class cSimulatedArmOperations : public IMoverOperations {
public:
    // `mover` is the mover made with these operations, which outlives them.
    cSimulatedArmOperations(std::shared_ptr<sSimulatedMoverState> state, cSimulatedMover& mover)
        : m_pState(std::move(state)), m_mover(mover)
    {
    }

    int32_t GetArmModel() override;
    bool HasHeadLight() override;
    bool HasCamera() override;
    ResultCode PowerOnOffHeadLight(bool on) override;
    ResultCode GetCameraSpecs(std::array<std::byte, kCameraSpecsSize>& specs) override;
    bool DirectCommand(uint8_t address, std::span<const uint8_t> command,
                       std::vector<uint8_t>& answer) override;
    ResultCode ModifyReference(std::span<const std::byte> request) override;

private:
    std::shared_ptr<sSimulatedMoverState> m_pState;
    cSimulatedMover& m_mover;
};

// Makes simulated movers for the listed types (by default the current arm's).
class cSimulatedMoverFactory : public IMoverFactory {
public:
    explicit cSimulatedMoverFactory(std::set<eMoverType> types = {MOVER_ORX_USB, MOVER_ORX_WIFI,
                                                                  MOVER_ORX_TCP});

    sMoverObjects Create(eMoverType type, const sMoverContext& context) override;
    const std::shared_ptr<sSimulatedMoverState>& State() const { return m_pState; }

private:
    std::set<eMoverType> m_Types;
    std::shared_ptr<sSimulatedMoverState> m_pState;
};
