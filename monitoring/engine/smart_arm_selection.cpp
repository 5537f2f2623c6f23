// The selected arm with its component set, the sessions of use, and the
// motherboard resets seen in indicator 10100.
#include <charconv>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/system_time.h"
#include "monitoring/database/monitoring_guard.h"
#include "monitoring/engine/smart_components.h"
#include "monitoring/engine/smart_thread.h"
#include "monitoring/engine/smart_time.h"
#include "monitoring/statements/arm_statements.h"
#include "monitoring/statements/parameter_statements.h"
#include "monitoring/statements/session_statements.h"

namespace {

// Limits how far back the stored sets of an arm are compared. A set that only matches an older one
// is stored again under a new id.
constexpr uint32_t kComponentSetsCompared = 5;
constexpr std::size_t kMaxSerialNumber = 80;
constexpr const char* kComponentsTopic = "ArmComponents";
constexpr const char* kLastIDName = "LastID";
constexpr uint32_t kMotherboardCounterIndicator = 10100;

enum eSessionEvent : int32_t {
    SESSION_STARTED = 1,
    SESSION_STOPPED = 2,
    SESSION_ABNORMALLY_STOPPED = 3,
    MOTHERBOARD_RESET = 22,
};

}  // namespace

// Hands out a copy made under the lock, so the caller can go on using it while another thread
// selects a different arm.
sSMARTArm cSMARTThread::GetSelectedArm()
{
    std::lock_guard lock(m_csSelectedArm);
    return m_SelectedArm;
}

sSMARTComponentSet cSMARTThread::GetArmComponents()
{
    std::lock_guard lock(m_csArmComponents);
    return m_ArmComponents;
}

