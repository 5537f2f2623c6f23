// CQZx: the callbacks through which the camera library hands over point frames,
// images and status messages, on the library's threads.

#include <algorithm>
#include <cstring>
#include <mutex>

#include "foundation/error_raising.h"
#include "scanners/qzx/qzx.h"
#include "scanners/qzx/qzx_gate.h"
#include "scanners/settings/profile_qzx.h"
#include "scanners/settings/scanning_settings.h"

namespace qzx {

// The lock is exclusive, so the pointer is not swapped while another holder of m_mutex is at work.
// A driver registered earlier is simply replaced.
void cCallbackGate::Open(CQZx* driver)
{
    std::unique_lock lock(m_mutex);
    pOrxQzCam = driver;
}

// Clears the pointer only if it still names this driver, so the late destruction of one driver
// does not cut off another that has registered since.
void cCallbackGate::Close(CQZx* driver)
{
    std::unique_lock lock(m_mutex);
    if (pOrxQzCam == driver) pOrxQzCam = nullptr;
}

cCallbackGate& Gate()
{
    static auto* gate = new cCallbackGate;  // never destroyed: callbacks may come until the end
    return *gate;
}

}  // namespace qzx

namespace {

// Stands in for the time since the last trigger, in microseconds, when the profile says the
// scanner has no trigger counter of its own.
constexpr float kOwnTriggerDelayUs = 10000.0f;

// The exposure time as an unsigned integer, cut towards zero; 0 for what is no
// such number.
uint32_t TruncatedExposure(float value)
{
    // A float outside the range of uint32_t must not be cast, as the result would be undefined.
    // NaN fails the first comparison and also gives 0. For example 12.9 becomes 12 and -1.0
    // becomes 0.
    return value >= 0.0f && value < 4294967040.0f ? static_cast<uint32_t>(value) : 0u;
}

}  // namespace

// The camera and user pointers are ignored: the driver is reached only through the gate, so a call
// that comes after the destructor has cleared the pointer does not touch a dead object.
int32_t CQZx::CB_XYZ(void*, uint32_t count, void*, const float* points, sQZFrameInfo* info)
{
    return qzx::Gate().With(-1, [&](CQZx& driver) { return driver.ReceivePoints(count, points, info); });
}

int32_t CQZx::CB_Image(void*, uint32_t width, uint32_t height, void*, const uint8_t* pixels)
{
    return qzx::Gate().With(-1, [&](CQZx& driver) { return driver.ReceiveImage(pixels, width, height); });
}

int32_t CQZx::CB_StatusMsg(void*, void*, uint32_t messageId)
{
    return qzx::Gate().With(0, [&](CQZx& driver) {
        driver.ReceiveStatus(messageId);
        return 0;
    });
}

// Works on the record alone, without the gate or the driver, so it can run while no driver is
// registered.
int32_t CQZx::CB_Connection(sQZCameraRecord* record)
{
    if (record != nullptr) record->ConnectionFlag = 0;
    return 0;
}

