/*
 * Puts a real cOrxProbeChange between a simulated arm and scripted users. A test mounts a probe on
 * the simulated arm, the motherboard behind the link reads the event, and the next Cycle() lets
 * the probe-change code act on it. What that code asks of the mover lands in FakeOrxArm, as log
 * entries, counters or stored blobs, while its questions go to the scripted boxes and prompts.
 * Answers take effect in a later cycle, so a test scripts them first, then calls Mount(), Cycle()
 * and Settle(), and looks at the records last.
 */
#pragma once
// The probe-change handling against the simulated arm on loopback: a motherboard
// connected to it, the arm mover's side as a recording double over the simulated
// arm's specs, and user-interface doubles that answer as scripted (on the prompts'
// own thread). Cycle() runs one data cycle as GetData does, with the record lock
// held; Settle() lets the prompts be answered and their answers applied.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "arm/mover/probes/orx_probe_change.h"
#include "foundation/settings/kelt_settings.h"
#include "movers/kinetra_kinematics.h"
#include "references/calibration_reminder_prompt.h"
#include "sim/specs/simulated_arm_specs.h"
#include "tests/arm/support/arm_fixtures.h"
#include "tests/movers/mover_doubles.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_translations.h"
#include "vendorlibs/kinematics/kinetra.h"

namespace probechangetest {

// Copies the bytes unchanged into the element type that the simulated arm's blocks and memories
// use.
inline std::vector<uint8_t> Bytes(const std::vector<std::byte>& data)
{
    std::vector<uint8_t> out(data.size());
    // The data pointer of an empty vector may be null, which memcpy does not allow even for a
    // length of zero.
    if (!data.empty()) std::memcpy(out.data(), data.data(), data.size());
    return out;
}
// A probe's memory: its parameters, padded with zeros to whole 32-byte rows.
inline std::vector<uint8_t> Memory(const std::string& text)
{
    std::vector<uint8_t> memory(text.begin(), text.end());
    // Rounds up to the next multiple of 32: 33 bytes become 64, 32 stay 32, and an empty text
    // stays empty.
    memory.resize((memory.size() + 31) / 32 * 32, 0);
    return memory;
}

// The parameters of a ball probe as a probe carries them in its memory.
inline std::string BallProbeMemory(const std::string& description, uint32_t pcod = 0, uint32_t sensor = 0)
{
    // Each line is a name, a tab and a value, ended by CR LF; the literal split between \r and \n
    // joins into one such ending. The description goes in as it is, so a tab or line break in it
    // would change the layout. The offsets (0, 0, 75) and the diameter 5 are the same for each
    // probe made here.
    return "SensorType\t" + std::to_string(sensor) + "\r\nDescription\t" + description +
           "\r\nEventManagement\t1\r\nProbeManagement\t3\r\nNumberOfReadings\t4\r\nDelayBetweenReadings\t2\r"
           "\n"
           "PCOD\t" +
           std::to_string(pcod) + "\r\nDx\t0\r\nDy\t0\r\nDz\t75\r\nDiameter\t5\r\n";
}

// The arm mover's side of the probe change, recording what it is asked.
class FakeOrxArm : public IOrxProbeChangeArm, public IOrxCalibrationArm {
public:
    // Keeps a reference to the motherboard, which must outlive this object. The specs are declared
    // before the model and so are ready when the body loads them.
    FakeOrxArm(COrxMotherboard& motherboard, platform::Clock& clock) : board(motherboard), model(clock)
    {
        // EXPECT rather than ASSERT, because an ASSERT returns from the function in a way that a
        // constructor does not permit.
        EXPECT_EQ(model.InitUsingSpecsBlob(specs.userSpecs), 0u);
        EXPECT_EQ(model.SelectAssemblyUsingIndex(0), 0u);
    }

