#pragma once
// cVentrelTrackerMoverQBK: the mover of mover type 21, a laser tracker driven
// through the tracker object library. The library raises its events on threads
// of its own; ten sink holders connect the mover's sinks to the library's event
// sources. Measurements wait in a bounded queue until the main loop takes one a
// cycle (GetData); identity, compensation, environment and preconditions are kept
// under locks of their own.
//
// Threads and locks: the main thread prepares, polls and closes the mover; the
// library's threads push measurements and refresh the state; requests read the
// status. Lock order: record lock (CPCMM), then the current-record lock, then
// the button lock; the queue lock is taken alone or inside the current-record
// lock; the tracker pointer's lock and the state locks are taken alone. A call
// into the library that can wait for the tracker is made without the record lock:
// the probe change's before GetData takes it, a stationary measurement after
// GetData released it.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "foundation/error_raising.h"
#include "movers/pcmm.h"
#include "trackers/qbk/event_sink_holder.h"
#include "trackers/qbk/measurement_queue.h"
#include "trackers/qbk/qbk_buttons.h"
#include "trackers/qbk/qbk_targets.h"
#include "trackers/qbk/qbk_triggers.h"
#include "trackers/qbk/qbk_widget.h"
#include "trackers/qbk/tracker_library.h"
#include "trackers/qbk/tracker_state.h"

namespace kinematics {
class cKinetra;
}  // namespace kinematics

struct sQBKTrackerMoverOptions {
    // The absolute path of the tracker object library.
    std::string libraryPath;
    // The tracker widget, started at the end of the preparation; none: no widget.
    std::unique_ptr<IQBKWidget> widget = nullptr;
};

// The holders in member order.
enum eQBKSink : size_t {
    QBK_SINK_TRACKER,
    QBK_SINK_TARGET_COLLECTION,
    QBK_SINK_MEASUREMENT_SETTINGS,
    QBK_SINK_PRECONDITION_COLLECTION,
    QBK_SINK_MEASUREMENT_STATUS,
    QBK_SINK_METEO_STATION,
    QBK_SINK_TIP_COLLECTION,
    QBK_SINK_PROBE_FACE_COLLECTION,
    QBK_SINK_CUSTOM_TRIGGER_PROFILE,
    QBK_SINK_TRIGGER_COLLECTION,
    QBK_SINK_COUNT
};

class ISettingsScanner;

class cVentrelTrackerMoverQBK : public CPCMM, public IQBKEventOwner {
    // The widget reaches the tracker through the mover's reference and library.
    friend class cQBKMoverWidgetSource;

public:
    static constexpr const char* kLibraryFileName = "QBK.Tracker.Connection.dll";

    cVentrelTrackerMoverQBK(const sMoverContext& context, sQBKTrackerMoverOptions options);
    ~cVentrelTrackerMoverQBK() override;

