#pragma once
// The library's own log lines: they go to the logger set with SetLogSink, or
// nowhere when none is set.

#include <string>
#include <string_view>

#include "platform/format.h"

namespace kinematics::detail {

void WriteLogLine(const char* type, const std::string& message);

template <class... Args>
void LogLibraryError(std::string_view format, const Args&... args)
{
    WriteLogLine("Error", platform::Format(format, args...));
}

}  // namespace kinematics::detail
