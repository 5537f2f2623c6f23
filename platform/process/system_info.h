#pragma once
// Facts about the machine that self-monitoring records with each session: its
// network adapters, kernel, processors and memory. Read from the kernel's
// interfaces (getifaddrs, uname, sysconf, /proc and /sys) at every call.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The network interfaces other than loopback, in the kernel's index order, each
// as its name followed by the driver of its device when the kernel names one
// ("eth0 (e1000e)"). An empty list when there is none. 0, or the Win32 error of a
// failed look-up.
uint32_t GetNetworkAdapterDescriptions(std::vector<std::string>& descriptions);

std::string KernelRelease();        // "6.1.0-13-amd64"; empty when unknown
std::string MachineType();          // "x86_64"; empty when unknown
uint32_t LogicalProcessorCount();   // online processors; 0 when unknown
uint32_t PhysicalProcessorCount();  // processor packages; 0 when unknown
std::optional<uint64_t> TotalPhysicalMemoryBytes();
std::string ComputerModel();  // the product name of the firmware tables; empty when unknown

}  // namespace platform
