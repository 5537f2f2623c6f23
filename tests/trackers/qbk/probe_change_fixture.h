#pragma once
// The QBK mover's probe change over the stand-in library: targets put in the
// mover's map and in the scripted tracker's collection, a scripted scanner made
// for probe kind 24 whose sensor type and memory the test sets, the sounds and the
// boxes recorded, the specs of the simulated arm as the scanner's specs.

#include <array>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/operator/ui_services.h"
#include "platform/desktop/sound_output.h"
#include "scanners/scanner_factory.h"
#include "sim/scanner/scripted_scanner.h"
#include "tests/support/temp_folder.h"
#include "tests/trackers/qbk/qbk_mover_fixture.h"

namespace qbktest {

// The tracker-mounted scanner's sensor as a test scripts it.
struct sProbeChangeSensor {
    int32_t sensorType = 51;
    ResultCode readResult = 0;  // what reading the sensor memory gives
    std::vector<uint8_t> memory;
    int reads = 0;
    std::vector<std::vector<uint8_t>> writes;
};

class cProbeChangeScanner : public cScriptedScanner {
public:
    cProbeChangeScanner(const sScannerServices& services, sProbeChangeSensor& sensor)
        : cScriptedScanner(services), m_sensor(sensor)
    {
    }
    ResultCode Init() override;
    ResultCode GetSensorMemoryContent(std::vector<uint8_t>& content) override;
    ResultCode SetSensorMemoryContent(const std::vector<uint8_t>& content) override;

private:
    sProbeChangeSensor& m_sensor;
};

// Records the boxes; a notice records whether another thread could take the
// mover's record lock meanwhile. A modal box would stop the main loop: counted.
class cProbeChangeBox : public ui::IMessageBox {
public:
    int Show(const std::string& text, const std::string& caption, uint32_t flags) override;
    void Notify(const std::string& text, const std::string& caption, uint32_t flags) override;

    cTestQBKMover* mover = nullptr;
    std::vector<std::string> notices;
    std::vector<std::string> captions;
    std::vector<uint32_t> flags;
    std::vector<bool> recordLockFree;
    int modal = 0;
};

// Records the ids of the sounds it is asked for, then plays as the mover does;
// its triggering is the test's.
class cProbeChangeMover : public cTestQBKMover {
public:
    using cTestQBKMover::cTestQBKMover;
    ResultCode Scanning_DisableTriggering() override { return 0; }
    ResultCode SpeakerSound(uint32_t soundId, uint32_t word) override
    {
        sounds.push_back(soundId);
        return cTestQBKMover::SpeakerSound(soundId, word);
    }
    sCurrentProbe Probe() { return CurrentProbeCopy(); }
    CScanner* Scanner() { return ScannerDriver(); }
    std::vector<uint32_t> sounds;
};

class QBKProbeChangeTest : public QBKMoverTest {
protected:
    QBKProbeChangeTest();
    ~QBKProbeChangeTest() override;
    std::unique_ptr<cTestQBKMover> MakeMover() override;

    // The prepared mover, its tracker with no target selected yet.
    cProbeChangeMover& Ready();
    cProbeChangeMover& Mover() { return static_cast<cProbeChangeMover&>(*mover); }
    // Puts the target in the mover's map and in the tracker's collection.
    void AddTarget(const sQBKTarget& target);
    // Adds `target` to the tracker's target collection only.
    void ScriptTarget(const sQBKTarget& target);
    // Selects `key` and runs one probe change; its result.
    bool SelectAndChange(const std::u16string& key);
    bool RunProbeChange();
    // The scanner target "{scanner}" selected and applied, the second of `profiles`
    // profiles a custom trigger profile.
    void ChangeToScanner();
    // The default specs file of the data folder's "Movers" folder.
    std::filesystem::path DefaultSpecsFile(const std::string& name) const;
    // Raises the custom trigger profile's event with one batch of triggered poses,
    // of orientation `quaternion` (w, x, y, z; unrotated unless told), at
    // `distances` (metres along the tracker's z axis), each `periodMs` after the one
    // before, on probe face `face`; the first pose of the test opens the series.
    // Fails the test unless the profile's one sink took it.
    void DeliverTriggeredBatch(const std::vector<double>& distances, double periodMs = 1, int32_t face = 0,
                               const std::array<double, 4>& quaternion = {1, 0, 0, 0});

    testsupport::TempFolder folder{"kelt-qbk-probe"};
    std::vector<std::byte> specs;
    sProbeChangeSensor sensor;
    cScannerFactory scanners;
    cProbeChangeBox box;
    platform::RecordingSoundOutput sounds;
    uint8_t changed = 0;
    int32_t profiles = 2;
    int triggeredPoses = 0;  // the triggered poses delivered so far
};

sQBKTarget QBKTestTarget(int32_t type, const std::u16string& key, const std::u16string& name);

}  // namespace qbktest
