/*
 * Decodes a sound file block by block on a player thread and feeds it to a playback device. The
 * thread owns both file and device, and m_bStop tells it to end. m_lock serialises starting and
 * stopping.
 */
#include "platform/desktop/audible_sound_output.h"

#include <sndfile.h>

#include <memory>
#include <vector>

namespace platform {
namespace {

constexpr sf_count_t kFramesPerWrite = 1024;

struct SoundFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

// Writes the file's frames to the device until its end or `stop`.
void Play(SoundFile file, int channels, std::unique_ptr<PcmDevice> device, const std::atomic<bool>& stop)
{
    std::vector<int16_t> samples(static_cast<size_t>(kFramesPerWrite * channels));
    while (!stop) {
        const sf_count_t frames = sf_readf_short(file.get(), samples.data(), kFramesPerWrite);
        if (frames <= 0) break;
        if (!device->Write(std::span(samples.data(), static_cast<size_t>(frames * channels)))) return;
    }
    // A stopped sound skips the drain, so its queued rest is cut off instead of delaying the join.
    if (!stop) device->Drain();
}

}  // namespace

AudibleSoundOutput::AudibleSoundOutput(PcmDeviceOpener openDevice) : m_openDevice(std::move(openDevice)) {}

AudibleSoundOutput::~AudibleSoundOutput()
{
    std::lock_guard lock(m_lock);
    StopPlaying();
}

bool AudibleSoundOutput::PlayFileAsync(const std::filesystem::path& file)
{
    SF_INFO info{};
    SoundFile sound(sf_open(file.c_str(), SFM_READ, &info));
    if (!sound || info.channels <= 0 || info.samplerate <= 0) return false;
    // The file is checked before this point, so an unreadable one leaves the current sound
    // playing.
    std::lock_guard lock(m_lock);
    StopPlaying();
    std::unique_ptr<PcmDevice> device = m_openDevice(info.channels, info.samplerate);
    if (!device) return false;
    // Cleared only after the old player was joined; earlier, that player could miss its stop.
    m_bStop = false;
    m_player = std::thread(Play, std::move(sound), info.channels, std::move(device), std::cref(m_bStop));
    return true;
}

void AudibleSoundOutput::StopPlaying()
{
    // A player that ended by itself is still joinable and must be joined, since assigning over a
    // joinable std::thread terminates the process.
    if (!m_player.joinable()) return;
    m_bStop = true;
    m_player.join();
}

}  // namespace platform
