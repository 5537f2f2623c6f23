/*
 * Collects facts about the machine from the platform functions and writes them as texts into the
 * caller's variable lists. A fact the platform cannot give is skipped, which leaves the list's
 * entry as it was and is not an error. The third list is not touched.
 */
#include "monitoring/system_environment.h"

#include <string>

#include "platform/process/system_info.h"

namespace {

void SetKnown(cVariableList& list, std::string_view name, const std::string& value)
{
    if (!value.empty()) list.SetString(name, value);
}

}  // namespace

uint32_t cSystemEnvironment::GetAdapterDescriptions(std::vector<std::string>& descriptions)
{
    return platform::GetNetworkAdapterDescriptions(descriptions);
}

ResultCode cSystemEnvironment::ReadSystemProperties(cVariableList& operatingSystem, cVariableList& computer,
                                                    cVariableList&)
{
    const std::string machine = platform::MachineType();
    SetKnown(operatingSystem, "Version", platform::KernelRelease());
    SetKnown(operatingSystem, "OSArchitecture", sizeof(void*) == 8 ? "64-bit" : "32-bit");
    // The offset is asked for the present moment, since daylight saving can change it during the
    // year.
    operatingSystem.SetString("CurrentTimeZone", std::to_string(m_Clock.UtcOffsetMinutes(m_Clock.Now())));

    SetKnown(computer, "Model", platform::ComputerModel());
    // A count of 0 means unknown here and must not be written as a real number.
    if (const uint32_t logical = platform::LogicalProcessorCount(); logical != 0)
        computer.SetString("NumberOfLogicalProcessors", std::to_string(logical));
    if (const uint32_t packages = platform::PhysicalProcessorCount(); packages != 0)
        computer.SetString("NumberOfProcessors", std::to_string(packages));
    SetKnown(computer, "SystemType", machine);
    if (const auto memory = platform::TotalPhysicalMemoryBytes())
        computer.SetString("TotalPhysicalMemory", std::to_string(*memory));
    return 0;
}
