/*
 * Replaces the hardware, the desktop and the dialogs around a mover with objects a test can script
 * and read back. Recorders append calls to public vectors, while fakes answer from public fields
 * that the test sets beforehand. BareMover sits on the other side of these services: it hands out
 * the base's record, probe and model so that a test can arrange them directly. None of the
 * recorders locks its lists, so they expect calls from one thread at a time.
 */
#pragma once
// Test doubles of the services a mover uses, and a bare mover that implements
// only the operations every mover must implement.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/operator/ui_services.h"
#include "monitoring/engine/smart_services.h"
#include "movers/laser_tracker_client.h"
#include "movers/mover_kinematics.h"
#include "movers/pcmm.h"
#include "movers/reference_holder_access.h"
#include "platform/desktop/pointer_input.h"
#include "scanners/scanner_services.h"

namespace moverstest {

struct MouseEvent {
    uint32_t flags;
    int32_t x;
    int32_t y;
    // Compares flags and both coordinates, so a test can check a whole list of events in one
    // expectation.
    bool operator==(const MouseEvent&) const = default;
};

// Records every mouse event; the cursor and the last input are set by the test.
class RecordingPointer : public platform::IPointerInput {
public:
    // Reports success each time, so the mover sees every event as delivered.
    bool SendMouseEvent(uint32_t flags, int32_t x, int32_t y) override
    {
        events.push_back({flags, x, y});
        return true;
    }
    bool GetCursorPos(platform::PointerPosition& position) override
    {
        // Sent events do not move this cursor; a test that needs it to follow them must set it
        // itself.
        position = cursor;
        return true;
    }
    uint32_t LastInputTick() override { return lastInputTick; }
    int32_t ScreenWidth() override { return 1920; }
    int32_t ScreenHeight() override { return 1080; }

    std::vector<MouseEvent> events;
    platform::PointerPosition cursor;
    uint32_t lastInputTick = 0;
};

// A kinematic model with a list of probes and templates set by the test.
class FakeKinematics : public IMoverKinematics {
public:
    struct Probe {
        sProbeDataBlockBytes block;
        sProbeComponentPropertiesBytes properties;
    };

    ResultCode GetNumberOfProbes(uint32_t& count) override
    {
        // Runs before the size is read, so a test can change the list at the very moment the mover
        // asks for it. The count is filled in even when countResult is an error.
        if (onCount) onCount();
        count = static_cast<uint32_t>(probes.size());
        return countResult;
    }
    ResultCode GetProbeData(int32_t index, sProbeDataBlockBytes& block) override
    {
        // Lets one probe in the list fail while the others are still read; the block stays
        // untouched. The default of -1 matches no real index, though asking for index -1 would
        // then get this error.
        if (index == failDataAt) return ORX_ERROR_INVALID_SPECS;
        // at() throws for an index past the end, so a wrong index ends the test instead of reading
        // foreign memory.
        block = probes.at(static_cast<std::size_t>(index)).block;
        return 0;
    }
    ResultCode GetProbeComponentProperties(int32_t index, sProbeComponentPropertiesBytes& properties) override
    {
        // Pays no heed to failDataAt: a probe scripted to fail does so only in GetProbeData.
        properties = probes.at(static_cast<std::size_t>(index)).properties;
        return 0;
    }
    ResultCode SolveProbePoint(const double position[3], const double[9], const double point[3],
                               double result[3]) override
    {
        // Ignores the orientation matrix and just adds: position (1, 2, 3) with point (0, 0, 5)
        // gives (1, 2, 8). The result is written even when solveResult is an error, so callers
        // must go by the code.
        for (int i = 0; i < 3; ++i) result[i] = position[i] + point[i];
        return solveResult;
    }
    ResultCode ReadProbeTemplate(const std::string& path, sProbeCommonDataBytes& common,
                                 std::string& failedCall) override
    {
        // Noted before the lookup, so failed attempts appear in the list too.
        readPaths.push_back(path);
        // Templates are keyed by bare file name, whatever folder the mover looks in. Without a
        // slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole path.
        const auto name = path.substr(path.find_last_of('/') + 1);
        const auto it = templates.find(name);
        if (it == templates.end()) {
            // Names the step that failed, for callers that put it in a message; common is left as
            // it was.
            failedCall = "pProbeModel->Init";
            return ORX_ERROR_INVALID_FORMAT;
        }
        common = it->second;
        return 0;
    }
    ResultCode GetCurrentProbeModelValues(int32_t& kind, double& value7, double& value8,
                                          std::string&) override
    {
        // Three different values, so a mix-up between the outputs shows in a test.
        kind = 7;
        value7 = 7.5;
        value8 = 8.5;
        return 0;
    }
    std::string LastErrorText() override { return {}; }

