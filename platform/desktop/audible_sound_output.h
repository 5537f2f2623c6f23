#pragma once
// A sound output that plays sound files aloud (WAV and the other formats
// libsndfile reads) on a playback device. Playing starts on a thread of its own
// and the call returns at once; a new sound stops the one still playing, as the
// system's asynchronous play does. A file that cannot be read as sound, or a
// device that cannot be opened for its format, gives false and plays nothing.

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/desktop/pcm_device.h"
#include "platform/desktop/sound_output.h"

namespace platform {

class AudibleSoundOutput : public SoundOutput {
public:
    explicit AudibleSoundOutput(PcmDeviceOpener openDevice = OpenDefaultPcmDevice);
    ~AudibleSoundOutput() override;
    AudibleSoundOutput(const AudibleSoundOutput&) = delete;
    AudibleSoundOutput& operator=(const AudibleSoundOutput&) = delete;

    bool PlayFileAsync(const std::filesystem::path& file) override;

private:
    // Ends the sound on its way (under m_lock).
    void StopPlaying();

    PcmDeviceOpener m_openDevice;
    std::mutex m_lock;
    std::thread m_player;
    std::atomic<bool> m_bStop{false};
};

}  // namespace platform
