#pragma once
// The events by which the programs that share the monitoring database tell each
// other that a table changed. They are named events, manual-reset, open to the
// `kelt` group; the monitoring loop waits on the first four and resets each one
// after handling it, and sets the other five.

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/event.h"
#include "platform/named/named_objects.h"

enum eLocalDBEvent : std::size_t {
    // Waited on by the monitoring loop.
    LOCALDB_THRESHOLD_CHANGED,             // SM_Threshold changed
    LOCALDB_INDICATOR_DEFINITION_CHANGED,  // SM_IndicatorDefinition changed
    LOCALDB_ALERT_CHANGED_BY_TOOLBOX,      // another program changed SM_Alert
    LOCALDB_ARM_CHANGED,                   // SM_Arm changed
    // Set by self-monitoring.
    LOCALDB_ALERTS_CHANGED,   // an alert row was inserted, updated or validated
    LOCALDB_EVENTS_CHANGED,   // an SM_Event row was inserted
    LOCALDB_SAMPLES_CHANGED,  // a loop cycle inserted or updated sample rows
    LOCALDB_EXPORT_DONE,      // an export was written and moved
    LOCALDB_ARM_ADDED,        // an SM_Arm row was inserted
    LOCALDB_EVENT_COUNT,
};

// The name of each event.
std::string_view LocalDBEventName(eLocalDBEvent event);

class cLocalDBEvents {
public:
    // Creates (or opens) the events; one that cannot be created is logged and
    // stays missing, which only leaves its changes unannounced.
    cLocalDBEvents();

    void Set(eLocalDBEvent event);
    void Reset(eLocalDBEvent event);
    bool IsSet(eLocalDBEvent event) const;
    // The local event that follows the named one, for waits (null when missing).
    platform::Event* Signal(eLocalDBEvent event);

private:
    std::array<std::unique_ptr<platform::NamedEvent>, LOCALDB_EVENT_COUNT> m_Events;
};
