#pragma once
// cSMARTThread: self-monitoring of the current arm. One instance serves the whole
// process. It keeps the monitoring database open, receives indicator samples from
// the arm, the service and clients, evaluates them on its own thread against the
// thresholds into alerts and events, keeps the selected arm, its component set,
// the session and the computer environment, exchanges the current values with the
// arm's monitoring memory blocks, and exports and purges the database while the
// arm is idle.
//
// Conventions: every public method catches what is raised inside it and logs it
// "%s(%d) - %s" with "cSMARTThread::<method>" (a database failure "%s(%d) - %S
// (%ld)", its result then being the code of the SQLite error) and returns its
// result code. Methods that need Init return ORX_ERROR_NOT_INITIALIZED before it.
// Time comes from the injected clock (UTC).
//
// Threads: the monitoring thread (Run) evaluates samples; the arm's thread selects
// the arm, pushes samples and exchanges the blocks; the main thread pushes client
// samples; the service thread calls Init, Close and SelectEnvironment. Locks
// (recursive), in this order: sample stack (which also guards the current values
// and the evaluation state of the thresholds), thresholds, alerts; the indicator
// definitions, the selected arm and its components have locks of their own, held
// only while copied. Single values shared between threads are atomics.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "foundation/log/logging_level.h"
#include "foundation/result_codes.h"
#include "foundation/settings/kelt_settings.h"
#include "foundation/thread.h"
#include "monitoring/arm_monitoring.h"
#include "monitoring/database/database_export.h"
#include "monitoring/database/local_db_events.h"
#include "monitoring/database/monitoring_db.h"
#include "monitoring/engine/smart_arm.h"
#include "monitoring/engine/smart_rules.h"
#include "monitoring/engine/smart_sample.h"
#include "monitoring/monitoring_environment.h"
#include "platform/clock.h"

struct sSMARTThreadContext {
    platform::Clock& clock;
    CKeltSettings& settings;  // the SMART, General and Directories areas
    IMonitoringEnvironment& environment;
    std::string sServiceVersion;  // the service's file version text
    bool bEncrypted = true;       // the database file is encrypted
    // False: Init starts no thread and the owner drives the loop with RunCycle.
    bool bRunThread = true;
};

// A current value: the last sample of an indicator and parameter pair as merged,
// and counter increments too small to change it yet.
struct sSMARTCurrentValue {
    sSMARTIndicatorSample Record;
    double dUnstoredIncrement = 0;
};

class cSMARTThread : public cThread, public cLoggingLevel, public IArmMonitoring {
public:
    explicit cSMARTThread(sSMARTThreadContext context);
    ~cSMARTThread() override;

    // ---- Life cycle (engine/smart_loop.cpp) ----------------------------------------
    // Opens the database (`path`: another file, or null for current.smd in the Smd
    // folder), loads the definitions and thresholds and starts the thread.
    ResultCode Init(const std::string* path);
    // Stops the thread and closes the database; also without Init.
    ResultCode Close();
    uint32_t Run() override;
    // One cycle of the loop: waits up to 100 ms for the stop event or a table
    // change, reloads what changed, validates engineering alerts every 100 cycles,
    // evaluates up to 20 samples and, while the arm is idle, exports or purges.
    // False when the stop event is set.
    bool RunCycle();
    bool IsInitialized() const override { return m_bInitialized; }
    int32_t GetMonitoringLoggingLevel() const override { return GetLoggingLevel(); }
    ResultCode PushArmStatus(uint32_t state, uint32_t idleTimeMs) override;
    // The database; raises "The monitoring database is not open" before Init.
    cMonitoringDB& DB();
    cLocalDBEvents& Events() { return m_Events; }

