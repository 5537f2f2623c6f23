#pragma once
// The system's cameras through Video4Linux2: every /dev/video* node that can
// capture video, by node path and card name. Streams use memory-mapped buffers
// and deliver RGB24, converting from the YUYV 4:2:2 or BGR24 formats that
// cameras commonly give.

#include <memory>

#include "platform/video/video_capture.h"

namespace platform {

std::unique_ptr<IVideoInputs> MakeSystemVideoInputs();

// One YUYV 4:2:2 row of `width` pixels to RGB24 (ITU-R BT.601, studio range).
void YuyvRowToRgb(const uint8_t* yuyv, uint32_t width, uint8_t* rgb);

}  // namespace platform
