// Connecting the Quolla arm: the arm library loaded from its absolute path, the
// connection calls and their failures, closing down.
#include <filesystem>

#include "legacyarms/quolla_factory.h"
#include "tests/legacyarms/quolla_fixture.h"
#include "tests/support/temp_folder.h"

namespace quollatest {
namespace {

using testing::ElementsAre;

TEST_F(QuollaTest, PrepareConnectsAndReadsTheArmInformation)
{
    testsupport::GlobalLogCapture log;
    auto mover = Connected();
    EXPECT_TRUE(mover->IsConnected());
    const sScriptedQuollaState script = arm->Copy();
    EXPECT_TRUE(script.bConnected);
    // Connecting sends exactly one reset request, with the value 0. The request 1 belongs to an
    // explicit ResetArm.
    EXPECT_THAT(script.ResetRequests, ElementsAre(0));
    EXPECT_EQ(mover->ArmInformation().dwSerialNumber, 4242u);
    EXPECT_EQ(CountLines(log, "Info|Arm information :"), 1);
    EXPECT_EQ(CountLines(log, "Info|\tProbe 1 - Type=2, Diameter=6.000000"), 1);
    EXPECT_EQ(CountLines(log, "Info|CQuolla::PreparePCMM OK"), 1);
}

TEST_F(QuollaTest, TheFactoryMakesTheMoverForTypes2And3Only)
{
    cQuollaMoverFactory factory(sQuollaOptions{.libraryPath = KELT_VESK_LIBRARY});
    for (const eMoverType type : {MOVER_QUOLLA_LINKED_TCP, MOVER_QUOLLA_WIFI}) {
        SCOPED_TRACE(type);
        sMoverObjects objects = factory.Create(type, context);
        auto* mover = dynamic_cast<CQuolla*>(objects.pMover.get());
        // The pointer is used right below, so a wrong or missing type has to end the test here.
        ASSERT_NE(mover, nullptr);
        ASSERT_EQ(mover->PreparePCMM(settings), 0u);
        Cycle(*mover);
        // The unary plus turns the field into a temporary value, so the assertion macro binds its
        // reference to that and not to the field itself.
        EXPECT_EQ(+Cycle(*mover).ArmInfo.nMoverType, type);
        // Both types use the same scripted arm, so the first mover disconnects before the next one
        // is made.
        EXPECT_TRUE(mover->CloseDownArm());
    }
    // For a type it does not serve, the factory hands back an object set with a null mover and
    // raises no error.
    for (const eMoverType type : {MOVER_ORX_USB, MOVER_ORX_WIFI, MOVER_TAVERO_USB, MOVER_TAVERO_WIFI,
                                  MOVER_NONE, MOVER_ORX_TCP, MOVER_TRACKER_MX, MOVER_TRACKER_QBK})
        EXPECT_EQ(factory.Create(type, context).pMover, nullptr) << type;
}

TEST_F(QuollaTest, MissingLibraryFailsCleanlyAndIsLoggedOnceWhileItRepeats)
{
    testsupport::TempFolder folder("quolla");
    const std::string path = (folder.Path() / kVeskLibraryFileName).string();
    testsupport::GlobalLogCapture log;
    // The main loop makes a new mover for each attempt.
    for (int attempt = 0; attempt < 3; ++attempt) EXPECT_NE(MakeMover(path)->PreparePCMM(settings), 0u);
    // This fourth mover is kept so that its state after the failure can be queried.
    auto mover = MakeMover(path);
    EXPECT_NE(mover->PreparePCMM(settings), 0u);
    // Four attempts by four different movers give one line, so the memory of what was already
    // logged must outlive a single mover.
    EXPECT_EQ(CountLines(log, "Error|CQuolla::LoadLibraryVesk("), 1);
    EXPECT_EQ(CountLines(log, ") - LoadLibrary('" + path + "') -> 126"), 1);
    EXPECT_EQ(CountLines(log, "Error|CQuolla::PreparePCMM("), 1);
    EXPECT_EQ(CountLines(log, ") - LoadLibraryVesk"), 1);
    std::string text;
    EXPECT_EQ(mover->GetLastErrorText(text), "LoadLibraryVesk");
    EXPECT_FALSE(mover->GetData(nullptr));
    EXPECT_FALSE(mover->CloseDownArm());
}

// The library runs inside the server: one that others could have planted or
// changed (here under the temporary directory, which everyone may write) is
// refused, with the path and the reason, and never loaded.
TEST_F(QuollaTest, ALibraryOthersCouldChangeIsNotLoaded)
{
    testsupport::TempFolder folder("quolla");
    const std::filesystem::path copy = folder.Path() / kVeskLibraryFileName;
    // The copy is the real library, so the permissions of its folder are the only thing that can
    // cause the refusal.
    std::filesystem::copy_file(KELT_VESK_LIBRARY, copy);
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::all);
    testsupport::GlobalLogCapture log;
    auto mover = MakeMover(copy.string());
    EXPECT_NE(mover->PreparePCMM(settings), 0u);
    // The reason names the folder, not the file: whoever may write to the folder can replace the
    // file, whatever the file's own permissions are.
    EXPECT_EQ(CountLines(log, ") - LoadLibrary('" + copy.string() + "') refused: '" + folder.Path().string() +
                                  "' may be written by every user"),
              1)
        << log.Text();
    EXPECT_FALSE(platform::SharedLibrary::IsLoaded(copy.string()));
}

TEST_F(QuollaTest, LibraryWithoutAnEntryPointFailsWithItsName)
{
    testsupport::GlobalLogCapture log;
    auto mover = MakeMover(KELT_VESK_WITHOUT_SOUND);
    EXPECT_FALSE(mover->LoadLibraryVesk());
    // This second attempt on the same mover fails for the same reason, and the missing entry point
    // is still logged only once.
    EXPECT_NE(mover->PreparePCMM(settings), 0u);
    EXPECT_EQ(CountLines(log, ") - veskSound not found in VeskDLL.dll"), 1);
    EXPECT_FALSE(mover->GetData(nullptr));
    EXPECT_EQ(mover->GetErrorText(0), "?");
    // The mover is still alive here, so the library has to be released as soon as an entry point
    // is missing, not when the mover is destroyed.
    EXPECT_FALSE(platform::SharedLibrary::IsLoaded(KELT_VESK_WITHOUT_SOUND));
}

TEST_F(QuollaTest, EachConnectionCallNamesItselfWithTheLibraryCodeAndText)
{
    // These are the library calls made while connecting. Each pass lets one of them fail once and
    // expects its code as the result of PreparePCMM.
    for (const char* entry :
         {"veskConnect", "veskSetProbeIndex", "veskArmResetDisplayed", "veskGetArmInfo"}) {
        SCOPED_TRACE(entry);
        testsupport::GlobalLogCapture log;
        failCall(entry, 0x25145803, 1);
        auto mover = MakeMover();
        EXPECT_EQ(mover->PreparePCMM(settings), 0x25145803u);
        EXPECT_FALSE(mover->IsConnected());
        // The log names the function pointer, so veskConnect appears as pveskConnect.
        const std::string message = std::string("p") + entry;
        EXPECT_EQ(CountLines(log, ") - " + message + " -> 0x25145803 (Invalid argument)"), 1);
        std::string text;
        EXPECT_EQ(mover->GetLastErrorText(text), message);
        // The scripted failure is used up, so the same mover must now connect. A failed attempt
        // may not leave anything behind that blocks the next one.
        EXPECT_EQ(mover->PreparePCMM(settings), 0u);
    }
}

TEST_F(QuollaTest, CloseDownBeforeAnyConnectionCallsNothing)
{
    auto mover = MakeMover();
    // Nothing was connected, so there is nothing to disconnect, and the result is false instead of
    // a crash on an unset function pointer.
    EXPECT_FALSE(mover->CloseDownArm());
    EXPECT_FALSE(arm->Copy().bConnected);
}

TEST_F(QuollaTest, CloseDownDisconnectsTheArm)
{
    auto mover = Connected();
    EXPECT_TRUE(mover->CloseDownArm());
    EXPECT_FALSE(mover->IsConnected());
    EXPECT_FALSE(arm->Copy().bConnected);
    // A second close finds the arm disconnected: the library's code is logged.
    testsupport::GlobalLogCapture log;
    // The capture starts after the first, successful close, so the line counted below can only
    // come from this call.
    EXPECT_FALSE(mover->CloseDownArm());
    EXPECT_EQ(
        CountLines(log, "Error|CQuolla::CloseDownArm - pveskDisConnect -> 0x25145802 (Arm not connected)"),
        1);
}

TEST_F(QuollaTest, TheLibraryIsLoadedOncePerMoverAndFreedWithIt)
{
    // A copy of its own, which no other handle of this process holds, in a trusted
    // folder; no arm stands behind it, so every connection attempt fails after the load.
    testsupport::TempFolder folder("quolla", testsupport::TempBase::Trusted);
    const std::filesystem::path copy = folder.Path() / kVeskLibraryFileName;
    std::filesystem::copy_file(KELT_VESK_LIBRARY, copy);
    context.dwLoggingLevel = 10;
    testsupport::GlobalLogCapture log;
    {
        // The inner scope ends the mover's life before the last check, which needs the library to
        // be unloaded by then.
        auto mover = MakeMover(copy.string());
        // This code comes from the connection call, so the load before it succeeded. A refused or
        // missing library would fail earlier.
        for (int attempt = 0; attempt < 3; ++attempt) EXPECT_EQ(mover->PreparePCMM(settings), 0x25145801u);
        EXPECT_FALSE(mover->DisplaySetup());
        EXPECT_TRUE(platform::SharedLibrary::IsLoaded(copy.string()));
    }
    // Three connection attempts and one setup used the library, but it was loaded a single time:
    // later calls reuse the handle the mover holds.
    EXPECT_EQ(CountLines(log, "Info|CQuolla::LoadLibraryVesk - " + copy.string() + " loaded"), 1);
    EXPECT_FALSE(platform::SharedLibrary::IsLoaded(copy.string()));
}

}  // namespace
}  // namespace quollatest
