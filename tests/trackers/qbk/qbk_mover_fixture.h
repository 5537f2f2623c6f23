#pragma once
// The QBK tracker mover over the stand-in library, its tracker scripted afresh for
// each test, on a fake clock.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "scanners/scanner_services.h"
#include "tests/trackers/qbk/standin_library.h"
#include "trackers/qbk/qbk_tracker_mover.h"

namespace qbktest {

// The mover with its probe and its current record in reach of a test.
class cTestQBKMover : public cVentrelTrackerMoverQBK {
public:
    using cVentrelTrackerMoverQBK::cVentrelTrackerMoverQBK;
    void SetProbeType(int32_t type)
    {
        std::lock_guard lock(m_csRecord);
        m_CurrentProbe.nProbeType = type;
        m_CurrentProbe.qwProbeId = static_cast<uint64_t>(type);
        m_CurrentProbe.bScannerPresent = true;
        m_CurrentProbe.dwStatusFlags = kProbeFlagQualified | kProbeFlagQualificationAcceptable;
    }
    void SetCurrentRecord(const sQBKMeasurementRecord& record)
    {
        std::lock_guard lock(m_csCurrentRecord);
        m_CurrentRecord = record;
    }
    void SetButtons(std::array<uint8_t, 4> buttons)
    {
        std::lock_guard lock(m_csButtons);
        m_btButtons = buttons;
    }
    // Whether another thread could take the record lock now.
    bool RecordLockFree()
    {
        if (!m_csRecord.try_lock()) return false;
        m_csRecord.unlock();
        return true;
    }
    cQBKTriggeredSeries& TriggeredSeries() { return m_TriggeredSeries; }
    // Whether another thread could take the trigger lock now.
    bool TriggerLockFree()
    {
        bool free = false;
        std::thread([&] {
            if (!m_TriggeredSeries.Lock().try_lock()) return;
            m_TriggeredSeries.Lock().unlock();
            free = true;
        }).join();
        return free;
    }
    uint32_t PositionFlags()
    {
        std::lock_guard lock(m_csRecord);
        return m_pLive->Position.dwPositionFlags;
    }
    std::unique_ptr<sMachineState> Live()
    {
        auto state = std::make_unique<sMachineState>();
        GetLiveData(state.get());
        return state;
    }
    // Attaches `scanner` as the mover's scanner (targets and specs).
    void AttachScanner(std::unique_ptr<scanners::IScanner> scanner)
    {
        std::lock_guard lock(m_csRecord);
        m_pScanner = std::move(scanner);
    }
    sCurrentProbe Probe() { return CurrentProbeCopy(); }
    cComPtr<qbk::ITracker> ConnectedTracker() { return Tracker(); }
    std::string LastError()
    {
        std::string text;
        return GetLastErrorText(text);
    }
};

// The GUID text of the reflector that a prepared mover's tracker follows.
inline constexpr const char16_t* kReflectorKey = u"{5A0E0F43-0000-4000-8000-000000000020}";

class QBKMoverTest : public ::testing::Test {
protected:
    QBKMoverTest();
    ~QBKMoverTest() override;

    cTestQBKMover& NewMover();
    // The mover NewMover makes.
    virtual std::unique_ptr<cTestQBKMover> MakeMover();
    // A new mover, prepared; fails the test when the preparation fails.
    cTestQBKMover& Prepared();
    // Raises the connected tracker's measurement event with these measurements.
    void EmitMeasurements(std::initializer_list<QBKScriptedMeasurement> measurements);
    // The calls the tracker saw that start with one of `prefixes`, in order.
    std::vector<std::string> CallsStartingWith(std::initializer_list<std::string> prefixes);
    // Puts `target` into the mover's target map beside the targets stored before.
    void StoreTarget(const sQBKTarget& target);
    // The tracker's selection of `key`, the current probe not being the scanner.
    void SelectTarget(const std::u16string& key);

    StandinLibrary library;
    platform::FakeClock clock;
    CKeltSettings settings;
    std::atomic<bool> newData{false};
    std::unique_ptr<sMoverContext> context;
    std::unique_ptr<cTestQBKMover> mover;
    QBKTargetMap storedTargets;
};

// A live position measurement at (x, y, z).
QBKScriptedMeasurement LivePosition(double x, double y, double z);

}  // namespace qbktest
