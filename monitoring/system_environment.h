#pragma once
// The monitoring environment of the machine the service runs on.

#include "monitoring/monitoring_environment.h"
#include "platform/clock.h"

class cSystemEnvironment : public IMonitoringEnvironment {
public:
    // `clock` gives the time-zone offset.
    explicit cSystemEnvironment(platform::Clock& clock) : m_Clock(clock) {}

    uint32_t GetAdapterDescriptions(std::vector<std::string>& descriptions) override;
    // The kernel release, the architecture and the time zone; the model,
    // processors, machine type and memory. What the machine does not tell stays "?".
    ResultCode ReadSystemProperties(cVariableList& operatingSystem, cVariableList& computer,
                                    cVariableList& videoController) override;

private:
    platform::Clock& m_Clock;
};
