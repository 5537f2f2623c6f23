#pragma once
// The sound device as the system uses it: start playing a sound file and return
// at once (PlaySound with SND_FILENAME | SND_ASYNC).
// The process has one current output. The built-in one plays nothing aloud: it
// reports a sound started when the file is a readable regular file, which is what
// the system's callers act on. Tests and the demo put a RecordingSoundOutput in
// its place. Outputs are called from any thread.

#include <filesystem>
#include <mutex>
#include <vector>

namespace platform {

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Starts playing `file` without waiting for its end; true when it started.
    virtual bool PlayFileAsync(const std::filesystem::path& file) = 0;
};

// The process's current sound output.
SoundOutput& CurrentSoundOutput();
// Makes `output` the current one (it must outlive its use); null restores the
// built-in output.
void SetCurrentSoundOutput(SoundOutput* output);

// Records every file it is asked to play and answers with a set result.
class RecordingSoundOutput : public SoundOutput {
public:
    bool PlayFileAsync(const std::filesystem::path& file) override;

    void SetResult(bool started);
    std::vector<std::filesystem::path> Played() const;

private:
    mutable std::mutex m_mutex;
    bool m_started = true;
    std::vector<std::filesystem::path> m_played;
};

}  // namespace platform
