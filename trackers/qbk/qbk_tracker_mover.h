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
// into the library that can wait for the tracker (a stationary measurement) is
// made after GetData released the record lock.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/error_raising.h"
#include "movers/pcmm.h"
#include "trackers/qbk/event_sink_holder.h"
#include "trackers/qbk/measurement_queue.h"
#include "trackers/qbk/target_selection.h"
#include "trackers/qbk/tracker_library.h"
#include "trackers/qbk/tracker_state.h"

namespace kinematics {
class cKinetra;
}  // namespace kinematics

struct sQBKTrackerMoverOptions {
    // The absolute path of the tracker object library.
    std::string libraryPath;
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

class cVentrelTrackerMoverQBK : public CPCMM, public IQBKEventOwner {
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

    // State reads of the connection.
    ResultCode UpdateTrackerInfo(qbk::ITracker* tracker);
    ResultCode UpdateTrackerCompensation(qbk::IUnknown* compensation);

    // One cycle's conversion of the current record into the position record.
    ResultCode LoopMeasurement();
    // The oldest queued record becomes the current one; `dequeued` tells whether one came.
    ResultCode DequeueMeasurement(bool& dequeued);

    cQBKMeasurementQueue& Queue() { return m_Queue; }
    cQBKTrackerState& State() { return m_State; }
    const cQBKEventSinkHolder& Sink(eQBKSink sink) const { return m_Sinks[sink]; }
    bool HasProbeButtonTrigger() const { return static_cast<bool>(m_ProbeButtonTrigger); }
    bool HasStableProbingTrigger() const { return static_cast<bool>(m_StableProbingTrigger); }

    // The probe change and what depends on the current probe's type only
    // (qbk_probe_change.cpp, qbk_probe_scanner.cpp).
    ResultCode GetAvailableProbesA(uint32_t& count, std::vector<sProbeInfoA>& probes) override;
    ResultCode GetAvailableProbesW(uint32_t& count, std::vector<sProbeInfo>& probes) override;
    cQBKTargetSelection& Targets() { return m_Targets; }
    // Where the scanner's specs came from: kQBKSpecsFromFile or kQBKSpecsFromMemory; 0 before any.
    uint32_t SpecsMode() const { return m_dwSpecsMode; }
    static constexpr uint32_t kQBKSpecsFromFile = 1;
    static constexpr uint32_t kQBKSpecsFromMemory = 5;

protected:
    // The connected tracker, with a reference of the caller's; empty when none.
    cComPtr<qbk::ITracker> Tracker();

    std::mutex m_csCurrentRecord;
    sQBKMeasurementRecord m_CurrentRecord;
    std::mutex m_csButtons;
    std::array<uint8_t, 4> m_btButtons{};
    std::array<uint8_t, 4> m_btPreviousButtons{};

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

    // Records the tracker's selected target (its kind, name and GUID text) as the selection.
    void ReadSelectedTarget();
    // Probe change steps, on the main thread under the record lock.
    void ChangeProbe(const std::u16string& key);
    void FillProbe(const sQBKTarget& target);
    // Connects the tip and face sinks to the target `key` of the tracker's collection.
    void AdviseTargetSinks(const std::u16string& key);
    void StartScanner();
    void LoadScannerSpecs(CScanner& scanner, int32_t sensorType);
    void InitModelFromSpecsFile(const std::string& path);
    void InitModelFromSensorSpecs();
    // `load` on the model, then its first assembly and sub-models; a failure raises `failure`.
    void InitModel(const std::function<ResultCode(kinematics::cKinetra&)>& load, const char* failure);
    cComPtr<qbk::IUnknown> SetUpTriggerProfile();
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
    bool m_bNewRecord = false;
    std::atomic<bool> m_bDataReceived{false};
    // A button press asked for a stationary measurement (record lock).
    bool m_bStationaryAsked = false;
    // The probe change's targets, the scanner's specs (record lock) and the boxes to show.
    cQBKTargetSelection m_Targets{m_context.clock};
    uint32_t m_dwSpecsMode = 0;
    std::vector<uint8_t> m_SensorSpecs;
    std::mutex m_csNotices;
    std::vector<std::string> m_ProbeChangeNotices;
};
