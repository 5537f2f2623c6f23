#pragma once
// The computer on which an arm is used, as self-monitoring records it: the
// network adapters, the operating system, the computer and its video controller,
// read through one interface so that tests give their own computer. The service's
// own facts (versions, language, installation) come from the settings.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/result_codes.h"
#include "foundation/variables/variable_list.h"

// Property names of the three lists, each pre-filled with "?".
inline constexpr std::string_view kOperatingSystemProperties[] = {
    "CountryCode", "CSDVersion", "CurrentTimeZone", "Locale", "OSArchitecture", "OSLanguage", "Version"};
inline constexpr std::string_view kComputerProperties[] = {
    "Model", "NumberOfLogicalProcessors", "NumberOfProcessors", "SystemType", "TotalPhysicalMemory"};
inline constexpr std::string_view kVideoControllerProperties[] = {
    "AdapterRAM", "CurrentBitsPerPixel", "CurrentVerticalResolution", "CurrentHorizontalResolution", "Name"};

class IMonitoringEnvironment {
public:
    virtual ~IMonitoringEnvironment() = default;
    // The description of each network adapter, in the system's order (none: an
    // empty list): 0, or the Win32 error of a failed look-up.
    virtual uint32_t GetAdapterDescriptions(std::vector<std::string>& descriptions) = 0;
    // Sets the properties it can read (their names above) as texts; the others
    // keep what they hold. 0, or the code of a failure, after which the lists
    // keep what was read.
    virtual ResultCode ReadSystemProperties(cVariableList& operatingSystem, cVariableList& computer,
                                            cVariableList& videoController) = 0;
};

// The running hash of the environment texts: for each byte c (signed) of `text`,
// h = h x 65599 + c (unsigned 32-bit), then h XOR (h >> 16).
uint32_t ComputeHashCode(std::string_view text, uint32_t runningHash = 0);