    std::vector<Probe> probes;
    ResultCode countResult = 0;
    // May stay empty; GetNumberOfProbes checks it before calling.
    std::function<void()> onCount;
    int32_t failDataAt = -1;
    ResultCode solveResult = 0;
    // Template files by file name: their probe common data.
    std::map<std::string, sProbeCommonDataBytes> templates;
    std::vector<std::string> readPaths;
};

class FakeLaserTracker : public ILaserTrackerClient {
public:
    ResultCode Init() override
    {
        ++initCalls;
        // A failed start leaves the client stopped, even if it was running before.
        running = initResult == 0;
        return initResult;
    }
    void Close() override { running = false; }
    bool IsRunning() const override { return running; }
    ResultCode LastResultCode() const override { return initResult; }
    std::string LastErrorText() const override { return "no tracker"; }
    // Returns the record by value, so a test can refill it between two calls without changing what
    // was already handed out.
    MXMeasurementRecordBytes LatestMeasurement() const override { return record; }

    bool running = false;
    ResultCode initResult = 0;
    int initCalls = 0;
    MXMeasurementRecordBytes record{};
};

class FakeScanner : public scanners::IScanner {
public:
    // Hands out the mutex for the caller to lock; the other methods here do not take it
    // themselves.
    std::recursive_mutex& ScannerLock() override { return lock; }
    uint32_t GetScannerMode() const override { return mode; }
    void SetScannerMode(uint32_t value) override { mode = value; }
    uint32_t GetStatus() const override { return status; }
    // Drops the argument and counts the call only, so a test can tell that a change was announced
    // but not which.
    ResultCode SettingsChanged(uint32_t) override
    {
        ++settingsChangedCalls;
        return 0;
    }
    double GetTriggerFrequency() override { return frequency; }
    double ZDepthMax() const override { return zDepthMax; }
    std::array<std::byte, scanners::kScannerDescriptionSize> Description() const override
    {
        return description;
    }
    ResultCode Close() override { return 0; }

    std::recursive_mutex lock;
    uint32_t mode = 0;
    // Ready from the start, so a test has to set another status to see the scanner refused.
    uint32_t status = scanners::kScannerStatusReady;
    int settingsChangedCalls = 0;
    double frequency = 50;
    double zDepthMax = 0;
    std::array<std::byte, scanners::kScannerDescriptionSize> description{};
};

// Both PushIndicator forms end in one list as id and value, in the order of the calls, so a test
// need not know which form the mover used. The remaining arguments are dropped.
class FakeSMART : public ISMARTServices {
public:
    bool IsInitialized() const override { return true; }
    ResultCode PushIndicator(uint32_t id, double value, uint32_t, uint16_t, uint16_t) override
    {
        indicators.emplace_back(id, value);
        return 0;
    }
    ResultCode PushIndicator(const sSMARTIndicatorSample& sample) override
    {
        indicators.emplace_back(sample.IndicatorID, sample.Value);
        return 0;
    }
    ResultCode PushArmStatus(uint32_t, uint32_t) override { return 0; }
    std::vector<std::pair<uint32_t, double>> indicators;
};

// Plain texts and picture texts go into separate lists, so the order between the two kinds is not
// kept.
class RecordingOSD : public ui::IOnScreenDisplay {
public:
    void SetText(const std::string& text, ui::COLORREF colour) override { texts.emplace_back(text, colour); }
    void SetPictureText(const std::string& picture, const std::string& text, uint32_t displayTimeMs,
                        ui::COLORREF colour) override
    {
        pictures.push_back({picture, text, displayTimeMs, colour});
    }
    struct sPictureText {
        std::string picture, text;
        uint32_t displayTimeMs;
        ui::COLORREF colour;
    };
    std::vector<std::pair<std::string, ui::COLORREF>> texts;
    std::vector<sPictureText> pictures;
};

class RecordingMessageBox : public ui::IMessageBox {
public:
    // Returns 1 at once instead of waiting for a user, whatever buttons the flags ask for.
    int Show(const std::string& text, const std::string& caption, uint32_t flags) override
    {
        shown.push_back({text, caption, flags});
        return 1;
    }
    struct Shown {
        std::string text;
        std::string caption;
        uint32_t flags;
    };
    std::vector<Shown> shown;
};

// Answers each dialog with the next scripted choice; no choice left = cancel.
class ScriptedInputBoxes : public ui::IMultipleInputBoxFactory {
public:
    // Holds both forms of an answer, because a caller may read a row as a number or as a name.
    struct Choice {
        int64_t number;
        std::string name;
    };
    // Keeps a reference to the factory, where the script and the records live, so the factory must
    // outlive each box it creates.
    class Box : public ui::IMultipleInputBox {
    public:
        Box(ScriptedInputBoxes& owner, std::string caption) : m_owner(owner)
        {
            // Recorded on creation, so a dialog that is built but never run is listed as well.
            m_owner.captions.push_back(caption);
        }
        void AddRow(const std::string& label, const std::string& choices) override
        {
            // Rows of all dialogs share one list, in the order they were added.
            m_owner.rows.emplace_back(label, choices);
        }
        bool DoModal() override
        {
            // Cancelling leaves m_choice at its initial number 0 and empty name.
            if (m_owner.script.empty()) return false;
            m_choice = m_owner.script.front();
            // Each choice is used up by one dialog; the next DoModal gets the one after it.
            m_owner.script.erase(m_owner.script.begin());
            return true;
        }
        // The row index is ignored: a dialog with several rows gets the same answer for each of
        // them.
        int64_t GetValueAsInt(int) const override { return m_choice.number; }
        std::string GetValue(int) const override { return m_choice.name; }

