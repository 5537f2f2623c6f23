#pragma once
// A Quolla arm scripted from tests and the demo, standing behind the arm
// library's stand-in (veskControl_SetArm): its probes, its live sample (or a
// sample maker that moves it), its camera and video points, its stored texts and
// the answers of its connection, reset and configuration. It records the sounds,
// mouse modes and configuration windows it was asked for. Thread-safe.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "vendorlibs/vesk/vesk_arm.h"

struct sScriptedQuollaProbe {
    int32_t nType = 2;  // the library's probe type
    double dDiameter = 6.0;
};

struct sScriptedQuollaState {
    int32_t nConnectResult = 0;
    int32_t nResetResult = 0;
    int32_t nConfigResult = 0;
    // While set, an opened configuration window stays open.
    bool bHoldConfig = false;
    sVeskArmInfo Info;
    // Probe n (1-based) is Probes[n - 1]; another index mounts no known probe.
    std::vector<sScriptedQuollaProbe> Probes{{2, 6.0}};
    int32_t nProbeIndex = 1;
    int32_t nUnknownProbeType = 0;  // the type reported for an index without a probe
    int32_t nNewProbe = 0;
    sVeskSample Sample;
    // Makes each sample instead of `Sample` when set (the count of samples taken so far).
    std::function<sVeskSample(uint32_t index)> makeSample;
    int32_t nVideoSerialNumber = 0;
    std::array<double, 2> dCameraInfo{16, 0};
    std::vector<std::array<double, 3>> VideoPoints;
    int32_t nVertexId = 0;
    std::u16string strSpecsHeader;

    // What happened.
    bool bConnected = false;
    std::vector<int32_t> ResetRequests;
    std::vector<std::pair<int32_t, int32_t>> Sounds;
    std::vector<std::pair<int32_t, bool>> MouseModes;  // on, extended
    int nConfigWindows = 0;
    int nConfigWindowsOpen = 0;
};

class cScriptedQuollaArm : public IVeskArm {
public:
    // Runs `change` on the script under its lock and wakes a held configuration window.
    template <class Edit>
    void Change(Edit&& change)
    {
        {
            std::lock_guard lock(m_lock);
            std::forward<Edit>(change)(m_state);
        }
        m_changed.notify_all();
    }
    sScriptedQuollaState Copy() const;

    int32_t Connect() override;
    void Disconnect() override;
    int32_t ResetDisplayed(int32_t request) override;
    int32_t SelectProbe(int32_t index) override;
    int32_t ProbeIndex() override;
    int32_t ProbeType() override;
    double ProbeDiameter() override;
    int32_t NewProbe() override;
    sVeskArmInfo Info() override;
    sVeskSample Sample() override;
    void Sound(int32_t frequency, int32_t durationMs) override;
    void MouseMode(int32_t on, bool extended) override;
    int32_t ConfigArm() override;
    int32_t VideoSerialNumber() override;
    std::array<double, 2> CameraInfo() override;
    std::vector<std::array<double, 3>> TakeVideoPoints() override;
    int32_t VertexId() override;
    std::u16string SpecsHeader() override;

private:
    const sScriptedQuollaProbe* MountedProbe() const;

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    sScriptedQuollaState m_state;
    uint32_t m_dwSamples = 0;
};
