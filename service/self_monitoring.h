#pragma once
// Self-monitoring as the service runs it: the monitoring thread object exists for
// the whole run; at start, when the SMART area's StorageEnabled is on, it gets the
// SMART logging level, is initialised (a failure is logged "SMARTThread.Init ->
// 0x%lx" and the start goes on) and records the computer environment; at shutdown
// it is closed, also when it never started.

#include <string>

#include "foundation/settings/kelt_settings.h"
#include "monitoring/engine/smart_thread.h"
#include "monitoring/system_environment.h"
#include "platform/clock.h"

class cServiceSelfMonitoring {
public:
    cServiceSelfMonitoring(platform::Clock& clock, CKeltSettings& settings, std::string serviceVersion);

    void Start();
    void Close();
    cSMARTThread& Thread() { return m_Thread; }

private:
    CKeltSettings& m_Settings;
    cSystemEnvironment m_Environment;
    cSMARTThread m_Thread;
};