    // Mover operations.
    ResultCode PreparePCMM(CKeltSettings& settings) override;
    ResultCode ApplySettingsChanges() override;
    bool GetData(sMachineState* state) override;
    ResultCode GetAxesResetStatus(std::array<uint32_t, 8>& states) override;
    bool CloseDownArm() override;
    void UpdateRemoteMousePosition() override {}
    ResultCode SpeakerCustomSound(uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
    ResultCode SpeakerSound(uint32_t soundId, uint32_t word) override;
    ResultCode GetStatusText(bool& show, std::string& text, uint32_t& iconCode) override;
    ResultCode GetMoverStatistics(std::string& text) override;
    ResultCode GetMeasurementStatus(std::string& text, uint32_t& state) override;
    ResultCode GetMeasurementState(uint32_t& state) override;
    bool GetMoverData() override;
    bool ManageProbeChange(uint8_t& probeChanged) override;

    // What the sinks call (library threads).
    ResultCode PushMeasurement(qbk::IUnknown* measurement, bool dro) override;
    ResultCode Disconnected(const std::string& text) override;
    ResultCode UpdateMeasurementStatus(int32_t status) override;
    ResultCode UpdateEnvironmentalValues(sQBKEnvironment environment) override;
    ResultCode UpdateMeasurementPreconditions(qbk::IUnknown* collection) override;
    ResultCode UpdateSelectedTarget(qbk::IUnknown* target) override;
    ResultCode UpdateTargetCollection(qbk::IUnknown* collection) override;
    ResultCode UpdateSelectedProbeFace(qbk::IUnknown* face) override;
    ResultCode UpdateSelectedTip(qbk::IUnknown* tip) override;
    ResultCode PushTriggeredMeasurement(qbk::IUnknown* measurement) override;
    ResultCode ProbeButtonTriggerEventReceived(qbk::IUnknown* eventInfo) override;
    ResultCode StableProbingTriggerEventReceived() override;

    // Probe buttons, stable probing and the scanner's triggered measurements
    // (qbk_tracker_buttons.cpp, qbk_tracker_triggers.cpp).
    std::vector<ResultCode> PushTriggeredMeasurements(std::span<qbk::IUnknown* const> measurements) override;
    ResultCode EnableStableProbing(bool on);
    ResultCode IsStableProbingEnabled(bool& on);
    bool BoostFrequency() override;
    ResultCode Scanning_EnableTriggering() override;
    ResultCode Scanning_DisableTriggering() override;
    ResultCode Scanning_FlushMoverEvents() override;
    ResultCode Scanning_IsTriggeredPosAvailable(uint8_t& available) override;
    ResultCode Scanning_MoverProvidesTriggerCounter(uint8_t& provides) override;
    ResultCode Scanning_SetTriggerGenerator(uint32_t periodMs) override;
    ResultCode Scanning_FeedMoverFrame(uint32_t synchronised, sMoverFrame& frame) override;
    ResultCode Scanning_GetButtonStates(uint8_t& button0, uint8_t& down, uint8_t& button2,
                                        uint8_t& button3) override;
    ResultCode Scanning_DequeueNextSyncedMoverFrame(uint8_t& more) override;

    // State reads of the connection.
    ResultCode UpdateTrackerInfo(qbk::ITracker* tracker);
    ResultCode UpdateTrackerCompensation(qbk::IUnknown* compensation);

    // One cycle's conversion of the current record into the position record.
    ResultCode LoopMeasurement();
    // The oldest queued record becomes the current one; `dequeued` tells whether one came.
    ResultCode DequeueMeasurement(bool& dequeued);

    // Targets, tips and faces (qbk_tracker_targets.cpp).
    ResultCode UpdateTarget(qbk::IUnknown* target, sQBKTarget& record);
    // Selects the scanner face `faceId` in the kinematic model (with the scanner current).
    ResultCode FaceChanged(int32_t faceId);
    bool GetProbeData() override;
    ResultCode GetTargetStatus(std::string& text) override;
    cQBKTargets& Targets() { return m_Targets; }

    // Specs and the kinematic model (qbk_tracker_specs.cpp). Specs modes: where the
    // loaded specs came from.
    static constexpr uint32_t kQBKSpecsModeNone = 0;
    static constexpr uint32_t kQBKSpecsModeFile = 1;
    static constexpr uint32_t kQBKSpecsModeSensor = 5;
    // Flags of GetSpecs and SetNewSpecs.
    static constexpr uint32_t kQBKSpecsUser = 2;
    static constexpr uint32_t kQBKSpecsFace = 4;
    ResultCode Kinetra_InitUsingFile(const std::string& path);
    ResultCode Kinetra_InitUsingMemory(std::span<const std::byte> specs);
    ResultCode Kinetra_InitUsingGivenSpecs(uint32_t mode);
    ResultCode GetSpecs(uint32_t flags, std::vector<std::byte>& blob, uint32_t& kind,
                        uint32_t probeIndex) override;
    ResultCode SetNewSpecs(const std::vector<std::byte>& specs, uint32_t flags, uint32_t option) override;
    uint32_t SpecsMode();
    // The bytes last read from or written to the scanner's sensor memory.
    std::vector<std::byte> SensorSpecs();
    void SetSensorSpecs(std::vector<std::byte> specs);

    cQBKMeasurementQueue& Queue() { return m_Queue; }
    cQBKTrackerState& State() { return m_State; }
    const cQBKEventSinkHolder& Sink(eQBKSink sink) const { return m_Sinks[sink]; }
    bool HasProbeButtonTrigger() const { return static_cast<bool>(m_ProbeButtonTrigger); }
    bool HasStableProbingTrigger() const { return static_cast<bool>(m_StableProbingTrigger); }

    // The probe change and what depends on the current probe's type only
    // (qbk_probe_change.cpp, qbk_probe_scanner.cpp).
    ResultCode GetAvailableProbesA(uint32_t& count, std::vector<sProbeInfoA>& probes) override;
    ResultCode GetAvailableProbesW(uint32_t& count, std::vector<sProbeInfo>& probes) override;

protected:
    // The connected tracker, with a reference of the caller's; empty when none.
    cComPtr<qbk::ITracker> Tracker();

    std::mutex m_csCurrentRecord;
    sQBKMeasurementRecord m_CurrentRecord;
    std::mutex m_csButtons;
    std::array<uint8_t, 4> m_btButtons{};
    std::array<uint8_t, 4> m_btPreviousButtons{};
    cQBKPendingPresses m_PendingPresses{m_context.clock};
    cQBKTriggeredSeries m_TriggeredSeries;

private:
    // The last error text becomes `text` when it is new (then logged).
    void StoreError(const cGuardSite& site, const std::string& text);
    void WriteStatusText(const std::string& text);
    // Status code and text of the arm information after a failed or a good cycle.
    void FinishStatus(bool ok);
    // Preparation steps.
    void Connect(const std::string& address);
    void SetInitialSettings();
    // Creates the ten sinks in the holders' order (a holder that has one keeps it).
    void InitSinks();
    void AdviseSinks();
    void ReadTrackerState();
    void DiscoverTriggers();
    // Unadvises and frees the holders, disconnects and releases the tracker (a
    // refused disconnection is logged).
    void ReleaseTracker();
    // Takes and pushes the stationary measurement a button press asked for; called
    // without the record lock.
    void MeasureStationaryIfAsked();
    // Rebuilds the target map from the connected tracker's target collection; raises on failure.
    void RefreshTargets();
    // A button's event on the tracker-mounted scanner's buttons.
    void OnButtonDown(std::size_t button, bool trace);
    void ChangeScannerProfile(bool trace);
    // The selected measurement profile's action on a stable-probing event.
    void ActOnMeasurementProfile(const cComPtr<qbk::IMeasurement>& measurement);
    cComPtr<qbk::IStableProbingSwitch> StableProbingSwitch();
    cComPtr<qbk::IMeasurement> TrackerMeasurement();
    // Probe change steps, on the main thread; they take the record lock only while
    // they read or write the current probe and the scanner.
    void ChangeProbe(const std::u16string& key);
    void FillProbe(const sQBKTarget& target);
    // Connects the tip and face sinks to the target `key` of the tracker's collection.
    void AdviseTargetSinks(const std::u16string& key);
    void StartScanner();
    void LoadScannerSpecs(CScanner& scanner, int32_t sensorType);
    // The model's sub-models, once its specs are loaded; raises on failure.
    void InitScannerSubModels();
    cComPtr<qbk::IUnknown> SetUpTriggerProfile();
    // Tells the queue what its pushes need of the current probe and the scanner;
    // the caller holds the record lock.
    void TellQueueTheProbe();
    // A box of the probe change waits here; GetData shows it once the record lock is free.
    void PostProbeChangeNotice(const std::string& text);
    void ShowProbeChangeNotices();

    sQBKTrackerMoverOptions m_Options;
    // Loaded first and unloaded last: every library object goes before it.
    cQBKTrackerLibrary m_Library;
    std::atomic<int32_t> m_lDisconnected{0};
    std::mutex m_csTracker;
    cComPtr<qbk::ITracker> m_pTracker;
    cQBKTrackerState m_State;
    cQBKMeasurementQueue m_Queue;
    std::array<cQBKEventSinkHolder, QBK_SINK_COUNT> m_Sinks;
    cComPtr<qbk::IUnknown> m_ProbeButtonTrigger;
    cComPtr<qbk::IUnknown> m_StableProbingTrigger;
    // Targets, tips and faces; specs and the kinematic model (the model lock guards
    // the specs members and the loaded flag).
    cQBKTargets m_Targets;
    uint32_t m_dwSpecsMode = kQBKSpecsModeNone;
    std::vector<std::byte> m_SensorSpecs;
    bool m_bKinetraLoaded = false;
    bool m_bNewRecord = false;
    std::atomic<bool> m_bDataReceived{false};
    // A button press asked for a stationary measurement (record lock).
    bool m_bStationaryAsked = false;
    // What the widget reads of the mover; the widget is closed before it goes.
    std::unique_ptr<IQBKWidgetSource> m_pWidgetSource;
    // The boxes of the probe change, shown once the record lock is free.
    std::mutex m_csNotices;
    std::vector<std::string> m_ProbeChangeNotices;
};
