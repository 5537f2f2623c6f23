#pragma once
// A mover whose arm is a script, with a scripted scanner of probe kind 12 made
// through the scanner factory: the tests drive the scanner loop cycle by cycle
// on the fake clock, pressing the arm's buttons and offering its triggered
// frames, and read what the loop left in the live record and the scanner.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "movers/pcmm.h"
#include "scanners/scanner_factory.h"
#include "scanners/settings/scanning_settings.h"
#include "sim/scanner/scripted_scanner.h"
#include "tests/movers/mover_fixture.h"

namespace moverstest {

// A model whose scanner face is the scripted one.
class ScriptedScannerKinematics : public FakeKinematics {
public:
    IScannerKinematics* ScannerKinematics() override { return &scripted; }
    cScriptedKinematics scripted;
};

// A scripted scanner whose sensor takes exposure settings.
class ExposingScanner : public cScriptedScanner {
public:
    using cScriptedScanner::cScriptedScanner;
    ResultCode SetExposureTime(uint32_t mode, float value) override
    {
        exposures.emplace_back(mode, value);
        return 0;
    }
    std::vector<std::pair<uint32_t, uint32_t>> exposures;
};

class ScanningMover : public BareMover {
public:
    using BareMover::BareMover;

    ResultCode Scanning_EnableTriggering() override { return Call("EnableTriggering"); }
    ResultCode Scanning_DisableTriggering() override { return Call("DisableTriggering"); }
    ResultCode Scanning_FlushMoverEvents() override { return Call("FlushMoverEvents"); }
    ResultCode Scanning_SetTriggerGenerator(uint32_t period) override
    {
        return Call("SetTriggerGenerator " + std::to_string(period));
    }
    ResultCode Scanning_IsTriggeredPosAvailable(uint8_t& available) override
    {
        if (failAvailable) return ORX_ERROR_UNKNOWN;
        available = triggered.empty() ? 0 : 1;
        return 0;
    }
    ResultCode Scanning_MoverProvidesTriggerCounter(uint8_t& provides) override
    {
        provides = countsTriggers ? 1 : 0;
        return 0;
    }
    ResultCode Scanning_FeedMoverFrame(uint32_t trigger, sMoverFrame& frame) override
    {
        if (trigger == 0) {
            if (!unlatched) return ORX_ERROR_NOT_FOUND;
            frame = *unlatched;
            unlatched.reset();
            return 0;
        }
        frame = triggered.front();
        triggered.pop_front();
        return 0;
    }
    ResultCode Scanning_DequeueNextSyncedMoverFrame(uint8_t& more) override
    {
        more = triggered.empty() ? 0 : 1;
        return 0;
    }
    ResultCode Scanning_GetButtonStates(uint8_t& b0, uint8_t& b1, uint8_t& b2, uint8_t& b3) override
    {
        b0 = buttons[0];
        b1 = buttons[1];
        b2 = buttons[2];
        b3 = buttons[3];
        return 0;
    }
    ResultCode SpeakerSound(uint32_t sound, uint32_t) override
    {
        sounds.push_back(sound);
        return 0;
    }
    ResultCode SpeakerCustomSound(uint32_t frequency, uint32_t, uint32_t, uint32_t) override
    {
        tones.push_back(frequency);
        return 0;
    }
    ResultCode ApplySettingsChanges() override
    {
        ++applied;
        return 0;
    }

    ResultCode Call(const std::string& name)
    {
        calls.push_back(name);
        return 0;
    }
    void EnableMonitoring() { m_bMonitoringEnabled = true; }
    void SetHomePosition(bool home) { m_bHomePosition = home; }
    sIdleTracking& Idle() { return m_Idle; }

    uint8_t buttons[4] = {};
    bool countsTriggers = false;
    bool failAvailable = false;
    std::deque<sMoverFrame> triggered;
    std::optional<sMoverFrame> unlatched;
    std::vector<std::string> calls;
    std::vector<uint32_t> sounds;
    std::vector<uint32_t> tones;
    int applied = 0;
};

class ScanningFixture : public MoverFixture {
protected:
    ScanningFixture()
    {
        factory.Register(12, [this](int32_t model, const sScannerServices& services) {
            EXPECT_EQ(services.settings.ReadScanner(model, false), 0u);
            auto made = std::make_unique<ExposingScanner>(services);
            made->m_lTriggerMode = TRIGGER_MODE_MASTER;
            made->m_dZDepthMin = 100;
            made->m_dZDepthMax = 200;
            scanner = made.get();
            return made;
        });
        context.pScannerFactory = &factory;
        context.pScanningSettings = &scanningSettings;
        context.countConnectedClients = [this] { return clients; };
        mover = std::make_unique<ScanningMover>(context);
        arm().SetMoverType(MOVER_ORX_TCP);
        auto model = std::make_unique<ScriptedScannerKinematics>();
        arm().SetKinematics(std::move(model));
        MountScanner(4);
    }

    ScanningMover& arm() { return static_cast<ScanningMover&>(*mover); }

    // A QZ3 scanner probe whose triggers come as `events` says.
    void MountScanner(uint8_t events)
    {
        sCurrentProbe& probe = arm().CurrentProbe();
        probe.nProbeType = PROBE_TYPE_QZ_SCANNER;
        probe.ProbeData.Clear();
        probe.ProbeData.bytes[kProbeCommonDataOffset + 8] = std::byte{events};
        const char description[] = "QZ3 scanner";
        std::memcpy(probe.ProbeData.bytes.data() + kProbeCommonDataOffset + 12, description,
                    sizeof(description));
    }
    // Attaches the scanner and lets its mode start at once.
    void Attach()
    {
        ASSERT_EQ(arm().Scanning_Init(), 0u);
        ASSERT_NE(scanner, nullptr);
        // The scripted stripes are combined as the master's, whatever the events.
        scanner->m_lTriggerMode = TRIGGER_MODE_MASTER;
        options().dwDelayBeforeModeSwitch = 0;
        // The registry of the test process keeps what earlier tests selected.
        cScanner& profile = scanningSettings.GetScanner();
        profile.sSelectedProfileName = "BuiltIn.Default";
        profile.sSavedProfileName.clear();
    }
    cMoverScanner& options() { return *scanningSettings.GetMoverScanner(); }
    void Cycle() { arm().LoopScanner(); }
    sPositionRecord& position() { return arm().Live().Position; }
    uint32_t mode() { return scanner->GetScannerMode(); }
    void Press(bool pressed) { arm().buttons[1] = pressed ? 1 : 0; }
    // One triggered arm frame and the scanner frame of its trigger, with one point
    // at depth `depth`.
    void Trigger(uint32_t timeStamp, int32_t triggerNumber, double depth = 150)
    {
        arm().triggered.push_back(cScriptedScanner::MoverFrame(0, timeStamp));
        scanner->AddScannerFrames({{.lTriggerNumber = triggerNumber,
                                    .points = {{.dXYZ = {0, 0, depth}, .dIJK = {}, .nValid = 1}},
                                    .fExposureTime = 400}});
    }

    cScannerFactory factory;
    cScanningSettings scanningSettings;
    ExposingScanner* scanner = nullptr;
    int32_t clients = 1;
};

}  // namespace moverstest
