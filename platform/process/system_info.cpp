/*
 * Collects facts about the machine from system calls and from text files under /proc and /sys.
 * Most functions have no error code: a value that cannot be read comes back as an empty string, 0
 * or nullopt. The adapter list alone returns an error.
 */
#include "platform/process/system_info.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/win32_error.h"

namespace platform {
namespace {

std::string FirstLine(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

std::string InterfaceDriver(const std::string& name)
{
    std::error_code error;
    // The last part of the link's target is the driver's name: a target ending in "drivers/e1000e"
    // gives "e1000e". An interface without a device behind it has no such link and gives an empty
    // string.
    const std::filesystem::path driver = std::filesystem::read_symlink(
        std::filesystem::path("/sys/class/net") / name / "device" / "driver", error);
    return error ? std::string() : driver.filename().string();
}

utsname Uname()
{
    utsname info{};
    // A zeroed structure makes its text fields read as empty strings.
    if (uname(&info) != 0) info = utsname{};
    return info;
}

}  // namespace

uint32_t GetNetworkAdapterDescriptions(std::vector<std::string>& descriptions)
{
    descriptions.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return Win32ErrorFromErrno(errno);
    // getifaddrs can list an interface once for each of its addresses; keying by index keeps one
    // entry per interface and sorts them by index.
    std::map<unsigned, std::string> byIndex;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        const unsigned index = if_nametoindex(entry->ifa_name);
        if (index != 0) byIndex.emplace(index, entry->ifa_name);
    }
    freeifaddrs(list);
    for (const auto& [index, name] : byIndex) {
        const std::string driver = InterfaceDriver(name);
        descriptions.push_back(driver.empty() ? name : name + " (" + driver + ")");
    }
    return 0;
}

std::string KernelRelease()
{
    return Uname().release;
}

std::string MachineType()
{
    return Uname().machine;
}

uint32_t LogicalProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<uint32_t>(count) : 0;
}

uint32_t PhysicalProcessorCount()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    if (!cpuinfo) return 0;
    // Processors of one package repeat the same id, so the set counts distinct ones: eight
    // processors with ids 0 and 1 give 2. Without any id, a listed processor counts as one
    // package.
    std::set<std::string> packages;
    bool anyProcessor = false;
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("processor", 0) == 0) anyProcessor = true;
        if (line.rfind("physical id", 0) == 0) packages.insert(line.substr(line.find(':') + 1));
    }
    if (!packages.empty()) return static_cast<uint32_t>(packages.size());
    return anyProcessor ? 1 : 0;
}

std::optional<uint64_t> TotalPhysicalMemoryBytes()
{
    std::ifstream meminfo("/proc/meminfo");
    for (std::string line; std::getline(meminfo, line);) {
        if (line.rfind("MemTotal:", 0) != 0) continue;
        // The number starts after the 9 characters of "MemTotal:" and is in KiB, so 16384 gives
        // 16777216 bytes.
        std::istringstream fields(line.substr(9));
        uint64_t kib = 0;
        if (fields >> kib) return kib * 1024;
    }
    return std::nullopt;
}

std::string ComputerModel()
{
    return FirstLine("/sys/class/dmi/id/product_name");
}

}  // namespace platform
