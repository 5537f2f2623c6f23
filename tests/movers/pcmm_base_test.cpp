// The default behaviour of every operation of the mover base, on a bare mover.
#include <gmock/gmock.h>

#include <functional>

#include "tests/foundation/global_log_capture.h"
#include "tests/movers/mover_fixture.h"

namespace moverstest {
namespace {

constexpr uint64_t kNotImplemented = ORX_ERROR_NOT_IMPLEMENTED;

// One row of the table of defaults. Result codes and bools are both widened to uint64_t so that
// they fit one signature; true becomes 1, and false and the success code both become 0.
struct BaseCase {
    const char* operation;
    std::function<uint64_t(BareMover&)> call;
    uint64_t expected;
};

class PcmmBaseTest : public MoverFixture {};

// Runs the whole table on one mover, in order, so an entry sees what earlier ones left behind. An
// operation that starts to keep state or gains real behaviour in the base can therefore affect
// rows further down, not just its own.
TEST_F(PcmmBaseTest, EveryOperationHasItsDefaultResult)
{
    std::string text;
    uint32_t word = 0;
    uint8_t byte = 0;
    // The 7, the "stale" profile and the single byte in blob are leftovers planted on purpose: the
    // checks after the loop demand that failing calls clear them.
    uint32_t count = 7;
    std::vector<std::string> profiles{"stale"};
    std::vector<std::byte> blob{std::byte{1}};
    sMoverFrame frame;
    const std::vector<BaseCase> cases = {
        {"PreparePCMM", [&](BareMover& m) { return m.PreparePCMM(settings); }, 0},
        {"ApplySettingsChanges", [](BareMover& m) { return m.ApplySettingsChanges(); }, 0},
        {"IsConnected", [](BareMover& m) { return m.IsConnected(); }, false},
        {"CloseDownArm", [](BareMover& m) { return m.CloseDownArm(); }, true},
        {"EnableRemoteMouse", [](BareMover& m) { return m.EnableRemoteMouse(false, 1); }, true},
        {"ToggleRemoteMouse", [](BareMover& m) { return m.ToggleRemoteMouse(); }, true},
        {"GetForcedProbeID", [](BareMover& m) { return m.GetForcedProbeID(); }, 0},
        {"CalibrateProbe", [](BareMover& m) { return m.CalibrateProbe(1, 2); }, 0},
        {"ResetArm", [](BareMover& m) { return m.ResetArm(); }, false},
        {"GetAvailableProbesA (no model)",
         [&](BareMover& m) {
             // The fixture sets no kinematic model, which is why both probe lists answer
             // ORX_ERROR_NOT_INITIALIZED rather than ORX_ERROR_NOT_IMPLEMENTED.
             std::vector<sProbeInfoA> probes;
             return m.GetAvailableProbesA(count, probes);
         },
         ORX_ERROR_NOT_INITIALIZED},
        {"GetAvailableProbesW (no model)",
         [&](BareMover& m) {
             std::vector<sProbeInfo> probes;
             return m.GetAvailableProbesW(count, probes);
         },
         ORX_ERROR_NOT_INITIALIZED},
        {"SetNewSpecs", [&](BareMover& m) { return m.SetNewSpecs(blob, 0, 0); }, kNotImplemented},
        {"GetSpecs", [&](BareMover& m) { return m.GetSpecs(1, blob, word, 0); }, kNotImplemented},
        {"GetPowerStatusText", [&](BareMover& m) { return m.GetPowerStatusText(text); }, kNotImplemented},
        {"GetAvailableProfilesA", [&](BareMover& m) { return m.GetAvailableProfilesA(count, profiles); },
         kNotImplemented},
        {"GetAvailableProfilesW", [&](BareMover& m) { return m.GetAvailableProfilesW(count, profiles); },
         kNotImplemented},
        {"DisplaySetup", [](BareMover& m) { return m.DisplaySetup(); }, false},
        {"BoostFrequency", [](BareMover& m) { return m.BoostFrequency(); }, false},
        {"GetReferenceHolder", [](BareMover& m) { return m.GetReferenceHolder() == nullptr; }, true},
        {"SelectProfile", [](BareMover& m) { return m.SelectProfile(0); }, kNotImplemented},
        {"GetProbeModeFlags", [](BareMover& m) { return m.GetProbeModeFlags(); }, 1},
        {"SupportsHapticFeedback", [](BareMover& m) { return m.SupportsHapticFeedback(); }, false},
        {"HapticFeedback", [](BareMover& m) { return m.HapticFeedback(100); }, 0},
        {"EnableLaserTracking(off)", [](BareMover& m) { return m.EnableLaserTracking(false); }, 0},
        {"GetMoverStatistics", [&](BareMover& m) { return m.GetMoverStatistics(text); }, kNotImplemented},
        {"SensorOnOff", [](BareMover& m) { return m.SensorOnOff(true); }, kNotImplemented},
        {"SensorStatus", [&](BareMover& m) { return m.SensorStatus(byte, byte); }, kNotImplemented},
        {"GetMeasurementStatus", [&](BareMover& m) { return m.GetMeasurementStatus(text, word); },
         kNotImplemented},
        {"GetMeasurementState", [&](BareMover& m) { return m.GetMeasurementState(word); }, kNotImplemented},
        {"GetTargetStatus", [&](BareMover& m) { return m.GetTargetStatus(text); }, kNotImplemented},
        // Without scanning settings of a scanner there is no profile to select.
        {"Scanning_SelectProfile", [](BareMover& m) { return m.Scanning_SelectProfile("Custom.A", false); },
         ORX_ERROR_UNKNOWN},
        {"GetMoverData", [](BareMover& m) { return m.GetMoverData(); }, false},
        {"GetProbeData (no model)", [](BareMover& m) { return m.GetProbeData(); }, false},
        {"ManageProbeChange", [&](BareMover& m) { return m.ManageProbeChange(byte); }, false},
        {"Kinetra_Init", [](BareMover& m) { return m.Kinetra_Init(); }, kNotImplemented},
        {"UpdateIdleTime", [](BareMover& m) { return m.UpdateIdleTime(); }, true},
        {"Scanning_EnableTriggering", [](BareMover& m) { return m.Scanning_EnableTriggering(); },
         kNotImplemented},
        {"Scanning_DisableTriggering", [](BareMover& m) { return m.Scanning_DisableTriggering(); },
         kNotImplemented},
        {"Scanning_FlushMoverEvents", [](BareMover& m) { return m.Scanning_FlushMoverEvents(); },
         kNotImplemented},
        {"Scanning_IsTriggeredPosAvailable",
         [&](BareMover& m) { return m.Scanning_IsTriggeredPosAvailable(byte); }, kNotImplemented},
        {"Scanning_MoverProvidesTriggerCounter",
         [&](BareMover& m) { return m.Scanning_MoverProvidesTriggerCounter(byte); }, kNotImplemented},
        {"Scanning_SetTriggerGenerator", [](BareMover& m) { return m.Scanning_SetTriggerGenerator(20); },
         kNotImplemented},
        {"Scanning_FeedMoverFrame", [&](BareMover& m) { return m.Scanning_FeedMoverFrame(1, frame); },
         kNotImplemented},
        {"Scanning_GetButtonStates",
         [&](BareMover& m) { return m.Scanning_GetButtonStates(byte, byte, byte, byte); }, kNotImplemented},
        {"Scanning_DequeueNextSyncedMoverFrame",
         [&](BareMover& m) { return m.Scanning_DequeueNextSyncedMoverFrame(byte); }, kNotImplemented},
        {"UpdateMovementSpeed(null)", [](BareMover& m) { return m.UpdateMovementSpeed(nullptr); }, 0},
    };
    // EXPECT lets the loop go on after a mismatch, so one run names each operation whose default
    // has changed.
    for (const BaseCase& c : cases) {
        EXPECT_EQ(c.call(*mover), c.expected) << c.operation;
    }
    // The probe lists and the profile lists share this variable, which has to have gone from 7 to
    // 0 by now.
    EXPECT_EQ(count, 0u) << "a failing list operation gives no count";
    EXPECT_TRUE(profiles.empty());
    // A caller that overlooks the error code finds an empty blob rather than the byte it held
    // before.
    EXPECT_TRUE(blob.empty()) << "no stale specs are handed back";
}

TEST_F(PcmmBaseTest, TextOperationsGiveTheirDefaults)
{
    // The outputs start with values that differ from the defaults, so the checks show that
    // GetStatusText writes all three of them and does not merely leave them alone.
    bool show = true;
    std::string text = "old";
    uint32_t icon = 9;
    EXPECT_EQ(mover->GetStatusText(show, text, icon), 0u);
    EXPECT_FALSE(show);
    EXPECT_EQ(text, "");
    EXPECT_EQ(icon, 0u);
    // The error comes with a text all the same: the old content is replaced by "?", so a caller
    // that displays it regardless shows no stale status.
    EXPECT_EQ(mover->GetPowerStatusText(text), ORX_ERROR_NOT_IMPLEMENTED);
    EXPECT_EQ(text, "?");
    // The base adds nothing of its own here; its text equals that of the free function for the
    // same code.
    EXPECT_EQ(mover->GetErrorText(ORX_ERROR_NOT_IMPLEMENTED), GetErrorText(ORX_ERROR_NOT_IMPLEMENTED));
    // Having no reference holder gives an empty name and not a failure.
    EXPECT_EQ(mover->GetCurrentReferenceName(), "");
}

TEST_F(PcmmBaseTest, ForcedProbeIdIsKept)
{
    // This ID needs 37 bits. Cut to 32 it would come back as 0x34567890, so the test also guards
    // the width of the stored value.
    mover->SetForcedProbeID(0x1234567890ull);
    EXPECT_EQ(mover->GetForcedProbeID(), 0x1234567890ull);
}

TEST_F(PcmmBaseTest, PrepareClearsTheConnectionUntilTheNextGoodRead)
{
    // Set first so that the false below has to come from PreparePCMM; a mover that was never
    // connected would answer false anyway.
    mover->SetCommunicationOK(true);
    EXPECT_EQ(mover->PreparePCMM(settings), 0u);
    EXPECT_FALSE(mover->IsConnected());
}

// Resetting a record sets its mover type to -1, so closing down has to put the type back
// afterwards, in the live record and in the snapshot alike. Code that identifies the mover by its
// record can still do so after the arm is closed.
TEST_F(PcmmBaseTest, CloseDownClearsBothRecordsAndKeepsTheMoverType)
{
    // Sets the mover's own type and not the one in the record, so the value found in both records
    // below must have been written there by the mover.
    mover->SetMoverType(MOVER_TRACKER_MX);
    mover->Live().ArmInfo.dwSerialNumber = 77;
    sMachineState copy;
    // Carries serial number 77 into the snapshot as well; otherwise only the live record would
    // have something to clear.
    mover->GetData(&copy);
    EXPECT_TRUE(mover->CloseDownArm());
    auto snapshot = std::make_unique<sMachineState>();
    ASSERT_TRUE(mover->GetDataSnapshot(snapshot.get()));
    EXPECT_EQ(snapshot->ArmInfo.dwSerialNumber, 0u);
    EXPECT_EQ(snapshot->ArmInfo.nMoverType, MOVER_TRACKER_MX);
    auto live = std::make_unique<sMachineState>();
    ASSERT_TRUE(mover->GetLiveData(live.get()));
    EXPECT_EQ(live->ArmInfo.nMoverType, MOVER_TRACKER_MX);
}

// Follows one field through three places: the live record, the mover's snapshot and the caller's
// copy. The live value goes from 5 to 6 after the read, yet both the copy already taken and a
// newly fetched one show 5.
TEST_F(PcmmBaseTest, SnapshotIsACopyThatLaterReadsDoNotChange)
{
    mover->Live().ArmInfo.dwSerialNumber = 5;
    // Null asks for no copy; the call is made only to move the live record into the snapshot.
    mover->GetData(nullptr);
    auto snapshot = std::make_unique<sMachineState>();
    mover->GetDataSnapshot(snapshot.get());
    mover->Live().ArmInfo.dwSerialNumber = 6;
    EXPECT_EQ(snapshot->ArmInfo.dwSerialNumber, 5u);
    // Fetched again without a GetData in between, so the snapshot itself is tested here and not
    // just the copy from before.
    mover->GetDataSnapshot(snapshot.get());
    EXPECT_EQ(snapshot->ArmInfo.dwSerialNumber, 5u) << "the snapshot moves only at the end of a read";
}

TEST_F(PcmmBaseTest, ReferenceHolderNameAndReplacement)
{
    // Ownership of the holder passes to the mover, which answers with the holder's name from now
    // on.
    mover->ReplaceReferenceHolder(std::make_unique<NamedReferenceHolder>("Part A"));
    EXPECT_EQ(mover->GetCurrentReferenceName(), "Part A");
    mover->SetKinematics(std::make_unique<FakeKinematics>());
    // Freeing the model also drops the reference holder, so the name falls back to the empty text
    // of a mover without one. A holder needed after a new model is set up has to be installed
    // again.
    mover->Kinetra_Free();
    EXPECT_EQ(mover->GetCurrentReferenceName(), "") << "the holder goes with the model";
}

TEST_F(PcmmBaseTest, LastErrorTextRoundTrips)
{
    mover->SetLastErrorText("Connection refused");
    std::string text;
    // The comparison is on the returned value, not on the argument.
    EXPECT_EQ(mover->GetLastErrorText(text), "Connection refused");
}

// The flag belongs to the fixture and starts out false; the mover reaches it through the pointer
// in its context. It is atomic, so it can be set on one thread and read on another.
TEST_F(PcmmBaseTest, SignalNewDataSetsTheMainThreadFlag)
{
    mover->SignalNewData();
    EXPECT_TRUE(newData.load());
}

TEST_F(PcmmBaseTest, ProbeDiameter)
{
    // A missing output is refused with an error instead of being written through.
    EXPECT_EQ(mover->GetProbeDiameter(nullptr), ORX_ERROR_BAD_ARGUMENT);
    // The diameter comes from the current probe's data, so no kinematic model is needed. 6.0f is
    // passed through unchanged, which allows an exact comparison.
    mover->CurrentProbe().fDiameter = 6.0f;
    float diameter = 0;
    EXPECT_EQ(mover->GetProbeDiameter(&diameter), 0u);
    EXPECT_EQ(diameter, 6.0f);
}

}  // namespace
}  // namespace moverstest
