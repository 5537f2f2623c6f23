/*
 * Runs PreparePCMM against the scripted arm and checks what a connection sets, how a failing step
 * is reported and what the next attempt does. Success returns 0 and leaves the mover connected; a
 * failure returns another value, leaves a text for LastError and a data status of 0. The failure
 * table breaks the fixture's working set-up in one place per row. Some failures also raise
 * CTavero's static restore flag, which the following attempt uses up by fetching the armspecs from
 * the arm.
 */
#include <gtest/gtest.h>

#include "tests/legacyarms/tavero_fixture.h"

namespace taverotest {
namespace {

TEST_F(TaveroTest, ConnectsAndReportsTheArm)
{
    auto mover = Connected();
    EXPECT_TRUE(mover->IsConnected());
    // Kind 3 and type code 18 follow from the 5150 in the armspecs header together with its TYPE
    // 1.
    EXPECT_EQ(mover->ArmKind(), 3);
    EXPECT_EQ(mover->ArmTypeCode(), 18);
    // Model 5150 asks for a one-wire probe; none answered, so probe numbers count.
    EXPECT_EQ(arm->CallCount("GetOneWireProbeID"), 1);
    EXPECT_FALSE(mover->OneWire());
    // The arm's own date, 07/15/09, is read month first with the year taken as 2009. It wins over
    // the header's 03/02/11.
    EXPECT_EQ(mover->LastCalibrationDate().wYear, 2009);
    EXPECT_EQ(mover->LastCalibrationDate().wMonth, 7);
    EXPECT_EQ(mover->LastCalibrationDate().wDay, 15);
    sMachineState state{};
    mover->GetLiveData(&state);
    // EXPECT_EQ binds its arguments by reference; the unary plus passes a plain copy of the field
    // instead, and a pointer in the case of the text array.
    EXPECT_EQ(+state.ArmInfo.dwDataStatus, 1u);
    EXPECT_EQ(+state.ArmInfo.bAllAxesReset, 1);
    EXPECT_EQ(+state.ArmInfo.nMoverType, MOVER_TAVERO_USB);
    EXPECT_EQ(+state.ArmInfo.wszStatusText, std::u16string(u"T10080"));
    // The connection sound (6) and the lights switched off.
    ASSERT_FALSE(arm->Tones().empty());
    EXPECT_EQ(arm->Tones().back(), (sTaveroTone{420, 800}));
    EXPECT_EQ(arm->Outputs(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 4}, {1, 4}}));
}

TEST_F(TaveroTest, CalibrationDateFallsBackToTheHeaderLine)
{
    sTaveroArmIdentity identity = arm->Identity();
    // Not a date, so the header line LastCal=03/02/11 has to supply one: 2 March 2011.
    identity.strLastCalDate = "unknown";
    arm->SetIdentity(identity);
    auto mover = Connected();
    EXPECT_EQ(mover->LastCalibrationDate().wYear, 2011);
    EXPECT_EQ(mover->LastCalibrationDate().wMonth, 3);
    EXPECT_EQ(mover->LastCalibrationDate().wDay, 2);
}

TEST_F(TaveroTest, WifiMoverConnectsOverConnectionTypeTwoAndReportsFour)
{
    settings.m_Arm.eType = MOVER_TAVERO_WIFI;
    // Without the USB firmware: Wi-Fi needs none.
    std::filesystem::remove(kelt / "dovalt.hex");
    // The mover takes ownership of the arm object, so this pointer is good only while the mover
    // keeps it.
    CVelcx* object = nullptr;
    sTaveroOptions options;
    options.makeArm = [&] {
        auto made = std::make_unique<CVelcx>(arm);
        object = made.get();
        return made;
    };
    CTavero mover(context, std::move(options));
    ASSERT_EQ(mover.PreparePCMM(settings), 0u) << LastError(mover);
    EXPECT_EQ(object->m_nCommType, CVelcx::COMM_WIFI);
    // A caller may pass null to run a cycle without taking the state; the result is then read
    // through GetLiveData.
    ASSERT_TRUE(mover.GetData(nullptr));
    sMachineState state{};
    mover.GetLiveData(&state);
    // The state carries the USB type although the settings ask for the Wi-Fi one.
    EXPECT_EQ(+state.ArmInfo.nMoverType, MOVER_TAVERO_USB);
}

