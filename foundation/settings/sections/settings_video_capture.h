#pragma once
// The VideoCapture area ("Software\Halvik\Kelt\VideoCapture"): the arm's USB
// camera. Its wire form inside the flat settings record is sVideoCaptureRecord.

#include <cstddef>
#include <cstdint>
#include <string>

struct sVideoCaptureSettings {
    static constexpr std::size_t kMaxDevicePathChars = 200;
    static constexpr std::size_t kMaxDeviceNameChars = 100;

    bool bAvailable = false;
    std::string sDevicePath;  // at most 200 UTF-16 units
    std::string sDeviceName;  // at most 100 UTF-16 units
    uint32_t dwImageWidth = 320;
    uint32_t dwImageHeight = 240;
    bool bFlipHorizontal = false;
    bool bFlipVertical = false;
    int32_t lImageFormat = 0;  // 0 JPEG, 1 BMP
    uint32_t dwJPEGQuality = 75;
    bool bAutoStart = false;
    bool bStoreAllCapturedFramesToDisk = false;
    bool bShowLiveImage = false;

    bool operator==(const sVideoCaptureSettings&) const = default;
};
