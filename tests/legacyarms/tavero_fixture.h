/*
 * Sets up a temporary suite folder, registry value, settings and scripted arm before each test, so
 * that a CTavero can connect without hardware. MakeMover gives the mover a maker of CVelcx objects
 * that share this one arm, and Connected then runs PreparePCMM. Tests change files, arm or
 * settings before that call, drive the mover with Cycle, and read the outcome from the arm and the
 * fake dialogs. The mover is handed a pointer to those dialogs, so it has to be destroyed before
 * the fixture.
 */
#pragma once
// A Tavero mover over the scripted arm and a suite folder of armdata files, with
// the registry value that names the folder and a fake clock.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>

#include "foundation/registry_key.h"
#include "legacyarms/tavero.h"
#include "movers/mover_kinematics.h"
#include "platform/clock.h"
#include "sim/tavero/scripted_tavero_arm.h"
#include "tests/support/tavero_suite.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_translations.h"

namespace taverotest {

// A reset window that records its check marks and cancels when told.
class cRecordingResetView : public ui::IResetScreenView {
public:
    // Both arguments are references into cFakeDialogs: the check marks can still be read after the
    // window is gone, and a later change of the flag reaches a window that is already open.
    explicit cRecordingResetView(std::vector<int>& checked, bool& cancel)
        : m_checked(checked), m_cancel(cancel)
    {
    }
    void CheckAxis(int axis) override { m_checked.push_back(axis); }
    bool CancelPressed() override { return m_cancel; }

private:
    std::vector<int>& m_checked;
    bool& m_cancel;
};

class cFakeDialogs : public ui::ITaveroDialogs {
public:
    std::unique_ptr<ui::IResetScreenView> OpenResetScreen(uint32_t resetMask) override
    {
        ++nResetScreens;
        dwLastMask = resetMask;
        return std::make_unique<cRecordingResetView>(checked, bCancel);
    }
    // Gives no value unless the test has set an answer. A filled `shown` is the proof that the
    // set-up window ran.
    std::optional<ui::sTaveroSetupValues> RunSetup(const ui::sTaveroSetupValues& values) override
    {
        shown = values;
        return answer;
    }
    // The questions stay open until the test answers them.
    ui::ProbeFileAnswer AskProbeFile(const std::string& message) override
    {
        probeFileMessages.push_back(message);
        // A promise hands out its future once, so each question needs a new one. Replacing a
        // promise that was not answered leaves the earlier future with a broken_promise error.
        probeFile = {};
        return probeFile.get_future().share();
    }
    ui::YesNoAnswer AskYesNo(const std::string& message) override
    {
        yesNoMessages.push_back(message);
        yesNo = {};
        return yesNo.get_future().share();
    }
    int nResetScreens = 0;
    uint32_t dwLastMask = 0;
    std::vector<int> checked;
    bool bCancel = false;
    std::optional<ui::sTaveroSetupValues> shown;
    std::optional<ui::sTaveroSetupValues> answer;
    std::vector<std::string> probeFileMessages, yesNoMessages;
    std::promise<std::optional<std::string>> probeFile;
    std::promise<bool> yesNo;
};

class TaveroTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 10209 holds a format of its own, which must reach the text as it stands.
        testsupport::LoadTestTranslations({10080, 10209, 10210, 30023, 30024, 30042, 30057}, "tavero.trans",
                                          {{10209, "T10209 %s"}});
        // The flag is static and outlives a test. If it were left set, the first attempt here
        // would fetch the armspecs from the arm.
        CTavero::SetRestoreFlag(false);
        suite = folder.Path() / "suite";
        kelt = folder.Path() / "kelt";
        std::filesystem::create_directories(suite / "armdata");
        std::filesystem::create_directories(kelt);
        // A single Intel HEX end-of-file record: the firmware file is there but carries no data.
        std::ofstream(kelt / "dovalt.hex") << ":00000001FF\n";
        WriteArmspecs("Tavero 5150-0001\nLastCal=03/02/11\n", 1, 6);
        WriteProbe("probe.1", "NAME Ball 6\nBALL 6\nPCOD 0 1\nPLOC 0 1\nPLTH 1 100\nPDIA 1 6\n");
        testsupport::WriteTaveroModelFiles(suite);
        WriteProbe("probe.12",
                   "NAME Tube 12\nBEAM 16\nPCOD 0 12\nPLTH 1 150\nBMDR 1 12\nB1RX 1 1.5\nB2RX 1 2.5\n");
        cRegistryKey key;
        ASSERT_EQ(key.Create(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Halvik\\Kelt\\WinKelt\\General"), 0u);
        ASSERT_TRUE(key.WriteCString("Directory", suite.string(), true));
        settings.m_Arm.eType = MOVER_TAVERO_USB;
        settings.m_Arm.bSoundOnEvent_Enabled = true;
        settings.m_Directories.sKelt = kelt.string();
        // Kept off so that the restore test counts the fetches caused by the restore flag alone.
        settings.m_Tavero.bAlwaysLoadArmspecs = false;
        sTaveroArmIdentity identity;
        identity.btGeneration = '2';
        identity.strSerialNumber = "5150-0001";
        // Differs from the LastCal date in the armspecs header, so a test can tell which of the
        // two was used.
        identity.strLastCalDate = "07/15/09";
        arm->SetIdentity(identity);
    }
    void TearDown() override { ZydeClose(); }

    // Replaces any armspecs file written before. The header must end with a line feed, or the $$
    // that closes it would not stand on a line of its own.
    void WriteArmspecs(const std::string& header, int type, int axes)
    {
        std::ofstream(suite / "armdata" / "armspecs")
            << header << "$$\nTYPE " << type << "\nAXES " << axes << "\nARES 1000\nAFAS 3\nASNB 2\n";
    }
    void WriteProbe(const std::string& name, const std::string& text)
    {
        std::ofstream(suite / "armdata" / name) << "Serial Number :\nResult= 0.0100\n$$\n" << text;
    }
    std::unique_ptr<CTavero> MakeMover()
    {
        sTaveroOptions options;
        // Each object made wraps the same scripted arm, so its identity, planned failures and call
        // counts carry over from one arm object to the next.
        options.makeArm = [this] { return std::make_unique<CVelcx>(arm); };
        options.pDialogs = &dialogs;
        return std::make_unique<CTavero>(context, std::move(options));
    }
    // A connected mover, or a failed test.
    std::unique_ptr<CTavero> Connected()
    {
        auto mover = MakeMover();
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        // The mover is therefore returned even when connecting failed.
        EXPECT_EQ(mover->PreparePCMM(settings), 0u) << LastError(*mover);
        return mover;
    }
    sMachineState Cycle(CTavero& mover)
    {
        sMachineState state{};
        EXPECT_TRUE(mover.GetData(&state));
        return state;
    }
    static std::string LastError(CTavero& mover)
    {
        std::string text;
        return mover.GetLastErrorText(text);
    }

    testsupport::TempFolder folder;
    std::filesystem::path suite;
    std::filesystem::path kelt;
    platform::FakeClock clock;
    CKeltSettings settings;
    std::shared_ptr<cScriptedTaveroArm> arm = std::make_shared<cScriptedTaveroArm>();
    cFakeDialogs dialogs;
    // Initialised from clock and settings, so it has to stay below them.
    sMoverContext context{.clock = clock, .settings = settings};
};

}  // namespace taverotest
