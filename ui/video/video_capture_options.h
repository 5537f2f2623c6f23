#pragma once
// The options of one video capture: the device, the saved image's size, flips,
// crop and JPEG quality, and the caption and logo drawn on it. Colours are
// 0x00BBGGRR. Positions are a 3 x 3 grid: 0 top left .. 8 bottom right.

#include <cstdint>
#include <string>

namespace ui {

struct sVideoCaptureOptions {
    std::string DevicePath;  // empty: the first camera (Init); DeviceExists fails
    std::string DeviceName;  // replaced by the chosen camera's name
    std::string sCaptionText;
    int32_t nCaptionFontSize = 14;  // pixels
    bool bCaptionBold = false, bCaptionItalic = false, bCaptionUnderline = false, bCaptionStrikeout = false;
    std::string sCaptionFont = "Arial";
    int32_t nCaptionRendering = 1;  // 0 aliased, 1 anti-aliased, 2 sub-pixel
    int32_t nCaptionPosition = 7;
    bool bCaptionShadow = true;
    int32_t nCaptionBackground = 1;  // 0 opaque box, 1 half-transparent box, else none
    bool bShowTime = false;
    bool bShowDate = false;
    uint32_t crCaptionText = 0xFFFFFF;
    uint32_t crCaptionBackground = 0;  // also the shadow's
    std::string sLogoFile;
    int32_t nLogoSizeMode = 0;  // 0 own size, 1 fitted to the image height, 2 scaled
    int32_t nLogoScale = 100;   // percent
    int32_t nLogoPosition = 6;
    int32_t nLogoOpacity = 100;  // percent
    bool bLogoColorKey = false;
    uint32_t crLogoColorKey = 0xFFFFFF;
    int32_t ImageWidth = 320, ImageHeight = 240;
    bool FlipHorizontal = false, FlipVertical = false;
    int32_t JPEGQuality = 75;
    bool bCrop = false;
    int32_t nCropWidth = 320, nCropHeight = 240, nCropLeft = 0, nCropTop = 0;
};

}  // namespace ui