// Both arguments are taken by value because the method completes them with the ids from the
// database. It clears the old selection, finds or inserts the arm, publishes it, finds or stores
// its component set, and reloads the cached values, thresholds and alerts if the arm has changed.
ResultCode cSMARTThread::SelectArm(sSMARTArm arm, sSMARTComponentSet components)
{
    static constexpr const char* kMethod = "cSMARTThread::SelectArm";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, kMonitoringGuard, [&]() -> ResultCode {
        if (RefuseUnlessInitialized(kMethod)) return ORX_ERROR_NOT_INITIALIZED;
        // Read before the selection is cleared; afterwards it would be 0, and choosing the same
        // arm again would look like a change.
        const int32_t oldArmID = SelectedArmID();
        {
            // Other threads see no selected arm while the database is searched, and if finding or
            // inserting the arm throws, none stays selected.
            std::lock_guard lock(m_csSelectedArm);
            m_SelectedArm = sSMARTArm{};
            m_iSelectedArmID = 0;
        }
        // The periodic export and purge wait for the arm's next status.
        m_dwArmState = 1;
        m_dwArmIdleTime = 0;
        cMonitoringDB& db = DB();
        const std::string now = FormatSmartDateTime(Now());
        if (const auto row = FindArm(db, arm)) {
            arm.iArmID = row->ArmID;
            // For a known arm the stored assembly id and serial number replace what the caller
            // passed in.
            arm.ArmAssemblyID = row->ArmAssemblyID;
            arm.SerialNumber = row->SerialNumber.substr(0, kMaxSerialNumber);
            // Only fills a gap: a row with ASID_UID 0 takes the arm's value, while a row that
            // already holds another id keeps it.
            if (arm.ASID_UID != 0 && row->ASID_UID == 0) {
                const int rows = UpdateArmUniqueID(db, arm, now);
                if (IsLoggingLevelAtLeast40()) LogTrace("nRows=%ld", rows);
            }
        } else {
            arm.iArmID = InsertArm(db, m_iLocalDBID, arm, now);
            if (IsLoggingLevelAtLeast40()) LogTrace("iNbAffectedRows=%ld", 1);
            m_Events.Set(LOCALDB_ARM_ADDED);
        }
        {
            // Published only now that iArmID is known. The arm and the separate id change together
            // under the lock.
            std::lock_guard lock(m_csSelectedArm);
            m_SelectedArm = arm;
            m_iSelectedArmID = arm.iArmID;
        }
        if (IsLoggingLevelAtLeast40()) LogTrace("m_SelectedArm.iArmID=%ld", arm.iArmID);

        const std::vector<sArmComponentRow> rows =
            ReadArmComponentSets(db, arm.iArmID, kComponentSetsCompared);
        std::span<const sArmComponentRow> remaining(rows);
        bool matched = false;
        while (!remaining.empty() && !matched) {
            sSMARTComponentSet stored;
            // FeedArmComponents builds one set from the front of the rows and returns how many it
            // used: of 12 rows in sets of 4, the second turn starts at row 5. It must use at least
            // one row, or the loop would not end.
            remaining = remaining.subspan(FeedArmComponents(stored, remaining));
            if (!AreComponentSetsDifferent(stored, components)) {
                if (IsLoggingLevelAtLeast30())
                    LogTrace("ComponentSet %ld matches the arm", stored.ComponentSetID);
                components.ComponentSetID = stored.ComponentSetID;
                matched = true;
            } else if (IsLoggingLevelAtLeast30()) {
                LogWarn("Not the right set (%ld), try next one...", stored.ComponentSetID);
            }
        }
        if (!matched) {
            // One transaction covers reading LastID, inserting the components and writing LastID
            // back. Two threads therefore cannot take the same id, and a failure leaves neither
            // half a set nor a raised LastID.
            components.ComponentSetID = db.RunTransaction([&] {
                int32_t last = 0;
                const auto text = ReadParameter(db, "main", kComponentsTopic, kLastIDName);
                if (!text ||
                    std::from_chars(text->data(), text->data() + text->size(), last).ec != std::errc())
                    LogWarn("ArmComponents/LastID value not found, using default (1)");
                // A missing or unreadable LastID leaves `last` at 0, as from_chars does not touch
                // it on failure, so the first id is 1. A stored "41" gives 42.
                const int32_t id = last + 1;
                const std::string stamp = FormatSmartDateTime(Now());
                // The second limit keeps a Count above 31 from reading past the array. With a
                // Count of 0 no rows are stored, yet an id is used up.
                for (int32_t i = 0; i < components.Count && i < static_cast<int32_t>(kMaxSMARTArmComponents);
                     ++i)
                    InsertArmComponent(db, m_iLocalDBID, id, arm.iArmID,
                                       components.Components[static_cast<std::size_t>(i)], stamp);
                const std::string value = std::to_string(id);
                // No changed row means that the parameter does not exist yet, so it is inserted
                // with the same value.
                if (UpdateParameter(db, "main", kComponentsTopic, kLastIDName, value, stamp) == 0)
                    InsertParameter(db, "main", kComponentsTopic, kLastIDName, value, "Auto generated ID",
                                    stamp);
                return id;
            });
        }
        {
            std::lock_guard lock(m_csArmComponents);
            m_ArmComponents = components;
        }
        // Selecting the same arm again keeps the caches. After UnselectArm the old id is 0, so
        // even the same arm is loaded anew, as its caches were cleared.
        if (arm.iArmID != 0 && arm.iArmID != oldArmID) {
            // The queued samples go to the database first, so that the values read next include
            // them. The result codes of these four calls do not affect the selection.
            FlushIndicatorSamplesToDB();
            GetInitialIndicatorValues();
            GetThresholds();
            GetLastAlerts();
        }
        return 0;
    });
}

ResultCode cSMARTThread::SelectArm(const sSMARTArmRecord& arm, const sSMARTArmComponents& components)
{
    return SelectArm(ArmOfRecord(arm), ComponentsOfRecord(components));
}

// Reads both values under one lock, so they belong to the same arm. The cast keeps the bits: an
// ArmAssemblyID of -1 comes out as 4294967295.
void cSMARTThread::GetSummary(uint32_t& word, std::string& text)
{
    std::lock_guard lock(m_csSelectedArm);
    word = static_cast<uint32_t>(m_SelectedArm.ArmAssemblyID);
    text = m_SelectedArm.SerialNumber;
}