    // ---- Samples (engine/smart_samples.cpp) ------------------------------------------
    // Queues a sample of now; a zero increment (kind 1) is dropped.
    ResultCode PushIndicator(uint32_t indicatorID, double value, uint32_t kind, uint16_t parameter1,
                             uint16_t parameter2) override;
    // Queues a whole sample once the arm, the environment and the session are
    // selected and the definition allows it. A sample that cannot be stored (a
    // value that is not finite, a date that is not real) is refused with
    // ORX_ERROR_BAD_ARGUMENT; a full stack with ORX_ERROR_TOO_MANY_ELEMENTS.
    ResultCode PushIndicator(const sSMARTIndicatorSample& sample) override;
    uint32_t GetSampleStackCount() override;
    // Evaluates the oldest queued sample (all of them with `drainAll`) and merges
    // it into its current value: ORX_ERROR_NO_MORE_ELEMENT when none was queued.
    ResultCode ComputeSampleStack(bool drainAll);
    // Merges a sample into its current value and writes the database as the
    // definition's sampling period decides; `sample` receives the row's SampleID.
    ResultCode UpdateIndicatorSample(sSMARTIndicatorSample& sample, bool forceNewRow, bool fromArmMemory);
    // Waits until the queued samples are evaluated (evaluates them itself when no
    // loop thread runs), then writes every unsynced current value.
    ResultCode FlushIndicatorSamplesToDB() override;
    // The current value of a pair, for the owner's checks.
    bool GetCurrentValue(uint32_t indicatorID, uint16_t parameter1, uint16_t parameter2,
                         sSMARTIndicatorSample& value);

    // ---- Definitions, thresholds and alerts (engine/smart_thresholds.cpp, smart_alerts.cpp)
    ResultCode GetIndicatorDefinitions();
    // Loads the active thresholds; a row that cannot be evaluated is logged and left out.
    ResultCode GetThresholds();
    // Loads the newest sample of each pair of the selected arm as its current value.
    ResultCode GetInitialIndicatorValues();
    ResultCode GetLastAlerts();
    ResultCode GetThresholdByID(int32_t thresholdID, sSMARTThreshold& threshold);
    ResultCode GetMinThresholdValue(uint32_t indicatorID, int32_t parameter1, int32_t parameter2,
                                    double& value) override;
    // Validates the active engineering alerts older than their threshold's
    // TimeSinceNewAlert; an alert whose threshold is gone is skipped.
    ResultCode CloseEngineeringAlerts();

    // ---- Events and parameters (engine/smart_events.cpp) ------------------------------
    // `sessionID` -1: the current session. `eventID` (optional) receives the row id.
    ResultCode CreateSMEvent(int32_t eventType, int32_t gravity, int32_t entityType, int32_t entityID,
                             int32_t* eventID, const std::optional<std::string>& description,
                             const std::optional<std::string>& logPortion, int32_t sessionID);
    ResultCode GetParameter(const std::string& topic, const std::string& name, std::string& value,
                            const std::string& schema = "main");
    ResultCode SetParameter(const std::string& topic, const std::string& name, const std::string& value,
                            const std::string& schema = "main");

    // ---- Arm, components and sessions (engine/smart_arm_selection.cpp) ------------------
    ResultCode SelectArm(sSMARTArm arm, sSMARTComponentSet components);
    // The arm mover's records of the arm and its components.
    ResultCode SelectArm(const sSMARTArmRecord& arm, const sSMARTArmComponents& components) override;
    ResultCode UnselectArm() override;
    ResultCode StartSession() override;
    ResultCode StopSession() override;
    bool IsArmSelected() const override { return SelectedArmID() != 0; }
    // The selected arm's ArmAssemblyID and serial text.
    void GetSummary(uint32_t& word, std::string& text) override;
    // Records a motherboard reset when indicator 10100 falls from a positive value to 0.
    ResultCode DetectMotherboardReset(const sSMARTIndicatorSample& sample);
    sSMARTArm GetSelectedArm();
    sSMARTComponentSet GetArmComponents();
    int32_t GetSessionID() const { return m_iSessionID; }
    int32_t GetEnvironmentID() const { return m_iEnvironmentID; }

    // ---- Environment (engine/smart_environment.cpp) -------------------------------------
    ResultCode SelectEnvironment() override;