TEST_F(TaveroTest, SevenAxisArmGetsModelSixAndResetMask7F)
{
    WriteArmspecs("Tavero 5150-0001\n", 1, 7);
    arm->SetResetDone(false);
    // The arm does not report its reset as done here, so the cancel is what ends the attempt.
    dialogs.bCancel = true;
    auto mover = MakeMover();
    EXPECT_NE(mover->PreparePCMM(settings), 0u);
    // One bit for each axis: seven axes give bits 0 to 6, which is 0x7F.
    EXPECT_EQ(dialogs.dwLastMask, 0x7Fu);
    sMachineState state{};
    mover->GetLiveData(&state);
    // The arm model is already in the live data although the attempt failed later, at the reset.
    // The model number 5150 alone would give 5; the seventh axis makes it 6.
    EXPECT_EQ(+state.ArmInfo.nArmModel, 6);
}

TEST_F(TaveroTest, CloseDownThenPrepareFindsNoArmObject)
{
    auto mover = Connected();
    EXPECT_TRUE(mover->CloseDownArm());
    EXPECT_FALSE(mover->IsConnected());
    // Closing down drops the arm object, and PreparePCMM does not make another one. A failed
    // attempt, in contrast, keeps the object for the next try.
    EXPECT_NE(mover->PreparePCMM(settings), 0u);
    EXPECT_EQ(LastError(*mover), "m_pArm is null!");
}

// One way to make PreparePCMM fail. The name becomes part of the test's name, so it must be unique
// and hold only letters and digits.
struct sFailureCase {
    const char* name;
    // Runs after SetUp and before the mover is made, so it can change files, registry, arm and
    // settings alike.
    std::function<void(TaveroTest&, cScriptedTaveroArm&, CKeltSettings&)> arrange;
    std::string message;
    bool setsRestoreFlag;
};

// The arrange functions are not members of the fixture and can't reach its protected parts, so
// this class opens the few they need. Their static_cast from TaveroTest holds because
// FailsWithItsMessage passes itself, which is always of this type.
class TaveroFailureTest : public TaveroTest, public ::testing::WithParamInterface<sFailureCase> {
public:
    void WriteArmspecsText(const std::string& header, int type, int axes)
    {
        WriteArmspecs(header, type, axes);
    }
    std::filesystem::path Suite() const { return suite; }
    std::filesystem::path Kelt() const { return kelt; }
    void Cancel() { dialogs.bCancel = true; }
};

TEST_P(TaveroFailureTest, FailsWithItsMessage)
{
    const sFailureCase& c = GetParam();
    c.arrange(*this, *arm, settings);
    auto mover = MakeMover();
    EXPECT_NE(mover->PreparePCMM(settings), 0u);
    EXPECT_EQ(LastError(*mover), c.message);
    EXPECT_FALSE(mover->IsConnected());
    // SetUp cleared the flag, so a set flag can only come from this attempt.
    EXPECT_EQ(CTavero::RestoreFlag(), c.setsRestoreFlag);
    sMachineState state{};
    mover->GetLiveData(&state);
    EXPECT_EQ(+state.ArmInfo.dwDataStatus, 0u);
}

