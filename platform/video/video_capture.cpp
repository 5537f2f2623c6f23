/*
 * Chooses a largest frame size and checks frame buffers, multiplying in 64 bits so that no product
 * of 32-bit dimensions wraps.
 */
#include "platform/video/video_capture.h"

namespace platform {

sVideoSize LargestSize(const std::vector<sVideoSize>& sizes)
{
    sVideoSize largest;
    // On equal areas the earlier size stays.
    for (const sVideoSize& size : sizes)
        if (uint64_t{size.width} * size.height > uint64_t{largest.width} * largest.height) largest = size;
    return largest;
}

bool IsWholeFrame(const sVideoFrame& frame)
{
    if (frame.width == 0 || frame.height == 0) return false;
    if (uint64_t{frame.stride} < uint64_t{frame.width} * 3) return false;
    return frame.pixels.size() >= uint64_t{frame.stride} * frame.height;
}

}  // namespace platform
