#pragma once
// Stand-in for the event log: an event source writes its entries to syslog
// (facility daemon, the source name as the identity), one line per entry:
// "event 0x40000001: <text>". Types as in the event log: 1 error, 2 warning,
// 4 information. Writing never fails here: syslog drops what it cannot deliver.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

inline constexpr uint16_t EVENTLOG_ERROR_TYPE = 1;
inline constexpr uint16_t EVENTLOG_WARNING_TYPE = 2;
inline constexpr uint16_t EVENTLOG_INFORMATION_TYPE = 4;

class EventSource {
public:
    virtual ~EventSource() = default;
    // True when the entry was handed on.
    virtual bool Report(uint16_t type, uint32_t eventId, std::string_view text) = 0;
};

// RegisterEventSource: the syslog source `sourceName`. One per process.
std::unique_ptr<EventSource> RegisterEventSource(std::string_view sourceName);

// The line an entry becomes.
std::string EventLine(uint32_t eventId, std::string_view text);

}  // namespace platform