// Turns one point frame into a scanner frame and queues it. The work runs inside a guard, so that
// on every way out the code after it frees points that were not handed over and stops the
// reception timer.
int32_t CQZx::ReceivePoints(uint32_t count, const float* points, sQZFrameInfo* info)
{
    static constexpr const char* kMethod = "CQZx::CB_XYZ";
    m_ReceptionStatistics.m_Reception.Start();
    sScannerFrame frame;
    bool bQueued = false;
    int32_t result = -1;
    result = KELT_GUARDED(kMethod, result, [&]() -> int32_t {
        const cMoverScanner* moverScanner = m_Settings.GetMoverScanner();
        RaiseIfFailed(moverScanner == nullptr, "m_pMoverScanner != NULL");
        const int32_t level = moverScanner->lLoggingLevel;
        if (level >= 40) LogTrace("%s - numpoints=%lu", kMethod, count);
        if (info == nullptr) return -1;
        // A null point array is accepted only together with a count of 0, which is an empty scan
        // line.
        if (points == nullptr && count != 0) RaiseError("Invalid parameter");
        m_dwLastExposureTime = TruncatedExposure(info->ExposureTime);
        const bool bImageDue = IsStripeImageDue();
        const cScannerQzx& profile = Profile();
        if (!profile.bScannerProvidesTriggerCounter) {
            // StartCamera sets m_dwFramesOffered to 0, so the first frame gets number 1 and the
            // next one 2. The number has to be taken before the counter is raised below.
            info->TriggerNumber[0] = static_cast<int32_t>(m_dwFramesOffered + 1);
            info->DelaySinceLastTrigger[0] = kOwnTriggerDelayUs;
        }
        // A frame without a trigger is dropped before it is counted, and the library still gets 0.
        if (info->TriggerNumber[0] < 1) return 0;
        if (level >= 40) LogTrace("SR TN=%lu, numpoints=%lu", info->TriggerNumber[0], count);
        ++m_dwFramesOffered;
        ++m_ReceptionStatistics.NbReceivedScanLines;

        // The trigger list ends at the first zero or when the array is full: {7, 8, 0, ...} gives
        // NbTriggers 2.
        for (std::size_t k = 0; k < kMaxFrameTriggers && info->TriggerNumber[k] != 0; ++k) {
            ++frame.NbTriggers;
            if (info->TriggerNumber[k] <= m_lLastTriggerNumber)
                RaiseError("Bad trigger number received %ld -> %ld", m_lLastTriggerNumber.load(),
                           info->TriggerNumber[k]);
            ++m_lLastTriggerNumber;
        }
        if (count > kMaxPoints) {
            LogWarn("Number of scanning points exceeded: %ld>%ld", count, kMaxPoints);
            count = kMaxPoints;
        }
        if (count == 0) {
            ++m_ReceptionStatistics.NbEmptyScanLines;
        } else {
            // Sized for all the points received, although the z filter may keep fewer. The frame
            // owns the array until PushFrame takes it.
            frame.pPoints = new sScannerLine[count]{};
            uint32_t kept = 0;
            const bool bReject = profile.bRejectPointsIfOutsideZFOV;
            for (uint32_t n = 0; n < count; ++n) {
                // Coordinates are packed as x, y, z, so point 2 starts at index 6.
                const float* p = points + 3 * static_cast<std::size_t>(n);
                // Points exactly on a depth limit are kept. Rejected ones leave no gap: of 100
                // points with 4 outside, the other 96 fill slots 0 to 95.
                if (bReject && (p[2] < profile.FOV.dZDepthMin || p[2] > profile.FOV.dZDepthMax)) continue;
                sScannerLine& line = frame.pPoints[kept++];
                line.dXYZ[0] = p[0];
                line.dXYZ[1] = p[1];
                line.dXYZ[2] = p[2];
                line.nValid = 1;
            }
            if (kept != count && level >= 20)
                LogTrace("%lu points have been rejected because outside the z FOV", count - kept);
            frame.NbPoints = frame.NbValidPoints = kept;
            m_ReceptionStatistics.LastScanLineNbPoints = kept;
            m_ReceptionStatistics.NbReceivedPoints += kept;
        }
        frame.ExposureTime = info->ExposureTime;
        frame.FrameInfo = info->FrameInfo;
        std::copy(std::begin(info->TriggerNumber), std::end(info->TriggerNumber), frame.TriggerNumber);
        std::copy(std::begin(info->DelaySinceLastTrigger), std::end(info->DelaySinceLastTrigger),
                  frame.DelaySinceLastTrigger);
        std::copy(std::begin(info->DelaySinceExposure), std::end(info->DelaySinceExposure),
                  frame.DelaySinceExposure);

        // Drawn before PushFrame, because the points no longer belong to this method once the
        // frame is queued.
        if (bImageDue) {
            std::lock_guard lock(m_csStripeImage);
            DrawStripeImage(frame.NbPoints, frame.pPoints, profile.iSubType == 0 ? 2 : 0);
            m_bStripeImageFresh = true;
        }
        if (level >= 30)
            LogTrace("PushScanner TN=%ld, NbTriggers=%lu, NbPoints=%lu, ExposureTime=%.1f",
                     frame.TriggerNumber[0], frame.NbTriggers, frame.NbPoints,
                     static_cast<double>(frame.ExposureTime));
        const ResultCode code = PushFrame(&frame);
        // Only ORX_ERROR_NOTHING_TO_DO leaves the points here to be freed. With any other code,
        // even an overflow, they count as taken over, and freeing them here as well would be a
        // double delete.
        bQueued = code != ORX_ERROR_NOTHING_TO_DO;
        if (code != 0) {
            LogError("pOrxQzCam->PushFrame(&ScannerFrame) -> 0x%lx (%s)", code, GetErrorText(code));
            if (code == ORX_ERROR_TOO_MANY_ELEMENTS) SetWarningText("Scanner frames buffer overflow");
        }
        return 0;
    });
    // A frame that was not queued still holds its points.
    if (!bQueued) FreeFramePoints(frame);
    m_ReceptionStatistics.m_Reception.Stop();
    return result;
}

