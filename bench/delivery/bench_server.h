#pragma once
// The server of the delivery benchmarks: the API server and the main loop with a
// simulated mover, in the calling process.

#include <mutex>

#include "api/orchestrator.h"
#include "foundation/settings/kelt_settings.h"
#include "service/api_server_port.h"
#include "service/global.h"
#include "service/main_thread/main_thread.h"
#include "sim/mover/simulated_mover.h"

namespace benchsupport {

using namespace Halvik::KeltService::APIServer;

// The API server and the main loop with a simulated mover that delivers a sample
// at every cycle, as fast as the loop runs.
class BenchServer {
public:
    BenchServer()
        : m_Thread(sMainThreadServices{.clock = platform::SystemClock(),
                                       .settings = m_Settings,
                                       .global = Global(),
                                       .moverFactory = m_Factory,
                                       .checkToolAccess = [] { return false; }}),
          m_APIServer(Global(), Global()),
          m_Port(m_APIServer)
    {
        std::lock_guard lock(m_Factory.State()->mutex);
        m_Factory.State()->bBoost = true;
        m_Factory.State()->lProbeType = 2;
    }
    bool Start()
    {
        m_Thread.SetAPIServer(&m_Port);
        m_APIServer.SetRequestHandler(&m_Thread);
        m_APIServer.SetEventHandler(&m_Thread);
        return m_APIServer.Initialise() && m_Thread.Create() == 0;
    }
    void Stop()
    {
        m_Thread.Stop(platform::kInfinite, false);
        m_APIServer.Terminate();
    }
    void SetCase(int32_t probeType, uint32_t points)
    {
        std::lock_guard lock(m_Factory.State()->mutex);
        m_Factory.State()->lProbeType = probeType;
        m_Factory.State()->dwScannerPoints = points;
    }
    // The simulated mover's own sample period: the loop reads it within that
    // period; 0 runs the loop as fast as it goes (the mover always has a sample).
    void SetSamplePeriod(uint32_t periodMs)
    {
        std::lock_guard lock(m_Factory.State()->mutex);
        m_Factory.State()->samplePeriod = std::chrono::milliseconds(periodMs);
        m_Factory.State()->bBoost = periodMs == 0;
    }
    // The samples the simulated mover has made: one for each cycle of the main loop
    // that read the arm.
    uint32_t Samples()
    {
        std::lock_guard lock(m_Factory.State()->mutex);
        return m_Factory.State()->dwSamples;
    }
    // No arm answers: the server waits for one and serves its clients' requests.
    void RemoveArm()
    {
        std::lock_guard lock(m_Factory.State()->mutex);
        m_Factory.State()->bConnectFails = true;
        m_Factory.State()->bBoost = false;
    }

private:
    CKeltSettings m_Settings;
    cSimulatedMoverFactory m_Factory;
    cMainThread m_Thread;
    cOrchestrator m_APIServer;
    cOrchestratorPort m_Port;
};

}  // namespace benchsupport
