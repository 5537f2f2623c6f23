// The audible sound output plays a sound file's samples on the device opened for
// its format, from a thread of its own; what is not sound, or has no device,
// plays nothing and says so.
#include "platform/desktop/audible_sound_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What the device was opened for and played.
struct sPlayed {
    // Guards the fields below, which the playing thread writes while the test reads them.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int, int>> opened;  // channels, rate
    std::vector<int16_t> samples;
    bool drained = false;
};

// Copies what it is given into a record owned by the test, because the output owns the device and
// may destroy it before the test looks.
class FakeDevice : public platform::PcmDevice {
public:
    explicit FakeDevice(sPlayed& played) : m_played(played) {}
    bool Write(std::span<const int16_t> samples) override
    {
        std::lock_guard lock(m_played.mutex);
        // Appending joins the separate writes again, so a test can compare the whole sound however
        // it was cut up.
        m_played.samples.insert(m_played.samples.end(), samples.begin(), samples.end());
        return true;
    }
    void Drain() override
    {
        std::lock_guard lock(m_played.mutex);
        m_played.drained = true;
        m_played.changed.notify_all();
    }

private:
    sPlayed& m_played;
};

class AudibleSoundOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's name in the path keeps tests that run at the same time out of each other's
        // files.
        folder =
            fs::temp_directory_path() /
            ("kelt-sound-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    platform::PcmDeviceOpener Opener(bool available = true)
    {
        return [this, available](int channels, int rate) -> std::unique_ptr<platform::PcmDevice> {
            std::lock_guard lock(played.mutex);
            // The request is noted before the refusal, so a test can tell a device that was
            // refused from one that was never asked for.
            played.opened.emplace_back(channels, rate);
            if (!available) return nullptr;
            return std::make_unique<FakeDevice>(played);
        };
    }

    // A PCM WAV file of 16-bit samples.
    fs::path Wave(const std::string& name, uint16_t channels, uint32_t rate,
                  const std::vector<int16_t>& samples)
    {
        // The bytes are written lowest first, as WAV requires, whatever the byte order of the
        // host.
        const auto put32 = [](std::string& out, uint32_t value) {
            for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
        };
        const auto put16 = [](std::string& out, uint16_t value) {
            out += static_cast<char>(value & 0xFF);
            out += static_cast<char>(value >> 8);
        };
        const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
        std::string bytes = "RIFF";
        // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk with
        // its header and 8 for the data header make 36, plus the samples.
        put32(bytes, 36 + dataBytes);
        bytes += "WAVEfmt ";
        put32(bytes, 16);
        put16(bytes, 1);
        put16(bytes, channels);
        put32(bytes, rate);
        // Bytes per second, then below it bytes per frame: stereo at 22050 gives 88200 and 4.
        put32(bytes, rate * channels * 2);
        put16(bytes, static_cast<uint16_t>(channels * 2));
        put16(bytes, 16);
        bytes += "data";
        put32(bytes, dataBytes);
        for (int16_t sample : samples) put16(bytes, static_cast<uint16_t>(sample));
        return Write(name, bytes);
    }
    fs::path Write(const std::string& name, const std::string& bytes)
    {
        const fs::path path = folder / name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is handed on.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    bool Drained()
    {
        std::unique_lock lock(played.mutex);
        // The predicate also covers a drain that came before the wait began, and the time limit
        // turns a sound that never ends into a failure instead of a hang.
        return played.changed.wait_for(lock, std::chrono::seconds(30), [&] { return played.drained; });
    }

    fs::path folder;
    sPlayed played;
};

TEST_F(AudibleSoundOutputTest, PlaysEverySampleOnADeviceOpenedForTheFilesFormat)
{
    const std::pair<uint16_t, uint32_t> formats[] = {{1, 8000}, {2, 22050}};
    for (const auto& [channels, rate] : formats) {
        played.opened.clear();
        played.samples.clear();
        // A flag left over from the first format would let Drained() return before the second
        // sound has played.
        played.drained = false;
        std::vector<int16_t> samples(5000 * channels);
        // Neighbours differ by 7, so a lost, repeated or swapped block shows. Mono runs from
        // -16000 to 18993; in stereo the ramp goes past the 16-bit range and wraps, ending at
        // -11543.
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 7 - 16000);
        platform::AudibleSoundOutput output(Opener());
        ASSERT_TRUE(output.PlayFileAsync(Wave("beep.wav", channels, rate, samples)));
        ASSERT_TRUE(Drained());
        // Declared after the output, so it is released first; a playing thread that still needs
        // this mutex is not blocked while the output is destroyed.
        std::lock_guard lock(played.mutex);
        EXPECT_EQ(played.opened, (std::vector<std::pair<int, int>>{{channels, static_cast<int>(rate)}}));
        EXPECT_EQ(played.samples, samples);
    }
}

