/*
 * Keeps one process-wide logger pointer that SetLogSink replaces and WriteLogLine loads once for
 * each line, dropping the line while the pointer is null.
 */
#include "vendorlibs/kinematics/log_sink.h"

#include <atomic>

#include "foundation/log/log.h"
#include "vendorlibs/kinematics/model/version.h"

namespace kinematics {

namespace {
std::atomic<cZenlog*> g_logger{nullptr};
}  // namespace

void SetLogSink(cZenlog* logger)
{
    g_logger.store(logger);
}

namespace detail {

void WriteLogLine(const char* type, const std::string& message)
{
    if (cZenlog* logger = g_logger.load()) LogMessageTo(*logger, type, "Kinetra - " + message);
}

}  // namespace detail
}  // namespace kinematics
