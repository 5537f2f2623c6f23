/*
 * Writes events to syslog. A source from RegisterEventSource opens the log when built and closes
 * it when destroyed; in between, Report maps the event type to a priority and sends the line that
 * EventLine builds.
 */
#include "platform/service/event_log.h"

#include <syslog.h>

#include "platform/format.h"

namespace platform {

namespace {

class SyslogEventSource : public EventSource {
public:
    explicit SyslogEventSource(std::string_view name) : m_ident(name)
    {
        // syslog keeps the pointer: the identity lives as long as the source.
        openlog(m_ident.c_str(), LOG_PID, LOG_DAEMON);
    }
    ~SyslogEventSource() override { closelog(); }

    bool Report(uint16_t type, uint32_t eventId, std::string_view text) override
    {
        // Types other than error and warning are logged as information.
        const int priority = type == EVENTLOG_ERROR_TYPE     ? LOG_ERR
                             : type == EVENTLOG_WARNING_TYPE ? LOG_WARNING
                                                             : LOG_INFO;
        // The fixed "%s" keeps percent signs in the event text from being read as a format.
        syslog(priority, "%s", EventLine(eventId, text).c_str());
        return true;
    }

private:
    const std::string m_ident;
};

}  // namespace

std::unique_ptr<EventSource> RegisterEventSource(std::string_view sourceName)
{
    return std::make_unique<SyslogEventSource>(sourceName);
}

std::string EventLine(uint32_t eventId, std::string_view text)
{
    return Format("event 0x%08lX: %s", static_cast<unsigned long>(eventId), std::string(text));
}

}  // namespace platform
