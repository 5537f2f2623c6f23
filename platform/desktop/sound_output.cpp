/*
 * Routes sound requests through one process-wide atomic pointer, with a silent output used while
 * it is null, and offers a recording output guarded by a mutex.
 */
#include "platform/desktop/sound_output.h"

#include <atomic>
#include <fstream>

namespace platform {
namespace {

class SilentSoundOutput : public SoundOutput {
public:
    bool PlayFileAsync(const std::filesystem::path& file) override
    {
        // With the error code, a missing or unreachable path gives false instead of throwing.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) return false;
        return std::ifstream(file, std::ios::binary).good();
    }
};

SilentSoundOutput g_silent;
std::atomic<SoundOutput*> g_current{nullptr};

}  // namespace

SoundOutput& CurrentSoundOutput()
{
    // Loaded once, so the pointer tested is the pointer used even if another thread swaps it.
    SoundOutput* output = g_current.load();
    return output != nullptr ? *output : g_silent;
}

void SetCurrentSoundOutput(SoundOutput* output)
{
    g_current.store(output);
}

bool RecordingSoundOutput::PlayFileAsync(const std::filesystem::path& file)
{
    std::lock_guard lock(m_mutex);
    m_played.push_back(file);
    return m_started;
}

void RecordingSoundOutput::SetResult(bool started)
{
    std::lock_guard lock(m_mutex);
    m_started = started;
}

std::vector<std::filesystem::path> RecordingSoundOutput::Played() const
{
    std::lock_guard lock(m_mutex);
    return m_played;
}

}  // namespace platform
