// The two frame queues of CScanner: scanner frames from the driver, mover frames
// from the mover's scanner loop.
#include "foundation/error_raising.h"
#include "platform/format.h"
#include "scanners/scanner.h"
#include "scanners/settings/scanning_settings.h"

// The two early errors leave the points with the caller. After them the frame is either queued,
// which passes its points to the queue, or dropped with its points freed. A return of 0 therefore
// does not prove that the frame was queued.
ResultCode CScanner::PushFrame(sScannerFrame* frame)
{
    if (frame == nullptr) return ORX_ERROR_BAD_ARGUMENT;
    if (!m_bCameraStarted) return ORX_ERROR_NOTHING_TO_DO;
    {
        std::unique_lock lock(m_csScannerFrames);
        const std::size_t queued = m_ScannerFrames.size();
        if (m_dwScannerMode == SCANNER_MODE_PREVIEW && queued >= kPreviewFrameLimit) {
            FreeFramePoints(*frame);
            return 0;
        }
        // With a limit of 100 and 75 frames queued, keepOneIn is 3: a frame passes only when the
        // offered count is a multiple of 3 past its value at the last accepted frame.
        if (m_dwScannerMode == SCANNER_MODE_CAPTURE) {
            // The fuller the queue, the fewer of the offered frames are kept.
            const double limit = static_cast<uint32_t>(m_lScannerFrameLimit);
            const double n = static_cast<double>(queued);
            const uint32_t keepOneIn = n > 0.9 * limit   ? 5
                                       : n > 0.8 * limit ? 4
                                       : n > 0.7 * limit ? 3
                                       : n > 0.6 * limit ? 2
                                                         : 1;
            if ((m_dwFramesOffered - m_dwFramesOfferedAtLastAccepted) % keepOneIn != 0) {
                if (IsLoggingLevelAtLeast30())
                    LogError("ScannerFrames increasing too quickly TN=%ld -> ScannerFrameDropped",
                             frame->TriggerNumber[0]);
                FreeFramePoints(*frame);
                ++m_CombinationStatistics.NbDroppedScanLines;
                return 0;
            }
        }
        // Unlike the drops above, which return 0, a full queue is reported as an error, in
        // whatever mode the scanner is.
        if (m_lScannerFrameLimit != kNoLimit && queued >= static_cast<std::size_t>(m_lScannerFrameLimit)) {
            FreeFramePoints(*frame);
            ++m_CombinationStatistics.NbDroppedScanLines;
            return ORX_ERROR_TOO_MANY_ELEMENTS;
        }
        // Stamped before the copy into the queue, because GetFirstFrame measures the age of the
        // queued frame from this tick.
        frame->ReceptionTick = m_Clock.TickCount();
        m_dwFramesOfferedAtLastAccepted = m_dwFramesOffered;
        m_ScannerFrames.push_back(*frame);
        m_FramePeriod.Add(m_Clock.Monotonic());
    }
    // Runs after the scanner lock is released: the purge locks mover frames first and scanner
    // frames second, and calling it with the scanner lock held would reverse that order and risk a
    // deadlock.
    return PurgeMoverFrames();
}

// Copies the oldest fresh frame but leaves it queued, so the copy and the queue share one pPoints.
// The caller must call PopFrontFrame before it frees the points, or a later flush would free them
// again.
ResultCode CScanner::GetFirstFrame(sScannerFrame* out)
{
    if (out == nullptr) return ORX_ERROR_BAD_ARGUMENT;
    const uint32_t now = m_Clock.TickCount();
    {
        std::lock_guard lock(m_csScannerFrames);
        for (;;) {
            if (m_ScannerFrames.empty()) return ORX_ERROR_NO_MORE_ELEMENT;
            sScannerFrame& oldest = m_ScannerFrames.front();
            *out = oldest;
            if (now >= oldest.ReceptionTick && now - oldest.ReceptionTick <= kMaxFrameAgeMs) break;
            const cMoverScanner* moverScanner = m_Settings.GetMoverScanner();
            if (moverScanner != nullptr && moverScanner->lLoggingLevel >= 20)
                LogError("%s - Frame %lu too old (%lu>1500ms) -> ScannerFrameDropped",
                         "CScanner::GetFirstFrame", static_cast<uint32_t>(oldest.TriggerNumber[0]),
                         now - oldest.ReceptionTick);
            // The copy in out points to these same points, so it is reset after they are freed; if
            // the queue then runs empty, the caller gets an empty frame with the error.
            FreeFramePoints(oldest);
            m_ScannerFrames.pop_front();
            *out = sScannerFrame{};
            ++m_CombinationStatistics.NbDroppedScanLines;
        }
    }
    return PurgeMoverFrames();
}