    // Hands out the member itself, so what the probe-change code writes is what a test reads in
    // probe; MountedProbe() returns a copy of the same member.
    sCurrentProbe& CurrentProbe() override { return probe; }
    sCurrentProbe MountedProbe() override { return probe; }
    void SetCurrentProbeType(int32_t type) override { probe.nProbeType = type; }
    uint64_t ForcedProbeID() override { return forced; }
    uint64_t& JustQualifiedProbeID() override { return justQualified; }
    kinematics::cKinetra* ArmModel() override { return &model; }
    std::recursive_mutex& ModelLock() override { return modelLock; }
    COrxMotherboard& Motherboard() override { return board; }
    void SetWantedReadings(uint8_t readings) override
    {
        // to_string takes the uint8_t as a number, so four readings are logged as
        // "SetWantedReadings 4" and not as a character.
        Log("SetWantedReadings " + std::to_string(readings));
    }
    bool IsScannerInMode(uint32_t mode) override { return scannerMode == static_cast<int>(mode); }
    void CloseScanner() override { Log("CloseScanner"); }
    ResultCode ScanningInit() override
    {
        Log("Scanning_Init");
        return scanningInit;
    }
    void StopOrxThread() override { Log("StopOrxThread"); }
    void StartOrxThread(bool thinning) override
    {
        Log(thinning ? "StartOrxThread thinning" : "StartOrxThread");
    }
    bool StatusSoundsEnabled() override { return statusSounds; }
    ResultCode SpeakerSound(uint32_t sound) override
    {
        Log("Sound " + std::to_string(sound));
        return 0;
    }
    void ClearIdleTracking() override { Log("ClearIdleTracking"); }
    // Counted rather than logged, so the signal does not turn up in the list from TakeCalls().
    void SignalProbeChanged() override { ++probeChangedSignals; }
    std::string StatisticsText() override { return "statistics"; }
    std::string ComponentText(const kinematics::SpecsComponent& component) override
    {
        return std::string("Component ") + component.szName;
    }
    int32_t ArmModelNumber() override { return armModel; }
    int32_t PerformanceLevel() override { return performanceLevel; }
    int32_t ArmVersion() override { return armVersion; }
    uint64_t ArmSecurityID() override { return securityId; }
    uint32_t SpecsMode() override { return specsMode; }
    void ReplaceSpecsCopy(uint32_t mode, const std::vector<std::byte>& blob) override
    {
        Log("ReplaceSpecsCopy " + std::to_string(mode));
        replacedSpecs = blob;
    }
    ResultCode GetSpecs(uint32_t, std::vector<std::byte>& blob, uint32_t& kind) override
    {
        // Answers with the user specs of the simulated arm for whichever mode is asked. Specs
        // stored through SetNewSpecs() go to newSpecs and do not change this answer.
        blob = specs.userSpecs;
        kind = 2;
        return 0;
    }
    ResultCode SetNewSpecs(const std::vector<std::byte>& blob, uint32_t flags, uint32_t option) override
    {
        Log("SetNewSpecs " + std::to_string(flags) + " " + std::to_string(option));
        newSpecs = blob;
        return 0;
    }
    bool ReadProbeMemory(std::vector<uint8_t>& data, uint32_t& code, std::string&) override
    {
        // Reads block 3 through the motherboard, so the bytes come from the probe mounted on the
        // simulated arm. The code is written only on failure, and the error text is left as it
        // was.
        if (board.ReadMemoryBlock(3, data)) return true;
        code = board.GetLastErrorCode();
        return false;
    }
    uint32_t ProbeModeFlags() override { return 1; }

    // The prompts run on a thread of their own, so entries may come from there and from the test's
    // thread at once. The lock covers only the list of calls.
    void Log(const std::string& call)
    {
        std::lock_guard lock(m_logLock);
        calls.push_back(call);
    }
    std::vector<std::string> TakeCalls()
    {
        std::lock_guard lock(m_logLock);
        // Empties the list as it hands it over, so each call returns just what was logged since
        // the one before.
        return std::exchange(calls, {});
    }

