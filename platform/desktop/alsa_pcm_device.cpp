/*
 * Plays interleaved 16-bit samples through ALSA. The opener configures the stream and hands the
 * open handle to the device object, which from then on owns it and closes it.
 */
#include <alsa/asoundlib.h>

#include "platform/desktop/pcm_device.h"

namespace platform {
namespace {

constexpr unsigned kLatencyUs = 200000;

class AlsaPcmDevice : public PcmDevice {
public:
    AlsaPcmDevice(snd_pcm_t* pcm, int channels) : m_pcm(pcm), m_channels(channels) {}
    ~AlsaPcmDevice() override
    {
        // Dropping discards what is still queued, so destruction does not wait for the sound's
        // end; a caller that wants the end heard calls Drain first.
        snd_pcm_drop(m_pcm);
        snd_pcm_close(m_pcm);
    }

    bool Write(std::span<const int16_t> samples) override
    {
        snd_pcm_uframes_t frames = samples.size() / static_cast<size_t>(m_channels);
        const int16_t* data = samples.data();
        while (frames > 0) {
            snd_pcm_sframes_t written = snd_pcm_writei(m_pcm, data, frames);
            // A successful recovery gives 0, so nothing is advanced and the loop writes the same
            // samples again.
            if (written < 0) written = snd_pcm_recover(m_pcm, static_cast<int>(written), 1);
            if (written < 0) return false;
            frames -= static_cast<snd_pcm_uframes_t>(written);
            data += written * m_channels;
        }
        return true;
    }

    void Drain() override { snd_pcm_drain(m_pcm); }

private:
    snd_pcm_t* m_pcm;
    int m_channels;
};

}  // namespace

std::unique_ptr<PcmDevice> OpenDefaultPcmDevice(int channels, int rate)
{
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return nullptr;
    const int error =
        snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                           static_cast<unsigned>(channels), static_cast<unsigned>(rate), 1, kLatencyUs);
    if (error < 0) {
        // No device object owns the handle yet, so it is closed here.
        snd_pcm_close(pcm);
        return nullptr;
    }
    return std::make_unique<AlsaPcmDevice>(pcm, channels);
}

}  // namespace platform
