/*
 * Checks named mutexes and events through their public calls, both within one process and against
 * a second one. An object counts as existing while somebody holds it, whatever files remain, so
 * the tests drop handles or kill a PeerProcess and then look again. A line read from the peer
 * comes first, as the sign that it has done its part. Timed waits on events use a FakeClock, which
 * makes the length of a timeout exact. The names differ from test to test, so a handle in one does
 * not make an object exist in another.
 */
#include "platform/named/named_objects.h"
#include "tests/support/temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/win32_error.h"
#include "platform/windows/windows.h"
#include "tests/platform/peer_process.h"
#include "tests/support/scoped_env.h"

namespace platform {
namespace {

using testsupport::PeerProcess;

// The space is "global" or "local", the folder that a name's prefix selects.
std::filesystem::path ObjectFolder(const char* space)
{
    return RuntimeDir() / "obj" / space;
}

// The prefix is matched without regard to case and the rest of the name keeps its own:
// "global\Mixed.Case" gives Mixed.Case.mutex in the global folder. A name with no prefix is local.
TEST(NamedObjectNames, MapToFilesOfTheirNamespace)
{
    struct Case {
        const char* name;
        const char* space;
        const char* file;
    };
    const Case cases[] = {
        {"Global\\KeltServiceMutex", "global", "KeltServiceMutex.mutex"},
        {"global\\Mixed.Case", "global", "Mixed.Case.mutex"},
        {"Local\\KeltACMutexV2", "local", "KeltACMutexV2.mutex"},
        {"KeltACMutexV2b", "local", "KeltACMutexV2b.mutex"},
    };
    for (const Case& c : cases) {
        const auto mutex = NamedMutex::Create(c.name, false, ObjectAccess::Owner);
        ASSERT_TRUE(mutex) << c.name;
        EXPECT_TRUE(std::filesystem::exists(ObjectFolder(c.space) / c.file)) << c.name;
    }
}

// Names become file names, so a slash, a second backslash or ".." must not reach the file system,
// where it could lead out of the object folder. A prefix with nothing after it and a name of 201
// characters are refused too.
TEST(NamedObjectNames, BadNamesAreRefusedWith123)
{
    for (const std::string& name :
         {std::string(), std::string("Global\\"), std::string("a/b"), std::string("Global\\a\\b"),
          std::string("Local\\.."), std::string(201, 'n')}) {
        EXPECT_FALSE(NamedMutex::Create(name, false, ObjectAccess::Owner)) << name;
        // Read before the Open call below, which may set an error of its own.
        EXPECT_EQ(GetLastError(), kErrorInvalidName) << name;
        EXPECT_FALSE(NamedEvent::Open(name)) << name;
    }
}

TEST(NamedMutex, ExistsWhileSomeoneHoldsItAndOwnershipIsExclusive)
{
    // Starts as the opposite of what is expected, so a call that leaves the flag alone fails the
    // test.
    bool existed = true;
    auto first = NamedMutex::Create("Global\\KeltTestMutex", true, ObjectAccess::KeltGroup, &existed);
    ASSERT_TRUE(first);
    EXPECT_FALSE(existed);
    // A successful creation sets the error too, since callers tell a new object from an existing
    // one by it.
    EXPECT_EQ(GetLastError(), kErrorSuccess);
    auto second = NamedMutex::Create("Global\\KeltTestMutex", true, ObjectAccess::KeltGroup, &existed);
    ASSERT_TRUE(second);
    EXPECT_TRUE(existed);
    EXPECT_EQ(GetLastError(), kErrorAlreadyExists);

    EXPECT_FALSE(second->TryLock()) << "the first was created owned; an existing mutex never is";
    first->Unlock();
    EXPECT_TRUE(second->TryLock());
    EXPECT_FALSE(first->TryLock());

    // Both handles have to go: either one alone would keep the mutex in existence.
    first.reset();
    second.reset();
    EXPECT_TRUE(NamedMutex::Create("Global\\KeltTestMutex", false, ObjectAccess::KeltGroup, &existed));
    EXPECT_FALSE(existed) << "nobody holds it any more";
}

TEST(NamedMutex, IsReleasedWhenItsProcessDies)
{
    // The peer is killed rather than asked to end, so it gets no chance to unlock or clean up; the
    // system has to drop its locks.
    PeerProcess holder({"mutex", "Global\\OrxArmAccessMutex"});
    ASSERT_EQ(holder.ReadLine(), "existed 0");
    bool existed = false;
    // This handle is a temporary and is gone before the kill, so the peer is then the only holder.
    EXPECT_TRUE(NamedMutex::Create("Global\\OrxArmAccessMutex", false, ObjectAccess::KeltGroup, &existed));
    EXPECT_TRUE(existed);

    holder.Kill();
    auto mine = NamedMutex::Create("Global\\OrxArmAccessMutex", false, ObjectAccess::KeltGroup, &existed);
    ASSERT_TRUE(mine);
    EXPECT_FALSE(existed);
    EXPECT_TRUE(mine->TryLock()) << "the dead owner's lock went with it";
}

TEST(NamedMutex, ExistsLooksWithoutCreatingAnything)
{
    const char* name = "Global\\KeltTestLookedAtMutex";
    EXPECT_FALSE(NamedMutex::Exists(name));
    for (const char* suffix : {".mutex", ".mutex.lock", ".mutex.owner"})
        EXPECT_FALSE(
            std::filesystem::exists(ObjectFolder("global") / (std::string("KeltTestLookedAtMutex") + suffix)))
            << suffix;

    // Waiting for the peer's line makes sure that it holds the mutex before the look.
    PeerProcess holder({"mutex", name});
    ASSERT_EQ(holder.ReadLine(), "existed 0");
    EXPECT_TRUE(NamedMutex::Exists(name));
    holder.Kill();
    EXPECT_FALSE(NamedMutex::Exists(name)) << "its files stay, nobody holds it";
    bool existed = true;
    EXPECT_TRUE(NamedMutex::Create(name, false, ObjectAccess::KeltGroup, &existed));
    EXPECT_FALSE(existed);
}

TEST(NamedMutex, ALookMakesNoRuntimeFolder)
{
    const testsupport::TempFolder base;
    // Only named, not made: the look has to leave it missing.
    const std::filesystem::path runtime = base.Path() / "runtime";
    // Declared after the folder and before the mutex, so the mutex goes first, then the variable
    // is restored, and the folder is removed last.
    const testsupport::ScopedEnv env("KELT_RUNTIME_DIR", runtime.string());
    EXPECT_FALSE(NamedMutex::Exists("Global\\KeltMaintenanceMutex"));
    EXPECT_FALSE(std::filesystem::exists(runtime));

    // A mutex that is made still finds its folders made for it, closed to others.
    auto mine = NamedMutex::Create("Global\\KeltMaintenanceMutex", false, ObjectAccess::Owner);
    ASSERT_TRUE(mine);
    EXPECT_TRUE(NamedMutex::Exists("Global\\KeltMaintenanceMutex"));
    struct stat info {};
    ASSERT_EQ(stat(runtime.c_str(), &info), 0);
    // Keeps just the bits for others: 0770 gives 0, while 0775 would give 5.
    EXPECT_EQ(info.st_mode & 0007, 0u);
}

// A look at a mutex must never make a creator at that moment believe it was
// there already.
TEST(NamedMutex, ALookNeverMisleadsACreator)
{
    const char* name = "Global\\KeltTestRacedMutex";
    std::atomic<bool> stop{false};
    std::thread looker([&] {
        while (!stop) NamedMutex::Exists(name);
    });
    int misled = 0;
    for (int i = 0; i < 3000; ++i) {
        bool existed = false;
        // The handle lives only for this condition, so each round starts with nobody holding the
        // mutex. The flag could then be true only because the looker was taken for a holder.
        if (NamedMutex::Create(name, false, ObjectAccess::KeltGroup, &existed) && existed) ++misled;
    }
    // Has to come before the join, or the looker would never end. The loop above uses no ASSERT,
    // because leaving early would destroy a thread that is still joinable and end the process.
    stop = true;
    looker.join();
    EXPECT_EQ(misled, 0);
}

TEST(NamedMutex, TellsTheProcessThatOwnsIt)
{
    EXPECT_EQ(NamedMutex::OwnerProcess("Global\\KeltTestOwnedMutex"), std::nullopt) << "no such mutex";
    PeerProcess holder({"mutex", "Global\\KeltTestOwnedMutex"});
    ASSERT_EQ(holder.ReadLine(), "existed 0");
    // Asks for ownership, but the mutex exists and the peer owns it, so this handle only has it
    // open.
    const auto opened = NamedMutex::Create("Global\\KeltTestOwnedMutex", true, ObjectAccess::KeltGroup);
    ASSERT_TRUE(opened);
    EXPECT_EQ(NamedMutex::OwnerProcess("Global\\KeltTestOwnedMutex"), static_cast<uint32_t>(holder.Pid()))
        << "only the owner counts, not whoever has it open";

    holder.Kill();
    // The mutex itself still exists through the open handle; it merely has no owner now.
    EXPECT_EQ(NamedMutex::OwnerProcess("Global\\KeltTestOwnedMutex"), std::nullopt);
    ASSERT_TRUE(opened->TryLock());
    EXPECT_EQ(NamedMutex::OwnerProcess("Global\\KeltTestOwnedMutex"), static_cast<uint32_t>(getpid()));
}

TEST(NamedObjectAccess, KeltGroupObjectsAreGroupReadableOthersOwnerOnly)
{
    const auto shared =
        NamedEvent::Create("Global\\KeltTestShared", ResetMode::Manual, false, ObjectAccess::KeltGroup);
    const auto own = NamedEvent::Create("Global\\KeltTestOwn", ResetMode::Manual, false, ObjectAccess::Owner);
    ASSERT_TRUE(shared && own);
    EXPECT_EQ(testsupport::FilePermissions(ObjectFolder("global") / "KeltTestShared.event"), 0660u);
    EXPECT_EQ(testsupport::FilePermissions(ObjectFolder("global") / "KeltTestOwn.event"), 0600u);
}

TEST(NamedEvent, ManualResetStaysSetUntilReset)
{
    FakeClock clock;
    auto event = NamedEvent::Create("Global\\KeltTestManual", ResetMode::Manual, false, ObjectAccess::Owner);
    ASSERT_TRUE(event);
    auto other = NamedEvent::Open("Global\\KeltTestManual");
    ASSERT_TRUE(other);

    // The clock is read before and after, to show that a wait that times out takes the whole 500
    // ms of it.
    const uint32_t before = clock.TickCount();
    EXPECT_EQ(event->Wait(500, clock), kWaitTimeout);
    EXPECT_EQ(clock.TickCount() - before, 500u);

    ASSERT_TRUE(other->Set());
    EXPECT_EQ(event->Wait(500, clock), 0u);
    // The second wait succeeds as well: a wait does not use up the signal of a manual event.
    EXPECT_EQ(event->Wait(500, clock), 0u);
    EXPECT_TRUE(other->IsSet());
    ASSERT_TRUE(event->Reset());
    EXPECT_FALSE(other->IsSet());
    EXPECT_EQ(other->Wait(0, clock), kWaitTimeout);
}

// The event starts set. One handle takes that signal and the other finds none; after the next Set
// the first wait takes it and the second times out, since both handles share one state.
TEST(NamedEvent, AutoResetReleasesOneWaitPerSet)
{
    FakeClock clock;
    auto event = NamedEvent::Create("Local\\KeltTestAuto", ResetMode::Auto, true, ObjectAccess::Owner);
    ASSERT_TRUE(event);
    bool existed = false;
    // Asks for a manual event that is not set, but gets the existing automatic one, still set.
    auto opened =
        NamedEvent::Create("Local\\KeltTestAuto", ResetMode::Manual, false, ObjectAccess::Owner, &existed);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(existed);
    EXPECT_TRUE(opened->IsSet()) << "an existing event keeps its state and mode";
    EXPECT_TRUE(opened->TryAcquire());
    EXPECT_FALSE(event->TryAcquire());
    event->Set();
    EXPECT_EQ(event->Wait(100, clock), 0u);
    EXPECT_EQ(opened->Wait(100, clock), kWaitTimeout);
}

TEST(NamedEvent, ExistsOnlyWhileSomeProcessHasItOpenCrashIncluded)
{
    EXPECT_FALSE(NamedEvent::Open("Global\\KeltServiceStopEvent"));
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);

