#pragma once
// Shared helpers of the reference tests: the reference files of data/References
// and of the test data, a log capture, a probe that rests on points in turn,
// recording doubles of the arm and of the displays, and a check host built on them.

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/settings/kelt_settings.h"
#include "platform/clock.h"
#include "references/components/reference.h"
#include "references/holder/reference_check_host.h"
#include "references/holder/reference_holder.h"
#include "tests/references/file_bytes.h"

namespace reftest {

// data/References of the repository and the reference files of the tests.
std::filesystem::path DataReferences();
std::filesystem::path TestReferences();
using calibtest::ReadFileBytes;
using calibtest::WriteFileBytes;
// The Temp folder of the default settings, created.
std::filesystem::path TempFolder();
// A shell script `name` in the macros folder (both made), executable; its path.
std::filesystem::path MacroProgram(const std::string& name);

// A reading whose probe ball centre is `centre`, pointing down.
sGeoFrame ProbeFrameAt(const sGeoPoint& centre);

// Feeds one reference readings as a resting probe would give them.
class cProbeStream {
public:
    explicit cProbeStream(cReference& reference, double maxBestFit = 0.1, float probeDiameter = 6.0f)
        : m_reference(reference), m_maxBestFit(maxBestFit), m_diameter(probeDiameter)
    {
    }
    // One reading at `centre`; the Check result.
    int Reading(const sGeoPoint& centre);
    // `count` readings at `centre`; the results in order.
    std::vector<int> Rest(const sGeoPoint& centre, int count = 70);
    // Rests on each point in turn, leaving each with a reading at `away`; the
    // result of every reading.
    std::vector<int> RestOn(const std::vector<sGeoPoint>& points, const sGeoPoint& away = {500, 500, 500});

private:
    cReference& m_reference;
    double m_maxBestFit;
    float m_diameter;
    uint32_t m_tick = 1000;
};

// How often `value` occurs in `results`.
int Count(const std::vector<int>& results, int value);

// An arm that records the signals it is given.
class cRecordingArm : public IReferenceArm {
public:
    float GetProbeDiameter() override { return fDiameter; }
    void SpeakerSound(uint32_t soundId) override;
    void HapticFeedback(uint32_t duration) override;
    bool HasHeadLight() override { return bHeadLight; }
    bool IsHeadLightOn() override;
    void SwitchHeadLight(bool on) override;
    // Holds every sound, pulse and head-light switch until Release (a slow arm).
    void Hold();
    void Release();
    std::vector<std::string> Calls();

    float fDiameter = 6.0f;
    bool bHeadLight = true;

private:
    void Record(std::string call);
    std::mutex m_cs;
    std::condition_variable m_released;
    bool m_bHeld = false;
    bool m_bOn = false;
    std::vector<std::string> m_Calls;
};

class cRecordingDisplay : public IReferenceDisplay {
public:
    bool ShowBalloon(const std::string& title, const std::string& text) override;
    bool HasOnScreenDisplay() override { return bOnScreenDisplay; }
    void ShowPictureText(const std::filesystem::path& picture, const std::string& text, uint32_t durationMs,
                         uint32_t colour) override;
    void ShowText(const std::string& text, uint32_t colour) override;
    void ShowMessageBox(const std::string& text, const std::string& caption, uint32_t flags) override;
    std::vector<std::string> Calls();

    bool bOnScreenDisplay = true;

private:
    std::mutex m_cs;
    std::vector<std::string> m_Calls;
};

// A launcher that records what it is asked to start and fails with `error`.
struct sRecordingLauncher {
    uint32_t error = 0;
    std::vector<std::vector<std::string>> runs;
    ReferenceProcessLauncher Launcher();
};

// A check host on a fake clock with the recording doubles.
struct sHostFixture {
    sHostFixture();
    platform::FakeClock clock;
    CKeltSettings settings;
    cRecordingArm arm;
    cRecordingDisplay display;
    sRecordingLauncher launcher;
    sReferenceDisplayOptions options;
    std::unique_ptr<cReferenceCheckHost> host;
    // Builds the host anew (after the options changed).
    void MakeHost();
};

// Loads a reference file of the test data or of data/References.
std::unique_ptr<cReference> LoadReference(const std::filesystem::path& path);

// The seat centres of the demo grid plate (5 columns, 4 rows), by seat index.
std::vector<sGeoPoint> DemoGridSeats();
// Rotation by `degrees` about z, then a shift: the pattern as placed on the bench.
sGeoPoint Place(const sGeoPoint& pattern, double degrees = 30.0, const sGeoPoint& shift = {400, -250, -80});

}  // namespace reftest