    private:
        ScriptedInputBoxes& m_owner;
        Choice m_choice{};
    };
    std::unique_ptr<ui::IMultipleInputBox> Create(const std::string& caption) override
    {
        return std::make_unique<Box>(*this, caption);
    }

    std::vector<Choice> script;
    std::vector<std::string> captions;
    std::vector<std::pair<std::string, std::string>> rows;
};

class RecordingDesktopWindows : public ui::IDesktopWindows {
public:
    uint32_t RestoreAndFlash(const std::string& title) override
    {
        titles.push_back(title);
        // A fixed value that a test can recognise wherever the mover passes it on.
        return 42;
    }
    std::vector<std::string> titles;
};

// Only the name is real. The event methods agree with each other: none are pending, and popping
// one reports ORX_ERROR_NOT_FOUND.
class NamedReferenceHolder : public IReferenceHolder {
public:
    explicit NamedReferenceHolder(std::string name) : m_name(std::move(name)) {}
    std::string GetCurrentReferenceName() const override { return m_name; }
    ResultCode PopReferenceEvent(sReferenceEvent&, bool) override { return ORX_ERROR_NOT_FOUND; }
    bool HasReferenceEvents() const override { return false; }
    ResultCode ExportVarsBlock(std::string*) override { return ORX_ERROR_NOT_IMPLEMENTED; }

private:
    std::string m_name;
};

// A mover with only the operations every mover must implement, and access to the
// base's members for the tests.
class BareMover : public CPCMM {
public:
    using CPCMM::CPCMM;
    // Stands for a read without any device: the data is whatever the test put into Live(). The
    // snapshot is taken under the same lock as the copy for the caller, so both show the same
    // state. Passing null skips the caller's copy and still moves the snapshot.
    bool GetData(sMachineState* state) override
    {
        std::lock_guard lock(m_csRecord);
        if (state != nullptr) *state = *m_pLive;
        CopyLiveToSnapshot();
        return true;
    }
    ResultCode GetAxesResetStatus(std::array<uint32_t, 8>&) override { return 0; }
    void UpdateRemoteMousePosition() override { ProcessRemoteMouse(); }
    ResultCode SpeakerCustomSound(uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
    ResultCode SpeakerSound(uint32_t, uint32_t) override { return 0; }

    // Gives direct access without the lock. A change made here reaches the snapshot only with the
    // next GetData.
    sMachineState& Live() { return *m_pLive; }
    sCurrentProbe& CurrentProbe() { return m_CurrentProbe; }
    // Replacing the model destroys the previous one, so raw pointers a test kept to it become
    // invalid.
    void SetKinematics(std::unique_ptr<IMoverKinematics> model) { m_pKinetra = std::move(model); }
    std::recursive_mutex& ModelLock() { return m_csKinetra; }
    void SetScanner(std::unique_ptr<scanners::IScanner> scanner) { m_pScanner = std::move(scanner); }
    void SetCommunicationOK(bool ok) { m_bCommunicationOK = ok; }
    void SetMoverType(eMoverType type) { m_eMoverType = type; }
    // Reaches ManageRemoteMouse directly, whereas UpdateRemoteMousePosition goes to
    // ProcessRemoteMouse.
    void CallManageRemoteMouse() { ManageRemoteMouse(); }
};

}  // namespace moverstest
