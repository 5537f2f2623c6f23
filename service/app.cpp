#include "service/app.h"

#include "foundation/log/log.h"
#include "foundation/log/zenlog.h"
#include "platform/named/named_objects.h"
#include "platform/process/process_info.h"
#include "service/command_line_info.h"
#include "service/nt_service.h"

namespace {

constexpr uint32_t kStartMaxLogSize = 4194304;  // until the service options give theirs
constexpr uint32_t kMemoryLogLines = 20;

}  // namespace

bool CApp::InitInstance(std::span<const char* const> arguments)
{
    cZenlog& log = GlobalZenlog();
    log.m_bFileOutput = true;
    log.m_sFileName = "kelt.log";
    log.BuildFilePath();
    log.m_sSource = "KeltService";
    // The two system lines are never cut by the size check.
    log.m_bCheckFileSize = false;
    log.m_dwMaxFileSize = 0xFFFFFFFF;
    log.SetMemoryLog(true, kMemoryLogLines);

    const platform::OsVersion os = platform::GetOsVersion();
    LogTrace("Used Operating System=%lu.%lu.%lu SP%lu.%lu", os.major, os.minor, os.build, os.servicePackMajor,
             os.servicePackMinor);
    // The event log stays on whatever the version: syslog needs no registration.
    LogTrace("Process architecture=%lu (0=Intel, 6=IA64, 9=AMD64...)", platform::ProcessorArchitecture());

    log.m_bCheckFileSize = true;
    log.m_dwMaxFileSize = kStartMaxLogSize;
    // A link found where a named object is made is removed: the log says so.
    platform::SetNamedObjectLogSink([](const std::string& line) { LogWarn("%s", line); });

    CNTServiceCommandLineInfo info;
    m_Service.ParseCommandLine(info, arguments);
    return m_Service.ProcessShellCommand(info);
}
