/*
 * Wraps a fixed set of named events, one slot for each eLocalDBEvent value, which indexes both the
 * name table and the event array. The constructor fills the slots, and the other methods tolerate
 * a slot that stayed empty.
 */
#include "monitoring/database/local_db_events.h"

#include "foundation/log/log.h"
#include "platform/win32_error.h"

namespace {

// The order must follow eLocalDBEvent. A name left out would still compile and leave an empty name
// at the end.
constexpr std::array<std::string_view, LOCALDB_EVENT_COUNT> kNames = {
    "Global\\KeltLocalDB_SM_ThresholdChanged",
    "Global\\KeltLocalDB_SM_IndicatorDefinitionChanged",
    "Global\\KeltLocalDB_SM_AlertChangedByToolBox",
    "Global\\KeltLocalDB_SM_ArmChanged",
    "Global\\KeltLocalDB_AlertsChanged",
    "Global\\KeltLocalDB_EventsChanged",
    "Global\\KeltLocalDB_SamplesChanged",
    "Global\\KeltLocalDB_ExportDone",
    "Global\\KeltLocalDB_ArmAdded",
};

}  // namespace

std::string_view LocalDBEventName(eLocalDBEvent event)
{
    return kNames[event];
}

cLocalDBEvents::cLocalDBEvents()
{
    for (std::size_t i = 0; i < LOCALDB_EVENT_COUNT; ++i) {
        // Manual reset keeps an event set until Reset is called, however many waits it has
        // satisfied.
        m_Events[i] = platform::NamedEvent::Create(kNames[i], platform::ResetMode::Manual, false,
                                                   platform::ObjectAccess::KeltGroup);
        if (!m_Events[i]) LogError("CreateEvent('%s') -> %ld", kNames[i], platform::GetLastError());
    }
}

void cLocalDBEvents::Set(eLocalDBEvent event)
{
    if (m_Events[event]) m_Events[event]->Set();
}

void cLocalDBEvents::Reset(eLocalDBEvent event)
{
    if (m_Events[event]) m_Events[event]->Reset();
}

bool cLocalDBEvents::IsSet(eLocalDBEvent event) const
{
    // A missing event reads as not set.
    return m_Events[event] && m_Events[event]->IsSet();
}

// The pointer belongs to this object and must not be used after it is destroyed.
platform::Event* cLocalDBEvents::Signal(eLocalDBEvent event)
{
    return m_Events[event] ? &m_Events[event]->Signal() : nullptr;
}