// Counts the image as an offered frame even when no stripe image is due, and sets the last
// exposure time to 0 because this callback receives none.
int32_t CQZx::ReceiveImage(const uint8_t* pixels, uint32_t width, uint32_t height)
{
    ++m_dwFramesOffered;
    m_dwLastExposureTime = 0;
    if (!IsStripeImageDue()) return 0;
    if (pixels == nullptr) return -1;
    std::lock_guard lock(m_csStripeImage);
    const uint32_t w = m_StripeImage.GetWidth();
    const auto h = static_cast<uint32_t>(std::max(m_StripeImage.GetHeight(), 0));
    uint8_t* bits = m_StripeImage.GetBits();
    // Without a buffer of three bytes per pixel there is nothing to draw into, which is not
    // treated as an error.
    if (bits == nullptr || m_StripeImage.GetBytesPerPixel() != 3) return 0;
    if (w != width || h != height) {
        LogError("%s - Image of %lux%lu pixels refused, the sensor size is %lux%lu", "CQZx::CB_Image", width,
                 height, w, h);
        return -1;
    }
    m_bStripeImageFresh = true;
    std::fill(bits, bits + m_StripeImage.GetDataSize(), uint8_t{0});
    // The camera stores its image column by column: the shown image is its transpose.
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // With w = 3 and h = 4, the pixel at x = 2, y = 1 is read from index 2 * 4 + 1 = 9 and
            // written at byte (1 * 3 + 2) * 3 = 15.
            const uint8_t grey = pixels[static_cast<std::size_t>(x) * h + y];
            uint8_t* pixel = bits + (static_cast<std::size_t>(y) * w + x) * 3;
            pixel[0] = pixel[1] = pixel[2] = grey;
        }
    }
    return 0;
}

void CQZx::ReceiveStatus(uint32_t messageId)
{
    if (m_ServiceLevel.IsLoggingLevelAtLeast30()) LogTrace("CB_StatusMsg - msgId=%ld", messageId);
    switch (messageId) {
        case kQZStatusStarted:
            m_bCameraStarted = true;
            m_bStartRequested = false;
            break;
        case kQZStatusStopped:
            m_bCameraStarted = false;
            m_bStartRequested = false;
            break;
        // Both table kinds set the same flag, so it tells that a load has ended but not which one.
        case kQZStatusLutLoaded:
        case kQZStatusCrLutLoaded:
            m_bLutLoaded = true;
            break;
        default:
            break;
    }
    // Signalled last, so that the thread woken in WaitEndOfCommand already finds the flags above
    // updated. An awaited status of 0 means no command has asked for a message yet.
    const uint32_t awaited = m_dwAwaitedStatus;
    if (awaited != 0 && awaited == messageId) m_hCommandDone.Set();
}