    PeerProcess holder({"event", "Global\\KeltServiceStopEvent"});
    ASSERT_EQ(holder.ReadLine(), "existed 0");
    // Opened as a temporary, so after the kill no handle of this process keeps the event alive.
    EXPECT_TRUE(NamedEvent::Open("Global\\KeltServiceStopEvent"));

    holder.Kill();
    EXPECT_FALSE(NamedEvent::Open("Global\\KeltServiceStopEvent"));
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

TEST(NamedEvent, ASetInOneProcessWakesAWaitInAnother)
{
    // The peer reports before it starts to wait, so the Set may come first. That is harmless, as
    // its event is manual and stays set until the wait begins.
    PeerProcess waiter({"event", "Global\\KeltTestStop"});
    ASSERT_EQ(waiter.ReadLine(), "existed 0");
    auto event = NamedEvent::Open("Global\\KeltTestStop");
    ASSERT_TRUE(event);
    ASSERT_TRUE(event->Set());
    EXPECT_EQ(waiter.ReadLine(), "signalled");
}

TEST(NamedEvent, ItsSignalWakesAMessageLoopWaitWhenAnotherProcessSetsIt)
{
    // The service's loop: pump messages until the stop event is set from outside.
    auto stop =
        NamedEvent::Create("Global\\KeltTestLoopStop", ResetMode::Manual, false, ObjectAccess::KeltGroup);
    ASSERT_TRUE(stop);
    Event* events[] = {&stop->Signal()};
    // A timeout of 0 only looks: nothing is set and no message is waiting yet.
    EXPECT_EQ(MsgWaitForMultipleObjects(events, 0), kWaitTimeout);

    PeerProcess setter({"setevent", "Global\\KeltTestLoopStop"});
    ASSERT_EQ(setter.ReadLine(), "set");
    // Starts at a value other than 0, because 0 is the index of the stop event and would end the
    // loop before its first wait.
    uint32_t woken = kWaitTimeout;
    // The wait may also return for a message, so it is repeated after the queue is drained. The
    // limit on rounds keeps a lost signal from looping for good.
    for (int round = 0; round < 100 && woken != 0; ++round) {
        woken = MsgWaitForMultipleObjects(events, 10000);
        MSG msg;
        while (PeekMessage(msg, PM_REMOVE)) DispatchMessage(msg);
    }
    EXPECT_EQ(woken, 0u);
    EXPECT_TRUE(stop->IsSet());
}

}  // namespace
}  // namespace platform
