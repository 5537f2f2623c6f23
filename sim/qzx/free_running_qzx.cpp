#include "sim/qzx/free_running_qzx.h"

#include <algorithm>
#include <chrono>

namespace {

// Set on the generator's thread: the frames it stores are its own.
thread_local bool t_bGenerating = false;

}  // namespace

cFreeRunningQZx::cFreeRunningQZx(const sScannerServices& services, int32_t generation, sQZxOptions options,
                                 cSimulatedQZCamera& camera)
    : cArmTriggeredQZx(services, generation, std::move(options), camera), m_Camera(camera)
{
    m_Thread = std::thread([this] { Generate(); });
}

cFreeRunningQZx::~cFreeRunningQZx()
{
    m_bStop = true;
    m_Thread.join();
}

void cFreeRunningQZx::OnMoverFrameStored(const sMoverFrame& frame)
{
    if (t_bGenerating) {
        std::array<double, 12> pose;
        float periodUs = 0;
        {
            std::lock_guard lock(m_csTemplate);
            pose = m_Pose;
            periodUs = m_fPeriodUs;
        }
        if (periodUs > 0) m_Camera.SetTriggerPeriodUs(periodUs);
        m_Camera.SetArmPose(pose);
        m_Camera.Trigger(frame.TriggerIndex());
        return;
    }
    // An arm trigger: it becomes the copy the generator stores, and leaves the queue.
    {
        std::lock_guard lock(m_csMoverFrames);
        const auto arm =
            std::find_if(m_MoverFrames.rbegin(), m_MoverFrames.rend(), [&](const sMoverFrame& queued) {
                return queued.TriggerIndex() == frame.TriggerIndex() &&
                       queued.TimeStamp() == frame.TimeStamp();
            });
        if (arm != m_MoverFrames.rend()) m_MoverFrames.erase(std::next(arm).base());
    }
    std::array<double, 12> pose{};
    if (!SensorPose(frame, pose)) return;
    // The profile is read here, on the mover's thread, never on the generator's.
    const double frequency = GetTriggerFrequency();
    std::lock_guard lock(m_csTemplate);
    m_Template = frame;
    m_Pose = pose;
    m_fPeriodUs = frequency > 0 ? static_cast<float>(1e6 / frequency) : 0;
}

bool cFreeRunningQZx::Ready()
{
    if (!m_Camera.IsStarted()) {
        m_bWasStarted = false;
        return false;
    }
    if (!m_bWasStarted) {
        // The camera (re)started: the frames it sends are counted from here.
        m_bWasStarted = true;
        m_dwOfferedAtStart = m_dwFramesOffered;
        m_dwGenerated = 0;
    }
    {
        std::lock_guard lock(m_csTemplate);
        if (!m_Template) return false;
    }
    // Frames the camera sent that the driver has not taken yet count as queued. Preview
    // keeps only a few frames queued; capture thins its frames well above the backlog.
    const uint32_t taken = m_dwFramesOffered - m_dwOfferedAtStart;
    const uint32_t inFlight = m_dwGenerated - std::min<uint32_t>(taken, m_dwGenerated);
    const uint32_t limit = GetScannerMode() == SCANNER_MODE_PREVIEW ? kPreviewFrameLimit : kMaxQueuedFrames;
    return inFlight < kMaxFramesInFlight && GetNbScannerFrames() + inFlight < limit &&
           GetNbMoverFrames() < kMaxQueuedFrames;
}

void cFreeRunningQZx::Generate()
{
    t_bGenerating = true;
    uint32_t trigger = 0;
    while (!m_bStop) {
        if (!Ready()) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            continue;
        }
        sMoverFrame frame;
        {
            std::lock_guard lock(m_csTemplate);
            frame = *m_Template;
        }
        frame.SetTriggerIndex(++trigger);
        if (PushMoverFrame(&frame) == 0) ++m_dwGenerated;
    }
}