// Changes a copy of the present identity, so that the calibration date stays. The default
// generation '2' is the one that SetUp gives the arm.
void SetSerial(cScriptedTaveroArm& arm, const std::string& serial, uint8_t generation = '2')
{
    sTaveroArmIdentity identity = arm.Identity();
    identity.strSerialNumber = serial;
    identity.btGeneration = generation;
    arm.SetIdentity(identity);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, TaveroFailureTest,
    ::testing::Values(
        sFailureCase{"NoDirectory",
                     [](TaveroTest&, cScriptedTaveroArm&, CKeltSettings&) {
                         cRegistryKey key;
                         key.Create(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Halvik\\Kelt\\WinKelt\\General");
                         // The value exists but holds blanks alone, which counts as empty.
                         key.WriteCString("Directory", "   ", true);
                     },
                     "SOFTWARE\\Halvik\\Kelt\\WinKelt\\General\\Directory is empty. Re-install Kelt", false},
        sFailureCase{
            "NoFirmwareFolder",
            [](TaveroTest&, cScriptedTaveroArm&, CKeltSettings& s) { s.m_Directories.sKelt.clear(); },
            "USB firmware path is empty; Kelt may not be installed properly.", false},
        sFailureCase{"NoFirmware",
                     [](TaveroTest& fixture, cScriptedTaveroArm&, CKeltSettings&) {
                         std::filesystem::remove(static_cast<TaveroFailureTest&>(fixture).Kelt() /
                                                 "dovalt.hex");
                     },
                     "T10210", false},
        sFailureCase{
            "OpenFails",
            [](TaveroTest&, cScriptedTaveroArm& a, CKeltSettings&) { a.FailCall("OpenEasy", 1, 0x1234); },
            "T10209 %s (0x1234)", false},
        sFailureCase{"NoArmdata",
                     [](TaveroTest& fixture, cScriptedTaveroArm&, CKeltSettings&) {
                         std::filesystem::remove_all(static_cast<TaveroFailureTest&>(fixture).Suite() /
                                                     "armdata");
                     },
                     "Zyde open failed", false},
        sFailureCase{"NoProbeOne",
                     [](TaveroTest& fixture, cScriptedTaveroArm&, CKeltSettings&) {
                         std::filesystem::remove(static_cast<TaveroFailureTest&>(fixture).Suite() /
                                                 "armdata" / "probe.1");
                     },
                     "Loading Probe.1 failed; it may be missing from the armdata folder.", false},
        sFailureCase{"ControllerFails",
                     [](TaveroTest&, cScriptedTaveroArm& a, CKeltSettings&) {
                         // The code appears in the text as lower-case hex without a prefix: 0xAB
                         // gives "ab". This failure raises the restore flag, while a failed
                         // OpenEasy does not.
                         a.FailCall("InitializeController", 1, 0xAB);
                     },
                     "InitializeController failed. Error ab", true},
        sFailureCase{"OldGenerationFor5050",
                     [](TaveroTest& fixture, cScriptedTaveroArm& a, CKeltSettings&) {
                         static_cast<TaveroFailureTest&>(fixture).WriteArmspecsText("Tavero 5050-0001\n", 1,
                                                                                    6);
                         // The serial number agrees with the 5050 header, so it is generation '1'
                         // alone that makes the armspecs wrong.
                         SetSerial(a, "5050-0001", '1');
                     },
                     "Wrong armspecs found", true},
        sFailureCase{
            "NewGenerationFor5150",
            [](TaveroTest&, cScriptedTaveroArm& a, CKeltSettings&) { SetSerial(a, "5150-0001", '3'); },
            "Wrong armspecs found", true},
        sFailureCase{"SerialOfAnotherModel",
                     [](TaveroTest&, cScriptedTaveroArm& a, CKeltSettings&) { SetSerial(a, "  5160-0001"); },
                     "Wrong armspecs found", true},
        sFailureCase{"ResetCancelled",
                     [](TaveroTest& fixture, cScriptedTaveroArm& a, CKeltSettings&) {
                         // An operator's cancel says nothing against the armspecs, so the restore
                         // flag stays clear.
                         a.SetResetDone(false);
                         static_cast<TaveroFailureTest&>(fixture).Cancel();
                     },
                     "Reset cancelled !", false}),
    [](const ::testing::TestParamInfo<sFailureCase>& param) { return param.param.name; });

TEST_F(TaveroTest, RepeatedFailureIsKeptOnce)
{
    // With a count of -1 the call keeps failing for both attempts, until the count of 0 further
    // down ends it.
    arm->FailCall("OpenEasy", -1, 0x77);
    auto mover = MakeMover();
    EXPECT_NE(mover->PreparePCMM(settings), 0u);
    EXPECT_NE(mover->PreparePCMM(settings), 0u);
    // Two attempts failed with the same text, and it appears once, not twice in a row.
    EXPECT_EQ(LastError(*mover), "T10209 %s (0x77)");
    // The arm object may be opened again after a failed attempt.
    arm->FailCall("OpenEasy", 0);
    EXPECT_EQ(mover->PreparePCMM(settings), 0u) << LastError(*mover);
    // A successful attempt clears the text of the earlier failures.
    EXPECT_EQ(LastError(*mover), "");
}

TEST_F(TaveroTest, TheNextAttemptRestoresTheArmspecsFromTheArm)
{
    sTaveroArmIdentity identity = arm->Identity();
    // Does not fit model 5150 in the header, so the first attempt ends with wrong armspecs and
    // raises the restore flag.
    identity.strSerialNumber = "4000-0001";
    arm->SetIdentity(identity);
    auto mover = MakeMover();
    EXPECT_NE(mover->PreparePCMM(settings), 0u);
    // The attempt that finds the mismatch does not fetch anything itself; it leaves that to the
    // next one.
    EXPECT_EQ(arm->CallCount("GetArmspecsFromArm"), 0);
    EXPECT_TRUE(CTavero::RestoreFlag());
    identity.strSerialNumber = "5150-0001";
    arm->SetIdentity(identity);
    EXPECT_EQ(mover->PreparePCMM(settings), 0u) << LastError(*mover);
    EXPECT_EQ(arm->CallCount("GetArmspecsFromArm"), 1);
    EXPECT_FALSE(CTavero::RestoreFlag());
    // Consumed: a third attempt does not restore again.
    EXPECT_EQ(mover->PreparePCMM(settings), 0u);
    EXPECT_EQ(arm->CallCount("GetArmspecsFromArm"), 1);
}

TEST_F(TaveroTest, AHeaderWithoutModelDigitsSkipsTheSerialComparison)
{
    WriteArmspecs("Tavero arm\nno model here\n", 1, 6);
    sTaveroArmIdentity identity = arm->Identity();
    // Would be refused beside a header with a model number. Without digits in the header there is
    // no model to compare it with.
    identity.strSerialNumber = "XYZ";
    arm->SetIdentity(identity);
    auto mover = Connected();
    EXPECT_FALSE(CTavero::RestoreFlag());
}

TEST_F(TaveroTest, SerialNumberFromTheCalibrationFileWhenTheArmHasNone)
{
    sTaveroArmIdentity identity = arm->Identity();
    identity.strSerialNumber.clear();
    arm->SetIdentity(identity);
    std::filesystem::create_directories(suite / "Calibrat");
    // The serial number stands on the sixth line behind a label; five filler lines put it there.
    // The label must not end up in the reported number.
    std::ofstream(suite / "Calibrat" / "Calibrat.cfg") << "1\n2\n3\n4\n5\nSerial: 5150-0042\n";
    auto mover = Connected();
    sMachineState state{};
    ASSERT_TRUE(mover->GetData(&state));
    EXPECT_EQ(std::u16string(state.ArmInfo.wszSerialNumber), u"5150-0042");
}

TEST_F(TaveroTest, SettingsChangeSetsTheVolume)
{
    auto mover = Connected();
    settings.m_Arm.dwPlaybackVolume = 55;
    EXPECT_EQ(mover->ApplySettingsChanges(), 0u);
    // The count runs from the start of the connection, so it takes in the volume set there as well
    // as the one set for the change.
    EXPECT_EQ(arm->CallCount("SetSpeakerVolume"), 2);
}

}  // namespace
}  // namespace taverotest
