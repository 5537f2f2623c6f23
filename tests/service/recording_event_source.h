#pragma once
// An event source that keeps the entries instead of writing them to syslog.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/format.h"
#include "platform/service/event_log.h"

namespace testsupport {

struct EventEntries {
    std::mutex mutex;
    std::vector<std::string> entries;  // "<type> 0x<id> <text>"

    std::vector<std::string> Get()
    {
        std::lock_guard lock(mutex);
        return entries;
    }
};

class RecordingEventSource : public platform::EventSource {
public:
    explicit RecordingEventSource(std::shared_ptr<EventEntries> entries) : m_entries(std::move(entries)) {}
    bool Report(uint16_t type, uint32_t eventId, std::string_view text) override
    {
        std::lock_guard lock(m_entries->mutex);
        m_entries->entries.push_back(platform::Format("%u 0x%08lX %s", type, eventId, std::string(text)));
        return true;
    }

private:
    std::shared_ptr<EventEntries> m_entries;
};

}  // namespace testsupport
