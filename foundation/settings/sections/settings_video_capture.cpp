/*
 * Moves the camera settings between m_VideoCapture and the registry. The two device texts are read
 * through a local string and cut to their limits before they reach the settings, while the other
 * values are read straight into their fields. The write does no cutting, so it relies on the texts
 * being within their limits already.
 */
#include "foundation/settings/sections/settings_video_capture.h"

#include "foundation/registry_key.h"
#include "foundation/settings/kelt_settings.h"
#include "platform/format.h"

void CKeltSettings::ReadVideoCapture()
{
    cRegistryKey key;
    if (!OpenSettingsArea(key, SettingsAreaPath("VideoCapture"), eMissingArea::Warn)) return;
    sVideoCaptureSettings& video = m_VideoCapture;
    key.ReadBool("Available", video.bAvailable, false);
    // A missing device path or name empties the field.
    std::string text;
    key.ReadCString("DevicePath", text, false);
    // The limit counts UTF-16 units, not bytes of the string: a character outside the basic plane
    // takes two of the 200.
    video.sDevicePath = platform::CutToUtf16Units(text, sVideoCaptureSettings::kMaxDevicePathChars);
    // The same local serves both texts. Without the clear, a missing DeviceName could leave the
    // device path in it, and that path would become the device name.
    text.clear();
    key.ReadCString("DeviceName", text, false);
    video.sDeviceName = platform::CutToUtf16Units(text, sVideoCaptureSettings::kMaxDeviceNameChars);
    key.ReadDWord("ImageWidth", video.dwImageWidth, false);
    key.ReadDWord("ImageHeight", video.dwImageHeight, false);
    key.ReadBool("FlipHorizontal", video.bFlipHorizontal, false);
    key.ReadBool("FlipVertical", video.bFlipVertical, false);
    key.ReadDWord("ImageFormat", video.lImageFormat, false);
    key.ReadDWord("JPEGQuality", video.dwJPEGQuality, false);
    key.ReadBool("AutoStart", video.bAutoStart, false);
    key.ReadBool("StoreAllCapturedFramesToDisk", video.bStoreAllCapturedFramesToDisk, false);
    key.ReadBool("ShowLiveImage", video.bShowLiveImage, false);
}

void CKeltSettings::WriteVideoCapture()
{
    cRegistryKey key;
    CreateSettingsArea(key, SettingsAreaPath("VideoCapture"));
    const sVideoCaptureSettings& video = m_VideoCapture;
    key.WriteBool("Available", video.bAvailable, true);
    key.WriteCString("DevicePath", video.sDevicePath, true);
    key.WriteCString("DeviceName", video.sDeviceName, true);
    key.WriteDWord("ImageWidth", video.dwImageWidth, true);
    key.WriteDWord("ImageHeight", video.dwImageHeight, true);
    key.WriteBool("FlipHorizontal", video.bFlipHorizontal, true);
    key.WriteBool("FlipVertical", video.bFlipVertical, true);
    // The format is signed in the settings and unsigned in the registry; 0 and 1 are the same in
    // both.
    key.WriteDWord("ImageFormat", static_cast<uint32_t>(video.lImageFormat), true);
    key.WriteDWord("JPEGQuality", video.dwJPEGQuality, true);
    key.WriteBool("AutoStart", video.bAutoStart, true);
    key.WriteBool("StoreAllCapturedFramesToDisk", video.bStoreAllCapturedFramesToDisk, true);
    key.WriteBool("ShowLiveImage", video.bShowLiveImage, true);
}