    // ---- Arm memory blocks (engine/smart_memory_blocks.cpp) ------------------------------
    // The block of an arm without monitoring blocks: a header without records.
    ResultCode CreateEmptyMemoryBlock(std::vector<uint8_t>& block) override;
    // The current values as a block (at most 406 records: the values updated
    // longest ago are left out), numbered as the next write.
    ResultCode ExportToArmMemoryBlock(std::vector<uint8_t>& block, bool processStack) override;
    // Checks both blocks read from the arm (empty: unread), chooses the newer
    // valid one as the last written and imports it when it is newer than the database.
    ResultCode ImportArmMemoryBlocks(std::span<const uint8_t> block0,
                                     std::span<const uint8_t> block1) override;
    int32_t GetDestinationBlock() const override { return m_lDestinationBlock; }
    void SetDestinationBlock(int32_t block) override { m_lDestinationBlock = block; }
    uint32_t CountBlockWrite() override { return ++m_dwNbWriteCycles; }
    uint32_t GetNbWriteCycles() const { return m_dwNbWriteCycles; }
    std::atomic<bool>& MemoryReady() { return m_bSMARTMemoryReady; }

private:
    // The convention's refusals; each logs "%s - <reason>" at level 10 and more.
    bool RefuseUnlessInitialized(const char* method) const;
    bool RefuseUnlessArmSelected(const char* method) const;
    bool RefuseUnlessSession(const char* method) const;

    platform::SystemTime Now() { return m_Clock.UtcTime(); }
    uint32_t NowUnix();
    int32_t SelectedArmID() const { return m_iSelectedArmID; }
    bool FindDefinition(uint32_t indicatorID, sSMARTIndicatorDefinition& definition);

    // Loop parts.
    void HandleTableEvents();
    void Housekeeping();

    // Samples.
    ResultCode InsertIndicatorSampleToDB(sSMARTIndicatorSample& record);
    ResultCode UpdateIndicatorSampleToDB(const sSMARTIndicatorSample& record);
    void StoreCurrentValue(const sSMARTIndicatorSample& record, double unstoredIncrement);

    // Evaluation of one sample against the thresholds; true when an alert stored it.
    bool EvaluateSample(sSMARTIndicatorSample& sample);
    bool EvaluateRange(sSMARTThreshold& threshold, double value);
    bool EvaluateBand(sSMARTThreshold& threshold, double value);
    bool EvaluateVariation(sSMARTThreshold& threshold, const sSMARTIndicatorSample& sample, double value,
                           double previous);
    ResultCode CreateAlert(sSMARTIndicatorSample& sample, const sSMARTThreshold& threshold, bool& stored);
    ResultCode CreateAlertEvent(const sSMARTThreshold& threshold, int32_t alertID);

    sSMARTThreadContext m_Context;
    platform::Clock& m_Clock;
    CKeltSettings& m_Settings;

    std::atomic<uint32_t> m_dwNbWriteCycles{0};
    std::atomic<int32_t> m_lDestinationBlock{-1};
    std::atomic<bool> m_bSMARTMemoryReady{false};
    std::atomic<bool> m_bInitialized{false};
    std::atomic<bool> m_bLoopThread{false};  // the monitoring thread was started
    std::unique_ptr<cMonitoringDB> m_pDB;    // made by Init
    std::unique_ptr<cDatabaseExportPurge> m_pExportPurge;
    cLocalDBEvents m_Events;

    std::recursive_mutex m_csSampleStack;  // also the current values and the evaluation state
    std::map<uint64_t, sSMARTCurrentValue> m_CurrentValues;
    std::deque<sSMARTIndicatorSample> m_SampleStack;

    std::recursive_mutex m_csIndicatorDefinitions;
    std::map<uint32_t, sSMARTIndicatorDefinition> m_IndicatorDefinitions;

    std::recursive_mutex m_csThresholds;
    std::multimap<uint32_t, sSMARTThreshold> m_Thresholds;

    std::recursive_mutex m_csAlerts;
    std::map<int32_t, sSMARTAlert> m_Alerts;

    const int32_t m_iLocalDBID = 0;

    std::recursive_mutex m_csSelectedArm;
    sSMARTArm m_SelectedArm;
    std::atomic<int32_t> m_iSelectedArmID{0};  // m_SelectedArm.iArmID, readable without the lock

    std::recursive_mutex m_csArmComponents;
    sSMARTComponentSet m_ArmComponents;

    std::atomic<int32_t> m_iSessionID{0};
    std::atomic<int32_t> m_iEnvironmentID{0};
    std::atomic<uint32_t> m_dwArmState{0};
    std::atomic<uint32_t> m_dwArmIdleTime{0};
    std::atomic<bool> m_bSamplesChanged{false};
    uint32_t m_dwCycle = 0;  // monitoring thread only
};
