// A look at a named mutex remembers that its files were missing; whatever makes
// the mutex later, or replaces its folders, must end that memory before the next look.
#include "platform/named/absent_objects.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/named/named_objects.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLookedAt = "Global\\KeltTestLookedAtMutex";

struct Change {
    const char* what;
    // Makes the looked-at mutex held in some way, given the runtime folder and the
    // neighbour, a mutex made before the first look; what it returns stays open
    // until the look.
    std::function<std::unique_ptr<NamedMutex>(const fs::path& runtime,
                                              std::unique_ptr<NamedMutex>& neighbour)>
        make;
};

std::unique_ptr<NamedMutex> MakeLookedAt(const fs::path&, std::unique_ptr<NamedMutex>&)
{
    return NamedMutex::Create(kLookedAt, false, ObjectAccess::Owner);
}

const Change kChanges[] = {
    {"made in its folder", MakeLookedAt},
    {"made after its folder was moved away",
     [](const fs::path& runtime, std::unique_ptr<NamedMutex>& neighbour) {
         fs::rename(runtime / "obj" / "global", runtime / "obj" / "global.old");
         return MakeLookedAt(runtime, neighbour);
     }},
    {"made after the objects' folder was moved away",
     [](const fs::path& runtime, std::unique_ptr<NamedMutex>& neighbour) {
         fs::rename(runtime / "obj", runtime / "obj.old");
         return MakeLookedAt(runtime, neighbour);
     }},
    {"the neighbour's files moved in under its name",
     [](const fs::path& runtime, std::unique_ptr<NamedMutex>& neighbour) {
         const fs::path folder = runtime / "obj" / "global";
         for (const char* suffix : {".mutex", ".mutex.lock", ".mutex.owner"})
             fs::rename(folder / (std::string("KeltTestNeighbourMutex") + suffix),
                        folder / (std::string("KeltTestLookedAtMutex") + suffix));
         return std::move(neighbour);
     }},
};

TEST(AbsentObjects, AMutexFoundMissingIsSeenOnceItIsHeld)
{
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.what);
        const testsupport::TempFolder base;
        const fs::path runtime = base.Path() / "runtime";
        const testsupport::ScopedEnv env("KELT_RUNTIME_DIR", runtime.string());
        // Another object makes the folders, so that the missing files are remembered.
        auto neighbour = NamedMutex::Create("Global\\KeltTestNeighbourMutex", false, ObjectAccess::Owner);
        ASSERT_TRUE(neighbour);
        EXPECT_FALSE(NamedMutex::Exists(kLookedAt));
        EXPECT_FALSE(NamedMutex::Exists(kLookedAt)) << "from memory";

        const auto held = change.make(runtime, neighbour);
        ASSERT_TRUE(held);
        EXPECT_TRUE(NamedMutex::Exists(kLookedAt));

        // The memory goes on in the folders as they are now.
        const char* later = "Global\\KeltTestLaterMutex";
        EXPECT_FALSE(NamedMutex::Exists(later));
        EXPECT_FALSE(NamedMutex::Exists(later)) << "from memory";
        const auto laterHeld = NamedMutex::Create(later, false, ObjectAccess::Owner);
        ASSERT_TRUE(laterHeld);
        EXPECT_TRUE(NamedMutex::Exists(later));
    }
}

TEST(AbsentObjects, RemembersOnlyLooksThatNothingOvertook)
{
    const testsupport::TempFolder base;
    const fs::path objects = base.Path() / "obj";
    const fs::path folder = objects / "global";
    fs::create_directories(folder);
    const std::string file = (folder / "KeltTestRaced.mutex").string();
    detail::AbsentObjects& memory = detail::AbsentObjects::Instance();

    // A look finds the file missing; before it is remembered, a name appears and
    // another look (another thread, say) takes the notice.
    const auto overtaken = memory.Look(file, folder.string(), objects.string());
    ASSERT_NE(overtaken.generation, 0u);
    std::ofstream(folder / "KeltTestOther.mutex.lock") << "";
    EXPECT_FALSE(memory.Look(file, folder.string(), objects.string()).knownAbsent);
    memory.RememberAbsent(file, overtaken.generation);
    EXPECT_FALSE(memory.Look(file, folder.string(), objects.string()).knownAbsent);

    const auto current = memory.Look(file, folder.string(), objects.string());
    memory.RememberAbsent(file, current.generation);
    EXPECT_TRUE(memory.Look(file, folder.string(), objects.string()).knownAbsent);

    const fs::path missing = base.Path() / "missing";
    EXPECT_EQ(memory
                  .Look((missing / "global" / "KeltTestRaced.mutex").string(), (missing / "global").string(),
                        missing.string())
                  .generation,
              0u)
        << "a folder that is not there is never watched";
}

}  // namespace
}  // namespace platform