    COrxMotherboard& board;
    sim::specs::SimulatedArmSpecs specs = sim::specs::MakeSimulatedArmSpecs();
    kinematics::cKinetra model;
    std::recursive_mutex modelLock;
    // Not used by the double itself: Cycle() holds it around the data cycle. Being recursive, it
    // can be taken again by the same thread within that cycle.
    std::recursive_mutex recordLock;
    sCurrentProbe probe;
    uint64_t forced = 0;
    uint64_t justQualified = 0;
    // With -1, IsScannerInMode() is false for each mode except 0xFFFFFFFF, which casts to the same
    // value.
    int scannerMode = -1;
    ResultCode scanningInit = 0;
    bool statusSounds = true;
    int probeChangedSignals = 0;
    int32_t armModel = 2;
    int32_t performanceLevel = 2;
    int32_t armVersion = 1;
    uint64_t securityId = 0x0102030405060708ull;
    uint32_t specsMode = 4;
    std::vector<std::byte> replacedSpecs;
    std::vector<std::byte> newSpecs;
    std::vector<std::string> calls;

private:
    std::mutex m_logLock;
};

// A message box that answers by text (yes/no questions default to No, the rest to
// OK) and records what it showed and on which thread. A test may hold a box open
// until it releases it.
class ScriptedBox : public ui::IMessageBox {
public:
    // The text is recorded before the box is held, so a test that returns from WaitOpen() already
    // finds it in Shown(). The answer is looked up after the hold, so one added while the box is
    // open still counts.
    int Show(const std::string& text, const std::string&, uint32_t flags) override
    {
        std::unique_lock lock(m_mutex);
        shown.push_back(text);
        threads.push_back(std::this_thread::get_id());
        if (holdOpen) {
            open = true;
            m_changed.notify_all();
            // Waiting gives up the mutex, which is what lets Release(), Answer() and Shown() run
            // meanwhile. After ten seconds the box goes on by itself and leaves heldTooLong set,
            // so a forgotten Release() cannot hang the test.
            if (!m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return !holdOpen; }))
                heldTooLong = true;
            open = false;
        }
        // Answers are queued per text and used up in order: after Answer(text, {6, 7}) the box
        // returns 6, then 7, then the default.
        auto found = answers.find(text);
        if (found != answers.end() && !found->second.empty()) {
            const int answer = found->second.front();
            found->second.pop_front();
            return answer;
        }
        // The low four bits of Win32 message box flags hold the button set and 4 means Yes/No;
        // icon bits do not matter. Flags of 0x24 give 4 and so 7 (No), flags of 0x20 give 0 and so
        // 1 (OK).
        return (flags & 0xF) == 4 ? 7 : 1;
    }

    // Waits until a box is held open.
    bool WaitOpen()
    {
        std::unique_lock lock(m_mutex);
        // Needs holdOpen set before the box is shown; otherwise the box answers at once and this
        // returns false after ten seconds.
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return open; });
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        // Stays false afterwards, so later boxes answer at once until a test sets it again.
        holdOpen = false;
        m_changed.notify_all();
    }
    void Answer(const std::string& text, std::initializer_list<int> list)
    {
        std::lock_guard lock(m_mutex);
        answers[text].insert(answers[text].end(), list);
    }
    std::vector<std::string> Shown()
    {
        std::lock_guard lock(m_mutex);
        return shown;
    }

    std::vector<std::string> shown;
    // Runs parallel to shown: entry i is the thread that showed text i.
    std::vector<std::thread::id> threads;
    std::map<std::string, std::deque<int>> answers;
    bool holdOpen = false;
    bool open = false;
    bool heldTooLong = false;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

class ScriptedInputBox : public ui::IInputBox {
public:
    int DoModal(const std::string& caption, const std::string& prompt, std::string& text, uint32_t) override
    {
        asked.push_back(caption + "|" + prompt);
        // With no names left the box is cancelled (2) and the text stays untouched; otherwise each
        // call uses up one name and returns OK (1).
        if (names.empty()) return 2;
        text = names.front();
        names.pop_front();
        return 1;
    }
    std::deque<std::string> names;
    std::vector<std::string> asked;
};

// Answers the calibration suggestion: keep quiet with an entry (or not) and
// Calibrate or Continue.
class ScriptedPrompts : public ui::IProbeCalibrationPrompts {
public:
    int DoModal(cOrlantCalibrateDlg& prompt) override
    {
        ++suggestions;
        // The dialog is driven as a user would: it is initialized first, and keep quiet is clicked
        // before an entry is picked.
        prompt.OnInitDialog();
        if (keepQuietEntry >= 0) {
            prompt.OnBnClickedKeepQuiet();
            prompt.SelectEntry(keepQuietEntry);
        }
        return calibrate ? prompt.OnBnClickedCalibrate() : prompt.OnBnClickedContinue();
    }
    int DoModal(cProbeCalibrationConfigDlg&) override { return 2; }
    int suggestions = 0;
    // Entry 0 is a valid choice, so a negative value means that keep quiet is not clicked.
    int keepQuietEntry = -1;
    bool calibrate = true;
};

class RecordingScripts : public ui::IScriptRunner {
public:
    ResultCode ExecuteScript(const ui::sScriptRequest& request, int32_t probeType, int32_t, bool, int32_t,
                             int32_t, uint32_t, int32_t) override
    {
        // The start is recorded whatever result holds, so a script that is made to fail still
        // shows up here.
        started.push_back({request.nKind, probeType});
        return result;
    }
    std::vector<std::pair<int32_t, int32_t>> started;  // kind, probe type
    ResultCode result = 0;
};

inline void LoadProbeChangeTranslations()
{
    static bool loaded = false;
    if (loaded) return;
    // Set before loading, so the file is loaded at most once per test process, even if the first
    // attempt fails.
    loaded = true;
    testsupport::LoadTestTranslations(
        {10003u, 10038u, 10136u, 10207u, 15600u, 15601u, 15602u, 15603u, 15604u, 15605u,
         15606u, 15610u, 15611u, 15612u, 20013u, 30003u, 30008u, 30032u, 30033u, 30057u,
         30067u, 30069u, 30071u, 30074u, 30089u, 30090u, 60000u, 60004u, 60017u, 60036u},
        "probe_change_test.trn");
}