// Clears only the id of m_SelectedArm; the serial number and assembly id stay, and GetSummary
// still returns them. The three locks are taken one after the other and never nested, so no lock
// order has to be kept here.
ResultCode cSMARTThread::UnselectArm()
{
    if (RefuseUnlessInitialized("cSMARTThread::UnselectArm")) return ORX_ERROR_NOT_INITIALIZED;
    {
        std::lock_guard lock(m_csSelectedArm);
        m_SelectedArm.iArmID = 0;
        m_iSelectedArmID = 0;
    }
    {
        std::lock_guard lock(m_csAlerts);
        m_Alerts.clear();
    }
    std::lock_guard lock(m_csSampleStack);
    m_CurrentValues.clear();
    return 0;
}

// Needs an initialized engine, no open session and a selected arm, tested in that order: an open
// session raises an error even when no arm is selected.
ResultCode cSMARTThread::StartSession()
{
    static constexpr const char* kMethod = "cSMARTThread::StartSession";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, kMonitoringGuard, [&]() -> ResultCode {
        if (RefuseUnlessInitialized(kMethod)) return ORX_ERROR_NOT_INITIALIZED;
        const std::string now = FormatSmartDateTime(Now());
        if (m_iSessionID != 0) RaiseError("Close session first!");
        if (RefuseUnlessArmSelected(kMethod)) return ORX_ERROR_NOT_INITIALIZED;
        cMonitoringDB& db = DB();
        // A session that was never ended belongs to a run that did not stop properly.
        if (const auto last = ReadLastSession(db); last && !last->EndedOn) {
            platform::SystemTime started = kZeroSystemTime;
            ParseSmartDateTime(last->StartedOn, started);
            std::string startedText;
            FormatSystemTime(startedText, started);
            LogError("Session %ld started on %s abnormally stopped!", last->SessionID, startedText);
            // The event carries the id of the session that was left open, as the new one does not
            // exist yet.
            CreateSMEvent(SESSION_ABNORMALLY_STOPPED, 4, 0, -1, nullptr,
                          std::string("Session abnormally stopped"), std::nullopt, last->SessionID);
        }
        // Inserted only after the check above; otherwise ReadLastSession could find this new row,
        // which has no end either.
        m_iSessionID = InsertSession(db, m_iLocalDBID, m_iEnvironmentID, SelectedArmID(),
                                     GetArmComponents().ComponentSetID, now);
        if (IsLoggingLevelAtLeast40()) LogTrace("m_iSessionID=%ld", m_iSessionID.load());
        CreateSMEvent(SESSION_STARTED, 1, 0, -1, nullptr, std::string("Session started"), std::nullopt, -1);
        return 0;
    });
}

ResultCode cSMARTThread::StopSession()
{
    static constexpr const char* kMethod = "cSMARTThread::StopSession";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, kMonitoringGuard, [&]() -> ResultCode {
        if (RefuseUnlessInitialized(kMethod)) return ORX_ERROR_NOT_INITIALIZED;
        const std::string now = FormatSmartDateTime(Now());
        if (m_iSessionID == 0) {
            LogError("Session not started!");
            return ORX_ERROR_NOT_FOUND;
        }
        // Recorded while m_iSessionID still holds the session that is ending.
        CreateSMEvent(SESSION_STOPPED, 1, 0, -1, nullptr, std::string("Session stopped"), std::nullopt, -1);
        EndSession(DB(), m_iSessionID, now);
        // Cleared only once EndSession has returned. If that throws, the session still counts as
        // open and StopSession can be called again.
        m_iSessionID = 0;
        return 0;
    });
}

// Takes a counter that drops from a positive value to exactly 0 as a reset: 120 followed by 0
// creates the event, while 120 followed by 5, or 0 followed by 0, does not. It must run before the
// sample replaces the current value, or it would compare the sample with itself. Other indicators
// and a first sample return 0 without an event.
ResultCode cSMARTThread::DetectMotherboardReset(const sSMARTIndicatorSample& sample)
{
    if (sample.IndicatorID != kMotherboardCounterIndicator) return 0;
    std::lock_guard lock(m_csSampleStack);
    const auto found = m_CurrentValues.find(CurrentValueKey(sample));
    if (found == m_CurrentValues.end() || !(found->second.Record.Value > 0) || sample.Value != 0) return 0;
    return CreateSMEvent(MOTHERBOARD_RESET, 4, 4, SelectedArmID(), nullptr, std::string(), std::nullopt,
                         m_iSessionID);
}
