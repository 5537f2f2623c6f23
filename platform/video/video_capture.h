#pragma once
// Video input devices as the desktop reaches them: a list of cameras (path and
// name), their frame sizes, and a stream that is started, stopped and asked for
// one frame as RGB24. Two back ends implement it: the system's cameras
// (MakeSystemVideoInputs, Video4Linux2) and the simulated camera of the tests and
// the demo (sim/video). A stream belongs to one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct sVideoDevice {
    std::string sPath;  // unique: the device node
    std::string sName;  // what the driver calls the camera
};

struct sVideoSize {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const sVideoSize&) const = default;
};

// One picture: rows of 3-byte pixels (red, green, blue), top row first, each row
// `stride` bytes long.
struct sVideoFrame {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;
    std::vector<uint8_t> pixels;
};

class IVideoStream {
public:
    virtual ~IVideoStream() = default;
    // The frame sizes the device offers, and the one it uses.
    virtual std::vector<sVideoSize> Sizes() const = 0;
    virtual sVideoSize CurrentSize() const = 0;
    // Asks for one of Sizes(); false (keeping the current one) when it is not offered.
    virtual bool SelectSize(sVideoSize size) = 0;
    // Streaming; false with `error` saying why.
    virtual bool Start(std::string& error) = 0;
    virtual void Stop() = 0;
    virtual bool IsStreaming() const = 0;
    // The next frame of a started stream.
    virtual bool Grab(sVideoFrame& frame, std::string& error) = 0;
};

class IVideoInputs {
public:
    virtual ~IVideoInputs() = default;
    // The video input devices present now, in a stable order.
    virtual std::vector<sVideoDevice> Devices() = 0;
    // Opens the device at `path`; null with `error` saying why.
    virtual std::unique_ptr<IVideoStream> Open(const std::string& path, std::string& error) = 0;
};

// The largest of `sizes` by area; 0 x 0 when there is none.
sVideoSize LargestSize(const std::vector<sVideoSize>& sizes);

// Whether `frame` holds as many bytes as its rows need: stride at least 3 x width,
// and stride x height bytes.
bool IsWholeFrame(const sVideoFrame& frame);

}  // namespace platform
