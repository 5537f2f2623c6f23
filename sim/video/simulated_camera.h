#pragma once
// The simulated camera of the tests and the demo: video inputs with the devices
// it is given, each showing a moving test picture (colour bars with a grey
// mark at the bottom that moves by one step per frame period of the clock) at the chosen
// size and rate. Failures come on demand: a device unplugged, a stream that does
// not start, or grabs that fail. Thread-safe: a test changes it while the widget's
// thread captures.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/video/video_capture.h"

namespace sim {

struct sSimulatedCameraSpec {
    platform::sVideoDevice device;
    std::vector<platform::sVideoSize> sizes{{320, 240}, {640, 480}};  // the first is the default
    uint32_t framesPerSecond = 30;
};

class cSimulatedCamera : public platform::IVideoInputs {
public:
    explicit cSimulatedCamera(platform::Clock& clock, std::vector<sSimulatedCameraSpec> cameras = {});

    std::vector<platform::sVideoDevice> Devices() override;
    std::unique_ptr<platform::IVideoStream> Open(const std::string& path, std::string& error) override;

    void Plug(const sSimulatedCameraSpec& camera);
    void Unplug(const std::string& path);
    // The next `count` starts fail.
    void FailStarts(int count);
    // Grabs fail while set.
    void FailGrabs(bool fail);

    // The picture of frame `index` at `size`: what a stream of it delivers.
    static platform::sVideoFrame Picture(platform::sVideoSize size, uint64_t index);

private:
    class cStream;
    bool TakeStartFailure();
    bool GrabsFail();
    bool IsPlugged(const std::string& path);

    platform::Clock& m_clock;
    std::mutex m_lock;
    std::vector<sSimulatedCameraSpec> m_Cameras;
    int m_nFailingStarts = 0;
    bool m_bFailGrabs = false;
};

}  // namespace sim