// Does not free the points: they now belong to the caller that copied the frame with
// GetFirstFrame. Popping without that copy would leak them.
ResultCode CScanner::PopFrontFrame()
{
    std::lock_guard lock(m_csScannerFrames);
    if (m_ScannerFrames.empty()) return ORX_ERROR_NO_MORE_ELEMENT;
    m_ScannerFrames.pop_front();
    return 0;
}

// The queued frames hold raw pointers, so clearing alone would leak the points. A copy from
// GetFirstFrame that was not yet popped is left with a dangling pPoints.
ResultCode CScanner::FlushScannerFrames()
{
    std::lock_guard lock(m_csScannerFrames);
    for (sScannerFrame& frame : m_ScannerFrames) FreeFramePoints(frame);
    m_ScannerFrames.clear();
    return 0;
}

uint32_t CScanner::GetNbScannerFrames()
{
    std::lock_guard lock(m_csScannerFrames);
    return static_cast<uint32_t>(m_ScannerFrames.size());
}

std::chrono::microseconds CScanner::GetFramePeriod()
{
    std::lock_guard lock(m_csScannerFrames);
    return m_FramePeriod.Period(m_Clock.Monotonic());
}

// A full queue refuses the new frame and keeps the old ones.
ResultCode CScanner::PushMoverFrame(const sMoverFrame* frame)
{
    if (frame == nullptr) return ORX_ERROR_BAD_ARGUMENT;
    {
        std::lock_guard lock(m_csMoverFrames);
        if (m_lMoverFrameLimit != kNoLimit &&
            m_MoverFrames.size() >= static_cast<std::size_t>(m_lMoverFrameLimit))
            return ORX_ERROR_TOO_MANY_ELEMENTS;
        m_MoverFrames.push_back(*frame);
    }
    // Called without the lock and with the caller's frame, since a purge on another thread may
    // already have removed the queued copy.
    OnMoverFrameStored(*frame);
    return 0;
}

ResultCode CScanner::FlushMoverFrames()
{
    std::lock_guard lock(m_csMoverFrames);
    m_MoverFrames.clear();
    return 0;
}

uint32_t CScanner::GetNbMoverFrames()
{
    std::lock_guard lock(m_csMoverFrames);
    return static_cast<uint32_t>(m_MoverFrames.size());
}

namespace {

// Gives size, capacity and the first two trigger numbers, with 0 for a missing frame: triggers 41,
// 42, 43 and a limit of 100 give "3/100 - 41 -> 42". The caller must hold the queue's lock.
template <class Queue, class Trigger>
std::string QueueText(const Queue& queue, int32_t capacity, Trigger trigger)
{
    const auto at = [&](std::size_t i) {
        return i < queue.size() ? static_cast<uint32_t>(trigger(queue[i])) : 0u;
    };
    return platform::Format("%lu/%lu - %lu -> %lu", static_cast<uint32_t>(queue.size()),
                            static_cast<uint32_t>(capacity), at(0), at(1));
}

}  // namespace

std::string CScanner::MoverFramesText()
{
    std::lock_guard lock(m_csMoverFrames);
    return QueueText(m_MoverFrames, m_lMoverFrameLimit,
                     [](const sMoverFrame& f) { return f.TriggerIndex(); });
}

std::string CScanner::ScannerFramesText()
{
    std::lock_guard lock(m_csScannerFrames);
    return QueueText(m_ScannerFrames, m_lScannerFrameLimit,
                     [](const sScannerFrame& f) { return f.TriggerNumber[0]; });
}

// Drops mover frames that lie before the oldest queued scanner frame, or before the last trigger
// number when no scanner frame waits. Both locks are held together, so the reference frame cannot
// be popped during the purge.
ResultCode CScanner::PurgeMoverFrames()
{
    std::lock_guard moverLock(m_csMoverFrames);
    if (m_MoverFrames.empty()) return 0;
    std::lock_guard scannerLock(m_csScannerFrames);
    const int64_t reference =
        m_ScannerFrames.empty() ? m_lLastTriggerNumber.load() : m_ScannerFrames.front().TriggerNumber[0];
    // Counts the leading frames below the reference. With reference 50 and triggers 46 to 50,
    // older is 4, two frames are erased and 48, 49 and 50 stay.
    std::size_t older = 0;
    while (older < m_MoverFrames.size() && m_MoverFrames[older].TriggerIndex() < reference) ++older;
    // The two newest frames before the trigger stay for the interpolation.
    if (older >= 3)
        m_MoverFrames.erase(m_MoverFrames.begin(), m_MoverFrames.begin() + static_cast<long>(older - 2));
    return 0;
}
