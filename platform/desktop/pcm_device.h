#pragma once
// A sound card's playback stream as the audible sound output uses it: 16-bit
// signed samples, interleaved by channel. The default device is ALSA's "default"
// playback device; tests put a device of their own in its place.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace platform {

class PcmDevice {
public:
    virtual ~PcmDevice() = default;
    // Plays the samples (whole frames); false when the device failed.
    virtual bool Write(std::span<const int16_t> samples) = 0;
    // Returns once everything written has been played.
    virtual void Drain() = 0;
};

// Opens a device for `channels` channels at `rate` frames a second; null when
// there is none or it refuses the format.
using PcmDeviceOpener = std::function<std::unique_ptr<PcmDevice>(int channels, int rate)>;

std::unique_ptr<PcmDevice> OpenDefaultPcmDevice(int channels, int rate);

}  // namespace platform