TEST_F(AudibleSoundOutputTest, WhatIsNotSoundPlaysNothing)
{
    platform::AudibleSoundOutput output(Opener());
    EXPECT_FALSE(output.PlayFileAsync(folder / "missing.wav"));
    EXPECT_FALSE(output.PlayFileAsync(Write("empty.wav", "")));
    // Starts with the right four letters, so looking at the RIFF tag alone would not be enough to
    // refuse it.
    EXPECT_FALSE(output.PlayFileAsync(Write("text.wav", "RIFF this is not a sound file at all")));
    EXPECT_FALSE(output.PlayFileAsync(folder));
    std::lock_guard lock(played.mutex);
    // The files are refused before a device is requested.
    EXPECT_TRUE(played.opened.empty());
}

TEST_F(AudibleSoundOutputTest, WithoutADeviceNothingPlays)
{
    platform::AudibleSoundOutput output(Opener(false));
    EXPECT_FALSE(output.PlayFileAsync(Wave("beep.wav", 1, 8000, {1, 2, 3})));
    std::lock_guard lock(played.mutex);
    // The file is valid, so the opener was asked once, and its refusal is known before
    // PlayFileAsync returns.
    EXPECT_EQ(played.opened.size(), 1u);
}

// A device that lets each write through only when the test allows it, so a sound
// plays step by step.
class SteppedDevice : public platform::PcmDevice {
public:
    struct sSteps {
        std::mutex mutex;
        std::condition_variable changed;
        // Total of writes permitted so far, raised only by the test. Write() blocks while it
        // equals the count of finished writes.
        int allowed = 0;
        int written = 0;
        bool waiting = false;
        bool drained = false;
        bool gone = false;
    };
    explicit SteppedDevice(sSteps& steps) : m_steps(steps) {}
    ~SteppedDevice() override
    {
        std::lock_guard lock(m_steps.mutex);
        // The destructor is how the test learns that the output has let go of the device.
        m_steps.gone = true;
        m_steps.changed.notify_all();
    }
    bool Write(std::span<const int16_t>) override
    {
        std::unique_lock lock(m_steps.mutex);
        m_steps.waiting = true;
        m_steps.changed.notify_all();
        // Each permit admits one write: with allowed at 1 and written at 0 it passes, then written
        // becomes 1 and the next write blocks.
        m_steps.changed.wait(lock, [this] { return m_steps.allowed > m_steps.written; });
        m_steps.waiting = false;
        ++m_steps.written;
        return true;
    }
    void Drain() override
    {
        std::lock_guard lock(m_steps.mutex);
        m_steps.drained = true;
        m_steps.changed.notify_all();
    }

private:
    sSteps& m_steps;
};

// A new sound ends the one still playing: the first stops between two writes,
// before its end, and its device closes without draining.
TEST_F(AudibleSoundOutputTest, ANewSoundStopsThePreviousOne)
{
    constexpr int kFirstWrites = 2000;  // far more than the steps a stop needs
    // Declared before the output because the device's destructor still writes here when the output
    // closes it.
    SteppedDevice::sSteps first;
    int opened = 0;
    platform::AudibleSoundOutput output([&](int, int) -> std::unique_ptr<platform::PcmDevice> {
        std::lock_guard lock(played.mutex);
        // Only the first sound gets the stepped device. The second gets the recording one, so the
        // samples in the record at the end can come only from it.
        if (opened++ == 0) return std::make_unique<SteppedDevice>(first);
        played.opened.emplace_back(1, 8000);
        return std::make_unique<FakeDevice>(played);
    });
    ASSERT_TRUE(
        output.PlayFileAsync(Wave("long.wav", 1, 8000, std::vector<int16_t>(1024 * kFirstWrites, 5))));
    const auto waitFirst = [&](auto done) {
        std::unique_lock lock(first.mutex);
        return first.changed.wait_for(lock, std::chrono::seconds(30), [&] { return done(); });
    };
    // The first sound must be held inside a write before the second starts, or there might be
    // nothing playing to stop.
    ASSERT_TRUE(waitFirst([&] { return first.waiting; }));

    // Runs on its own thread because the first sound advances only through the permits given
    // below; if this call waits for that sound to stop, making it here would block both.
    std::thread second([&] { EXPECT_TRUE(output.PlayFileAsync(Wave("short.wav", 1, 8000, {1, 2, 3}))); });
    // The first sound goes on one write at a time until it ends.
    for (int step = 0; step < kFirstWrites; ++step) {
        {
            std::lock_guard lock(first.mutex);
            if (first.gone) break;
            ++first.allowed;
            first.changed.notify_all();
        }
        // Waiting alone is not enough: right after a permit the flag is still set from the blocked
        // write, with written one below allowed. Equal counts show that the permitted write has
        // finished and the next one is blocked.
        ASSERT_TRUE(
            waitFirst([&] { return first.gone || (first.waiting && first.written == first.allowed); }));
    }
    second.join();
    ASSERT_TRUE(Drained());
    std::lock_guard lock(first.mutex);
    EXPECT_TRUE(first.gone);
    EXPECT_FALSE(first.drained);
    // Fewer writes than the file holds proves that the sound was cut short and did not simply
    // reach its end.
    EXPECT_LT(first.written, kFirstWrites);
    EXPECT_EQ(played.samples, (std::vector<int16_t>{1, 2, 3}));
}

}  // namespace
