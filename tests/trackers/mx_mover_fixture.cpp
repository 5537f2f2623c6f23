/*
 * Builds a mover on test doubles and drives it from the test thread, while the link talks to the
 * simulated server. StartServer and WriteSpecs come before PrepareUntilReady, which makes a mover
 * if there is none. From then on, measurements and probe changes show only after a GetData cycle,
 * which CycleUntil repeats.
 */
#include "tests/trackers/mx_mover_fixture.h"

#include <cstring>

#include "sim/specs/simulated_arm_specs.h"

namespace trackerstest {

int cRecordingMessageBox::Show(const std::string& text, const std::string&, uint32_t)
{
    // Runs before the lock is taken, so the hook may call Texts without a deadlock. The text is
    // recorded only after the hook returns.
    if (onShow) onShow();
    std::lock_guard lock(m_mutex);
    m_texts.push_back(text);
    return 1;
}

std::vector<std::string> cRecordingMessageBox::Texts() const
{
    std::lock_guard lock(m_mutex);
    return m_texts;
}

MXMoverTest::MXMoverTest()
{
    settings.m_Directories.sCommonAppData = folder.Path().string();
    settings.m_Sounds.sDefault.clear();
    context = std::make_unique<sMoverContext>(sMoverContext{.clock = clock, .settings = settings});
    context->pMessageBox = &messageBox;
    context->pNewDataFlag = &newData;
}

MXMoverTest::~MXMoverTest()
{
    // As the main loop does: the link's thread, which calls the mover, ends before
    // the mover goes.
    if (mover) mover->CloseDownArm();
    mover.reset();
    server.Stop();
}

void MXMoverTest::StartServer(const simtracker::sSimTrackerConfig& config)
{
    tracker.SetConfig(config);
    ASSERT_TRUE(server.Start());
    settings.m_LaserTracker.sIPAddress = "127.0.0.1";
    settings.m_LaserTracker.wIPPort = server.Port();
}

void MXMoverTest::WriteSpecs()
{
    std::string error;
    ASSERT_EQ(sim::specs::WriteTrackerSpecsFile(folder.Path() / "ArmSpecs", error), 0u) << error;
}

cTestTrackerMover& MXMoverTest::NewMover(bool withScanner)
{
    // The old mover is destroyed before its successor takes over the same context and widget.
    mover.reset();
    sMXTrackerMoverOptions options{.socketFactory = sockets.Factory(), .pWidget = &widget};
    // Without a scanner the factory stays empty, and a change to the scanning profile fails with
    // "Not implemented".
    if (withScanner) {
        options.makeScanner = [this]() -> std::unique_ptr<scanners::IScanner> {
            return std::make_unique<cScriptedScanner>(
                sScannerServices{clock, scanningSettings, scannerLevel});
        };
    }
    mover = std::make_unique<cTestTrackerMover>(*context, std::move(options));
    return *mover;
}

void MXMoverTest::PrepareUntilReady()
{
    if (!mover) NewMover();
    ASSERT_EQ(mover->PreparePCMM(settings), 0u);
    ASSERT_TRUE(WaitForStep(MX_STEP_READY)) << mover->GetStepText();
}

bool MXMoverTest::WaitForStep(int32_t step)
{
    // The link's pauses and polls run on the fake clock: it moves on as real time does
    // while the test waits, so a link that polls for a change sees it.
    return trackerlinktest::WaitUntil([&] {
        // The step is checked first, so a step already reached costs no fake time.
        if (mover->GetStep() == step) return true;
        clock.Advance(std::chrono::milliseconds(1));
        return false;
    });
}

bool MXMoverTest::CycleUntil(const std::function<bool()>& condition)
{
    // Each poll runs a cycle before it checks, so at least one cycle runs even if the condition
    // already holds.
    return trackerlinktest::WaitUntil([&] {
        mover->GetData(nullptr);
        return condition();
    });
}

std::unique_ptr<sMachineState> MXMoverTest::Live()
{
    auto state = std::make_unique<sMachineState>();
    mover->GetLiveData(state.get());
    return state;
}

sMXMeasurementRecord Record(int32_t kind)
{
    sMXMeasurementRecord record;
    record.lKind = kind;
    return record;
}

// Offsets count from the start of the record, whose data begins at offset 4, so recordOffset must
// be at least 4. A double at offset 12 fills data[8] to data[15]. The copy needs no alignment.
void Put(sMXMeasurementRecord& record, std::size_t recordOffset, double value)
{
    std::memcpy(record.data.data() + recordOffset - 4, &value, sizeof value);
}

void Put(sMXMeasurementRecord& record, std::size_t recordOffset, int32_t value)
{
    std::memcpy(record.data.data() + recordOffset - 4, &value, sizeof value);
}

}  // namespace trackerstest
