/*
 * Offers simulated cameras whose frames are drawn on demand from the clock, so the same time and
 * size give the same picture. A stream opened by path asks the camera object at each start and
 * grab whether its path is still plugged in and whether a failure was ordered. One lock guards the
 * camera list and the failure settings, while the size and streaming state belong to the stream
 * and have no lock.
 */
#include "sim/video/simulated_camera.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace sim {

using platform::sVideoFrame;
using platform::sVideoSize;

// Keeps its own copy of the spec, so it survives Unplug, but it refers to the camera object, which
// must outlive it.
class cSimulatedCamera::cStream : public platform::IVideoStream {
public:
    // The spec must list at least one size, as the first becomes the current one. m_size is read
    // from m_spec, so m_spec has to stay declared before it.
    cStream(cSimulatedCamera& camera, sSimulatedCameraSpec spec)
        : m_camera(camera), m_spec(std::move(spec)), m_size(m_spec.sizes.front())
    {
    }
    std::vector<sVideoSize> Sizes() const override { return m_spec.sizes; }
    sVideoSize CurrentSize() const override { return m_size; }
    bool SelectSize(sVideoSize size) override
    {
        // The size is fixed while streaming; a caller has to stop the stream first.
        if (m_bStreaming || std::find(m_spec.sizes.begin(), m_spec.sizes.end(), size) == m_spec.sizes.end())
            return false;
        m_size = size;
        return true;
    }
    bool Start(std::string& error) override
    {
        // Checked before the planned failures, so a start on an unplugged camera does not use one
        // up.
        if (!m_camera.IsPlugged(m_spec.device.sPath)) {
            error = "The camera was unplugged";
            return false;
        }
        if (m_camera.TakeStartFailure()) {
            error = "The simulated camera refused to start";
            return false;
        }
        m_bStreaming = true;
        return true;
    }
    void Stop() override { m_bStreaming = false; }
    bool IsStreaming() const override { return m_bStreaming; }
    bool Grab(sVideoFrame& frame, std::string& error) override
    {
        // A failed grab leaves the stream started, so grabbing works again once the cause is gone,
        // without another Start.
        if (!m_bStreaming || m_camera.GrabsFail() || !m_camera.IsPlugged(m_spec.device.sPath)) {
            error = "The simulated camera sent no frame";
            return false;
        }
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_camera.m_clock.Monotonic());
        // The frame number follows from time and not from the number of grabs: 1500 ms at 30
        // frames per second gives 45. Grabs within one frame period return the same picture
        // without waiting. A rate of 0 counts as 1.
        const uint64_t index =
            static_cast<uint64_t>(elapsed.count()) * std::max(1u, m_spec.framesPerSecond) / 1000;
        frame = Picture(m_size, index);
        return true;
    }

private:
    cSimulatedCamera& m_camera;
    sSimulatedCameraSpec m_spec;
    sVideoSize m_size;
    bool m_bStreaming = false;
};

cSimulatedCamera::cSimulatedCamera(platform::Clock& clock, std::vector<sSimulatedCameraSpec> cameras)
    : m_clock(clock), m_Cameras(std::move(cameras))
{
}

std::vector<platform::sVideoDevice> cSimulatedCamera::Devices()
{
    std::lock_guard lock(m_lock);
    std::vector<platform::sVideoDevice> devices;
    for (const auto& camera : m_Cameras) devices.push_back(camera.device);
    return devices;
}

// On success the error text is left untouched.
std::unique_ptr<platform::IVideoStream> cSimulatedCamera::Open(const std::string& path, std::string& error)
{
    std::lock_guard lock(m_lock);
    for (const auto& camera : m_Cameras)
        if (camera.device.sPath == path) return std::make_unique<cStream>(*this, camera);
    error = "No simulated camera at " + path;
    return nullptr;
}

// Paths are not checked for duplicates: Open takes the first entry with a path, while Unplug
// removes all of them.
void cSimulatedCamera::Plug(const sSimulatedCameraSpec& camera)
{
    std::lock_guard lock(m_lock);
    m_Cameras.push_back(camera);
}

void cSimulatedCamera::Unplug(const std::string& path)
{
    std::lock_guard lock(m_lock);
    std::erase_if(m_Cameras, [&](const sSimulatedCameraSpec& camera) { return camera.device.sPath == path; });
}

// Replaces what is left of an earlier count; 0 or less ends the failures.
void cSimulatedCamera::FailStarts(int count)
{
    std::lock_guard lock(m_lock);
    m_nFailingStarts = count;
}

void cSimulatedCamera::FailGrabs(bool fail)
{
    std::lock_guard lock(m_lock);
    m_bFailGrabs = fail;
}

// Tests and uses up one failure under a single lock: after FailStarts(2), two starts fail and the
// third works.
bool cSimulatedCamera::TakeStartFailure()
{
    std::lock_guard lock(m_lock);
    if (m_nFailingStarts <= 0) return false;
    --m_nFailingStarts;
    return true;
}

bool cSimulatedCamera::GrabsFail()
{
    std::lock_guard lock(m_lock);
    return m_bFailGrabs;
}

// Takes m_lock, so it must not be called with the lock held. Only the path counts: plugging a
// camera in again at the same path revives a stream opened before.
bool cSimulatedCamera::IsPlugged(const std::string& path)
{
    std::lock_guard lock(m_lock);
    return std::any_of(m_Cameras.begin(), m_Cameras.end(),
                       [&](const sSimulatedCameraSpec& camera) { return camera.device.sPath == path; });
}

sVideoFrame cSimulatedCamera::Picture(sVideoSize size, uint64_t index)
{
    // Eight colour bars (white, yellow, cyan, green, magenta, red, blue, black)
    // and, in the bottom eight rows, a grey mark that moves with the frames.
    static constexpr std::array<std::array<uint8_t, 3>, 8> kBars{{{255, 255, 255},
                                                                  {255, 255, 0},
                                                                  {0, 255, 255},
                                                                  {0, 255, 0},
                                                                  {255, 0, 255},
                                                                  {255, 0, 0},
                                                                  {0, 0, 255},
                                                                  {0, 0, 0}}};
    sVideoFrame frame;
    frame.width = size.width;
    frame.height = size.height;
    frame.stride = size.width * 3;
    // Rows follow each other without padding, three bytes to a pixel; the size is computed in 64
    // bits.
    frame.pixels.resize(uint64_t{frame.stride} * frame.height);
    // The mark moves 4 pixels per frame and starts over at the width: at 640 wide, frame 45 puts
    // it at 180 and frame 160 back at 0. The test for 0 avoids a division by zero.
    const uint32_t moving = size.width == 0 ? 0 : static_cast<uint32_t>((index * 4) % size.width);
    for (uint32_t y = 0; y < size.height; ++y) {
        for (uint32_t x = 0; x < size.width; ++x) {
            uint8_t* pixel = frame.pixels.data() + uint64_t{frame.stride} * y + 3 * x;
            // Scales x to a bar: at 640 wide, 79 gives bar 0, 80 gives 1 and 639 gives 7. As x is
            // below the width, the index stays below 8.
            const auto& bar = kBars[uint64_t{x} * kBars.size() / size.width];
            // Adding 8 to y instead of taking it from the height avoids wrapping below zero in
            // pictures under eight rows. At 480 rows the mark covers 472 to 479; at the right edge
            // it is cut off.
            const bool column = x >= moving && x < moving + 4 && y + 8 >= size.height;
            for (int c = 0; c < 3; ++c) pixel[c] = column ? 128 : bar[c];
        }
    }
    return frame;
}

}  // namespace sim
