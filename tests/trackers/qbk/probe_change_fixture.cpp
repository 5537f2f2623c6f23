/*
 * Implements the scripted surroundings in which a mover changes its probe: a scanner with a
 * settable sensor, a recording message box, and a fixture that wires both into the mover's
 * context. A test normally calls Ready, adds a target, selects it and runs the change, then looks
 * at the recorded sounds, notices and sensor accesses. Scanner and box reach back into fixture
 * members, so the mover has to go before them.
 */
#include "tests/trackers/qbk/probe_change_fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <future>

#include "sim/specs/simulated_arm_specs.h"
#include "tests/support/test_translations.h"
#include "tests/trackers/qbk/recording_owner.h"

namespace qbktest {

ResultCode cProbeChangeScanner::Init()
{
    if (const ResultCode code = cScriptedScanner::Init(); code != 0) return code;
    // The sensor type occupies the last four bytes of the description. It is written after the
    // base Init has succeeded, so the base cannot overwrite it.
    std::memcpy(m_ScannerDescription.data() + m_ScannerDescription.size() - sizeof(int32_t),
                &m_sensor.sensorType, sizeof(int32_t));
    return 0;
}

ResultCode cProbeChangeScanner::GetSensorMemoryContent(std::vector<uint8_t>& content)
{
    // Failed reads count as well, and they leave the caller's buffer untouched.
    ++m_sensor.reads;
    if (m_sensor.readResult != 0) return m_sensor.readResult;
    content = m_sensor.memory;
    return 0;
}

ResultCode cProbeChangeScanner::SetSensorMemoryContent(const std::vector<uint8_t>& content)
{
    // The history keeps each write, while memory holds the latest, so a later read returns what
    // was written.
    m_sensor.writes.push_back(content);
    m_sensor.memory = content;
    return 0;
}

int cProbeChangeBox::Show(const std::string& text, const std::string&, uint32_t)
{
    // A modal box adds its text to the notices but no caption or flags, so the lists line up by
    // index only while modal is 0.
    ++modal;
    notices.push_back(text);
    return 1;
}

void cProbeChangeBox::Notify(const std::string& text, const std::string& caption, uint32_t boxFlags)
{
    notices.push_back(text);
    captions.push_back(caption);
    flags.push_back(boxFlags);
    // The record lock is recursive: only another thread tells whether it is held.
    cTestQBKMover* owner = mover;
    // Waiting for the result here keeps the caller inside Notify while the other thread tries the
    // lock, so the answer describes the moment of the notice. The box needs its mover set by then,
    // which MakeMover does.
    recordLockFree.push_back(
        std::async(std::launch::async, [owner] { return owner->RecordLockFree(); }).get());
}

QBKProbeChangeTest::QBKProbeChangeTest()
{
    testsupport::LoadTestTranslations({10003, 10254}, "qbk-probe-change.trans");
    specs = sim::specs::MakeSimulatedArmSpecs().factorySpecs;
    // The sensor starts with the same bytes as the default specs files written below; a test that
    // wants a difference changes sensor.memory.
    sensor.memory.resize(specs.size());
    std::memcpy(sensor.memory.data(), specs.data(), specs.size());
    // Each scanner made here refers to the fixture's sensor, so a test can change the script after
    // the scanner exists.
    scanners.Register(PROBE_TYPE_TRACKER_SCANNER, [this](int32_t, const sScannerServices& services) {
        return std::make_unique<cProbeChangeScanner>(services, sensor);
    });
    context->pScannerFactory = &scanners;
    context->pMessageBox = &box;
    settings.m_Directories.sFactorySpecs = folder.Path().string();
    settings.m_Directories.sArmSpecsFiles.clear();
    settings.m_Directories.sSoundFiles = folder.Path().string();
    platform::SetCurrentSoundOutput(&sounds);
    std::filesystem::create_directories(folder.Path() / "Movers");
    for (const char* name : {"ZX410+WVN.sb", "ZX410+WVN-XL.sb"})
        std::ofstream(DefaultSpecsFile(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(specs.data()), static_cast<std::streamsize>(specs.size()));
}

QBKProbeChangeTest::~QBKProbeChangeTest()
{
    // Members of this class are destroyed before those of its base, which holds the mover. Without
    // the reset the mover would outlive the sensor, the box and the sound output it uses.
    mover.reset();
    platform::SetCurrentSoundOutput(nullptr);
}

std::unique_ptr<cTestQBKMover> QBKProbeChangeTest::MakeMover()
{
    auto made = std::make_unique<cProbeChangeMover>(*context, sQBKTrackerMoverOptions{KELT_QBK_LIBRARY});
    box.mover = made.get();
    return made;
}

cProbeChangeMover& QBKProbeChangeTest::Ready()
{
    NewMover();
    EXPECT_EQ(mover->PreparePCMM(settings), 0u) << mover->LastError();
    // Sounds played during preparation are dropped, so a test sees only those of its own steps.
    Mover().sounds.clear();
    return Mover();
}

void QBKProbeChangeTest::AddTarget(const sQBKTarget& target)
{
    StoreTarget(target);
    ScriptTarget(target);
}

void QBKProbeChangeTest::ScriptTarget(const sQBKTarget& target)
{
    // The script carries pointers into the target's strings, so the target must stay alive during
    // the call.
    QBKScriptedTarget scripted{};
    scripted.kind = static_cast<uint32_t>(target.mProbeType);
    scripted.guid = target.mIdentifier.c_str();
    scripted.name = target.mName.c_str();
    scripted.probeNumberText = target.mProbeNumberText.c_str();
    library.addTarget(&scripted);
}

bool QBKProbeChangeTest::SelectAndChange(const std::u16string& key)
{
    SelectTarget(key);
    return RunProbeChange();
}

bool QBKProbeChangeTest::RunProbeChange()
{
    // Cleared first, so the flag reflects this run and not an earlier one.
    changed = 0;
    return mover->ManageProbeChange(changed);
}

void QBKProbeChangeTest::ChangeToScanner()
{
    library.setProfiles(profiles, 1);
    AddTarget(QBKTestTarget(PROBE_TYPE_TRACKER_SCANNER, u"{scanner}", u"WVN"));
    if (!SelectAndChange(u"{scanner}")) {
        // Notices raised by this extra cycle also appear in the failure message.
        mover->GetData(nullptr);
        FAIL() << "the probe change failed: " << ::testing::PrintToString(box.notices);
    }
    ASSERT_EQ(Mover().Probe().nProbeType, PROBE_TYPE_TRACKER_SCANNER);
}

std::filesystem::path QBKProbeChangeTest::DefaultSpecsFile(const std::string& name) const
{
    return folder.Path() / "Movers" / name;
}

void QBKProbeChangeTest::DeliverTriggeredBatch(const std::vector<double>& distances, double periodMs,
                                               int32_t face, const std::array<double, 4>& quaternion)
{
    // 2026-03-04 12:00:00.000 as an OLE date, and one millisecond.
    constexpr double noon = 46085.5;
    constexpr double millisecond = 1.0 / 86400000.0;
    // The poses own the references and items only borrows the pointers, so both lists stay in
    // scope until the event has been raised.
    std::vector<cComPtr<qbk::IUnknown>> poses;
    std::vector<qbk::IUnknown*> items;
    for (const double distance : distances) {
        QBKScriptedMeasurement m{};
        m.kind = QBK_MEASUREMENT_TRIGGERED;
        // The counter runs on across batches, keeping times increasing: at a 100 ms period, the
        // first pose of a second batch of three is the fourth, 400 ms after noon.
        m.date = noon + static_cast<double>(++triggeredPoses) * periodMs * millisecond;
        m.xyz[2] = distance;  // alpha 0, beta 0: straight along z
        std::copy(quaternion.begin(), quaternion.end(), std::begin(m.quaternion));
        m.probeFaceId = face;
        // Only the first pose of the whole test carries COM's true (-1); a later batch continues
        // the series.
        m.firstMeasurement = triggeredPoses == 1 ? -1 : 0;
        poses.push_back(library.Measurement(m));
        items.push_back(poses.back().Get());
    }
    cComPtr<qbk::IUnknown> collection;
    ASSERT_EQ(library.createTriggeredCollection(items.data(), static_cast<uint32_t>(items.size()),
                                                collection.Put()),
              qbk::S_Ok);
    // The event takes two objects; the first is null and the second is the batch.
    const qbk::EventArg args[] = {Object(nullptr), Object(collection.Get())};
    uint32_t sinks = 0;
    ASSERT_EQ(library.raiseTrackerEvent("Profile", 1, args, 2, &sinks), qbk::S_Ok);
    ASSERT_EQ(sinks, 1u);
}

sQBKTarget QBKTestTarget(int32_t type, const std::u16string& key, const std::u16string& name)
{
    sQBKTarget target;
    target.mProbeType = type;
    target.mIdentifier = key;
    target.mName = name;
    return target;
}

}  // namespace qbktest