class ProbeChangeFixture : public ::testing::Test {
protected:
    // Static, because it supplies the initializer of link, the first member, when no other member
    // exists yet.
    static armtest::sLoopbackOptions Options()
    {
        armtest::sLoopbackOptions options;
        const sim::specs::SimulatedArmSpecs specs = sim::specs::MakeSimulatedArmSpecs();
        // The lambda owns converted copies of both blobs, since the local specs end with this
        // function. Block 1 is the factory specs, block 2 the user specs, and other numbers get
        // the fixed test block.
        options.config.blockContents = [factory = Bytes(specs.factorySpecs),
                                        user = Bytes(specs.userSpecs)](uint8_t id) {
            return id == 1 ? factory : id == 2 ? user : simarm::FixedTestBlock(id);
        };
        return options;
    }

    ProbeChangeFixture()
    {
        LoadProbeChangeTranslations();
        std::string error;
        EXPECT_EQ(sim::specs::WriteSpecsFiles(arm.specs, factorySpecs.Path(), error), 0u) << error;
        settings.m_Directories.sFactorySpecs = factorySpecs.Path().string();
        settings.m_Arm.bAskAdapterChangeQuestion = true;
        context.pMessageBox = &box;
        context.pInputBox = &inputBox;
        context.pInputBoxes = &templates;
        context.pCalibrationPrompts = &prompts;
        context.pScriptRunner = &scripts;
        context.pDesktopWindows = &windows;
        context.pSMART = &smart;
        context.makeKinematics = [] { return MakeKinetraKinematics(); };
        // Made last, so that the context it receives already points to the doubles set above.
        change = std::make_unique<cOrxProbeChange>(context, arm, calibration);
    }

    // Opened here rather than in the constructor because a failed ASSERT in SetUp() keeps the test
    // body from running on a dead link.
    void SetUp() override { ASSERT_TRUE(link.OpenWired()); }

    // Mounts a probe on the simulated arm and lets the motherboard read the event.
    void Mount(uint64_t id, const std::vector<uint8_t>& memory = {})
    {
        link.arm.MountProbe(id, 0, memory);
        // GetEvents() fetches the event into the motherboard's queue and DequeueEvents() takes it
        // out; the ID is checked only after both. The probe-change code has not run yet: that
        // takes a Cycle().
        ASSERT_TRUE(link.Board().GetEvents());
        bool position = false;
        bool powerOff = false;
        ASSERT_TRUE(link.Board().DequeueEvents(position, powerOff));
        ASSERT_EQ(link.Board().GetProbeID(), id);
    }
    // A probe of the simulated specs, with the memory it carries.
    void MountSpecsProbe(uint64_t id)
    {
        // Looks the ID up in the double's specs and mounts the first match; an ID that is not
        // there fails the test.
        for (const auto& probe : arm.specs.probes)
            if (probe.id == id) return Mount(id, Bytes(sim::specs::ProbeMemoryBlock(probe)));
        FAIL() << id;
    }

    // One data cycle, as GetData runs it.
    bool Cycle(uint8_t* changed = nullptr)
    {
        std::lock_guard lock(arm.recordLock);
        // Starts at zero in each cycle, so the caller sees only what this cycle reported.
        uint8_t flag = 0;
        const bool ok = change->ManageProbeChange(flag);
        if (changed != nullptr) *changed = flag;
        return ok;
    }
    // Cycles until every prompt was answered and its answer applied.
    void Settle()
    {
        // Applying one answer may raise the next question, so waiting and applying alternate, for
        // a fixed eight rounds. The record lock is free during the wait, since only Cycle() holds
        // it, and the cycles' results are dropped here.
        for (int i = 0; i < 8; ++i) {
            ASSERT_TRUE(change->WaitUntilAnswered(std::chrono::seconds(10)));
            Cycle();
        }
    }

    // The order of the members matters: arm and context refer to link, calibration is built from
    // context and arm, and change, declared last, is destroyed first.
    armtest::cLoopbackArm link{Options()};
    FakeOrxArm arm{link.Board(), link.clock};
    testsupport::TempFolder factorySpecs{"kelt-factory-specs"};
    CKeltSettings settings;
    ScriptedBox box;
    ScriptedInputBox inputBox;
    moverstest::ScriptedInputBoxes templates;
    ScriptedPrompts prompts;
    RecordingScripts scripts;
    moverstest::RecordingDesktopWindows windows;
    moverstest::FakeSMART smart;
    sMoverContext context{.clock = link.clock, .settings = settings};
    cOrxProbeCalibration calibration{context, arm};
    std::unique_ptr<cOrxProbeChange> change;
};

}  // namespace probechangetest
