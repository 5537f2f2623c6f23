/*
 * Runs the monitoring thread for the service, where the storage setting decides whether Start does
 * anything and Close acts in either case.
 */
#include "service/self_monitoring.h"

#include "foundation/log/log.h"

cServiceSelfMonitoring::cServiceSelfMonitoring(platform::Clock& clock, CKeltSettings& settings,
                                               std::string serviceVersion)
    : m_Settings(settings),
      m_Environment(clock),
      m_Thread(sSMARTThreadContext{clock, settings, m_Environment, std::move(serviceVersion)})
{
}

void cServiceSelfMonitoring::Start()
{
    // Filled under the settings lock and used after its release, so the thread's start-up calls
    // below do not run while this method holds that lock.
    int32_t level = 0;
    {
        std::lock_guard lock(m_Settings.Lock());
        if (!m_Settings.m_SMART.bStorageEnabled) return;
        level = m_Settings.m_SMART.lLoggingLevel;
    }
    m_Thread.SetLoggingLevel(level);
    if (const ResultCode code = m_Thread.Init(nullptr); code != 0)
        LogError("SMARTThread.Init -> 0x%lx", code);
    m_Thread.SelectEnvironment();
}

void cServiceSelfMonitoring::Close()
{
    m_Thread.Close();
}
