/*
 * Plays the hardware side of the reference tests: it makes the probe readings, finds the files and
 * records what the checks signal. Readings flow from cProbeStream into the reference's Check, and
 * the results come back as plain vectors for Count. In the host fixture the arm and the display
 * keep their calls as text that a test can compare, and the launcher keeps its argument lists. Arm
 * and display guard their lists with a mutex, so one thread may signal while another reads. Hold
 * needs a later Release, or the blocked calls stay blocked.
 */
#include "tests/references/reference_test_support.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/folders.h"
#include "platform/format.h"
#include "references/files/reference_factory.h"
#include "references/files/reference_folders.h"
#include "references/files/reference_text.h"

namespace reftest {

std::filesystem::path DataReferences()
{
    return KELT_REFERENCE_DATA_DIR;
}

std::filesystem::path TestReferences()
{
    return KELT_REFERENCE_TEST_DIR;
}

std::filesystem::path TempFolder()
{
    const std::filesystem::path folder = platform::ToNativePath(sDirectorySettings().sTemp);
    std::filesystem::create_directories(folder);
    return folder;
}

std::filesystem::path MacroProgram(const std::string& name)
{
    const std::filesystem::path program = MacrosFolder() / name;
    // A name with a subfolder needs that folder as well, hence the parent of the full path.
    std::filesystem::create_directories(program.parent_path());
    WriteFileBytes(program, "#!/bin/sh\n");
    // Without a further option this replaces the whole mode: the owner may read, write and
    // execute, group and others get nothing.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return program;
}

sGeoFrame ProbeFrameAt(const sGeoPoint& centre)
{
    sGeoFrame frame;
    // A half turn about x: y and z both flip, which keeps the axes right-handed while the third
    // one points along -z.
    frame.axes[0] = {1, 0, 0};
    frame.axes[1] = {0, -1, 0};
    frame.axes[2] = {0, 0, -1};
    frame.origin = centre;
    return frame;
}

int cProbeStream::Reading(const sGeoPoint& centre)
{
    sGeoFrame first = ProbeFrameAt(centre);
    sGeoFrame second = first;
    sReferenceReading reading;
    reading.fProbeDiameter = m_diameter;
    reading.dMaxBestFit = m_maxBestFit;
    // The tick moves on before it is used, so the first reading carries 1008 and the next 1016. It
    // runs on across calls, also when the probe changes points.
    reading.dwTick = m_tick += 8;
    return m_reference.Check(first, second, reading);
}

std::vector<int> cProbeStream::Rest(const sGeoPoint& centre, int count)
{
    std::vector<int> results;
    for (int i = 0; i < count; ++i) results.push_back(Reading(centre));
    return results;
}

std::vector<int> cProbeStream::RestOn(const std::vector<sGeoPoint>& points, const sGeoPoint& away)
{
    std::vector<int> results;
    for (const sGeoPoint& point : points) {
        // Rest gives its default 70 readings, so with the one at `away` each point adds 71
        // results. The away result of point i, counted from 0, is at index 71 * i + 70.
        const std::vector<int> rest = Rest(point);
        results.insert(results.end(), rest.begin(), rest.end());
        results.push_back(Reading(away));
    }
    return results;
}

int Count(const std::vector<int>& results, int value)
{
    return static_cast<int>(std::count(results.begin(), results.end(), value));
}

void cRecordingArm::Record(std::string call)
{
    std::unique_lock lock(m_cs);
    // The wait gives up m_cs while the arm is held, so Release and Calls still get through. A held
    // call is missing from Calls until it goes on.
    m_released.wait(lock, [this] { return !m_bHeld; });
    m_Calls.push_back(std::move(call));
}

void cRecordingArm::SpeakerSound(uint32_t soundId)
{
    Record("sound " + std::to_string(soundId));
}

void cRecordingArm::HapticFeedback(uint32_t duration)
{
    Record("haptic " + std::to_string(duration));
}

bool cRecordingArm::IsHeadLightOn()
{
    std::lock_guard lock(m_cs);
    return m_bOn;
}

void cRecordingArm::SwitchHeadLight(bool on)
{
    // Does its own wait instead of calling Record: m_cs is not recursive, and the light state must
    // change under the same lock as its entry.
    std::unique_lock lock(m_cs);
    m_released.wait(lock, [this] { return !m_bHeld; });
    m_bOn = on;
    m_Calls.push_back(on ? "light on" : "light off");
}

void cRecordingArm::Hold()
{
    std::lock_guard lock(m_cs);
    m_bHeld = true;
}

void cRecordingArm::Release()
{
    {
        std::lock_guard lock(m_cs);
        m_bHeld = false;
    }
    // Wakes all blocked calls, and only after the lock is gone, so that they can take it at once.
    m_released.notify_all();
}

std::vector<std::string> cRecordingArm::Calls()
{
    std::lock_guard lock(m_cs);
    return m_Calls;
}

bool cRecordingDisplay::ShowBalloon(const std::string& title, const std::string& text)
{
    std::lock_guard lock(m_cs);
    m_Calls.push_back("balloon " + title + ": " + text);
    return true;
}

void cRecordingDisplay::ShowPictureText(const std::filesystem::path& picture, const std::string& text,
                                        uint32_t durationMs, uint32_t colour)
{
    std::lock_guard lock(m_cs);
    // Only the file name goes in, so the entry does not depend on the folder. A colour of 0xff
    // reads 0000ff.
    m_Calls.push_back(
        platform::Format("picture %s %u %06x: %s", picture.filename().string(), durationMs, colour, text));
}

void cRecordingDisplay::ShowText(const std::string& text, uint32_t colour)
{
    std::lock_guard lock(m_cs);
    m_Calls.push_back(platform::Format("text %06x: %s", colour, text));
}

void cRecordingDisplay::ShowMessageBox(const std::string& text, const std::string& caption, uint32_t flags)
{
    std::lock_guard lock(m_cs);
    m_Calls.push_back(platform::Format("box %s %x: %s", caption, flags, text));
}

std::vector<std::string> cRecordingDisplay::Calls()
{
    std::lock_guard lock(m_cs);
    return m_Calls;
}

ReferenceProcessLauncher sRecordingLauncher::Launcher()
{
    // The function holds a pointer to this struct, which must outlive it and stay in place.
    // `error` is read at each run, so a test can change it after the host is built.
    return [this](const std::string& program, const std::vector<std::string>& arguments) {
        std::vector<std::string> run{program};
        run.insert(run.end(), arguments.begin(), arguments.end());
        runs.push_back(run);
        return error;
    };
}

sHostFixture::sHostFixture()
{
    TempFolder();
    MakeHost();
}

void sHostFixture::MakeHost()
{
    // Destroys the old host before the new one is built; otherwise both would exist for a moment
    // on the same arm and display.
    host.reset();
    host =
        std::make_unique<cReferenceCheckHost>(clock, settings, arm, &display, options, launcher.Launcher());
}

std::unique_ptr<cReference> LoadReference(const std::filesystem::path& path)
{
    std::unique_ptr<cReference> reference = CreateReferenceFromFile(path.string());
    // This check does not end the test, so a caller can still receive null.
    EXPECT_NE(reference, nullptr) << path;
    return reference;
}

std::vector<sGeoPoint> DemoGridSeats()
{
    std::vector<sGeoPoint> seats;
    const std::string text = reftext::TextModeContent(ReadFileBytes(DataReferences() / "DemoGrid.vaq"));
    const std::size_t start = text.find("// Seat");
    // Reading starts on the line after the marker and stops at the first thing that is not a
    // number; only complete triples become seats.
    std::istringstream lines(text.substr(text.find('\n', start) + 1));
    sGeoPoint p;
    while (lines >> p.x >> p.y >> p.z) seats.push_back(p);
    return seats;
}

sGeoPoint Place(const sGeoPoint& pattern, double degrees, const sGeoPoint& shift)
{
    const double a = degrees * M_PI / 180.0;
    // With the default placement (10, 0, 0) turns to (8.66, 5, 0) and lands at (408.66, -245,
    // -80).
    return {pattern.x * std::cos(a) - pattern.y * std::sin(a) + shift.x,
            pattern.x * std::sin(a) + pattern.y * std::cos(a) + shift.y, pattern.z + shift.z};
}

}  // namespace reftest
