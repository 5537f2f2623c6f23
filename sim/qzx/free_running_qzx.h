#pragma once
// cFreeRunningQZx: the QZx driver with a simulated camera that has a trigger
// generator of its own, for the scanning benchmark and demos. Once the camera runs,
// a thread triggers it as fast as the driver takes the frames (it waits while the
// scanner-frame queue or the frames on their way to it pass a small backlog) and
// stores, for each trigger, the mover frame of that trigger: a copy of the arm's
// latest frame numbered with the generator's own count. The arm's own trigger
// frames only update that copy and the camera's pose; they never enter the queue,
// so the stripes' rate does not depend on the arm's event rate.

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "sim/qzx/arm_triggered_qzx.h"

class cFreeRunningQZx : public cArmTriggeredQZx {
public:
    cFreeRunningQZx(const sScannerServices& services, int32_t generation, sQZxOptions options,
                    cSimulatedQZCamera& camera);
    ~cFreeRunningQZx() override;

    void OnMoverFrameStored(const sMoverFrame& frame) override;
    // The triggers the generator sent to the camera so far.
    uint32_t GeneratedTriggers() const { return m_dwGenerated; }

    // The backlog the generator waits on: scanner frames queued, frames the camera
    // sent that the driver has not taken yet. Enough for the driver never to run
    // dry between two reads of the data cycle; every frame queued beyond that only
    // makes each stripe older when it is combined.
    static constexpr uint32_t kMaxQueuedFrames = 16;
    static constexpr uint32_t kMaxFramesInFlight = 8;

private:
    void Generate();
    // Whether the driver can take another frame now.
    bool Ready();

    cSimulatedQZCamera& m_Camera;
    std::mutex m_csTemplate;
    std::optional<sMoverFrame> m_Template;
    std::array<double, 12> m_Pose{};
    float m_fPeriodUs = 0;  // of the trigger generator the server set
    std::atomic<uint32_t> m_dwGenerated{0};
    uint32_t m_dwOfferedAtStart = 0;
    bool m_bWasStarted = false;
    std::atomic<bool> m_bStop{false};
    std::thread m_Thread;
};
