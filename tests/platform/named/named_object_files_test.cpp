// What a member of the group may have left in the object folders: links, pipes,
// files of other users, and the files of an earlier run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/named/named_objects.h"
#include "platform/named/named_shared_memory.h"
#include "platform/win32_error.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Makes the folder on every call, so a test that has removed the tree gets an empty one back by
// calling it again. A folder that already exists is left as it is.
fs::path LocalObjects()
{
    const fs::path folder = RuntimeDir() / "obj" / "local";
    fs::create_directories(folder);
    return folder;
}

// Reads through a link to what it leads to. A file that cannot be opened yields an empty string,
// which then fails the comparison in the caller rather than throwing.
std::string Contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held. The stream is a temporary, so it is flushed and closed at the end
// of the statement and the bytes are there for the next step.
void Write(const fs::path& file, const std::string& contents)
{
    std::ofstream(file, std::ios::binary) << contents;
}

// Makes (or opens) the object "KeltTestPlanted" of one kind; true when it did.
struct ObjectKind {
    const char* name;
    // The handle is dropped before the result comes back, so nothing is still held when the test
    // looks at the files.
    std::function<bool()> make;
};

const ObjectKind kEvent{"event", [] {
                            return NamedEvent::Create("KeltTestPlanted", ResetMode::Manual, false,
                                                      ObjectAccess::KeltGroup) != nullptr;
                        }};
const ObjectKind kOpenedEvent{"opened event", [] { return NamedEvent::Open("KeltTestPlanted") != nullptr; }};
// Asks to own the mutex from the start; the link test also plants a link at its .owner file and
// expects a regular file there afterwards.
const ObjectKind kMutex{
    "mutex", [] { return NamedMutex::Create("KeltTestPlanted", true, ObjectAccess::KeltGroup) != nullptr; }};
const ObjectKind kMemory{
    "memory",
    [] { return NamedSharedMemory::Create("KeltTestPlanted", 16, ObjectAccess::KeltGroup) != nullptr; }};

// Each case leaves the object folders as it found them: empty.
class NamedObjectFiles : public testing::Test {
protected:
    // Runs even when an ASSERT has left the test early, and after the test's own handles are gone,
    // so files a failed test left do not reach the next one.
    ~NamedObjectFiles() override { fs::remove_all(RuntimeDir() / "obj"); }
};

// A link planted under the name of an object that does not exist (after a reboot,
// say): a creator removes the link, never what it leads to, logs it and makes the
// object; an opener is refused. The link's target is never touched.
TEST_F(NamedObjectFiles, ALinkPlantedOverAnObjectFileIsRemovedByACreatorAndItsTargetUntouched)
{
    const struct {
        // Must stay a reference: the loop tells the opener from the creators by the address of the
        // kind, and a copy would make every case look like a creator.
        const ObjectKind& kind;
        const char* file;
        const char* earlier;  // a file of the object that a running server left, or null
    } cases[] = {
        {kEvent, "KeltTestPlanted.event", nullptr},
        {kEvent, "KeltTestPlanted.event.lock", nullptr},
        {kOpenedEvent, "KeltTestPlanted.event", "KeltTestPlanted.event.lock"},
        {kOpenedEvent, "KeltTestPlanted.event.lock", "KeltTestPlanted.event"},
        {kMutex, "KeltTestPlanted.mutex", nullptr},
        {kMutex, "KeltTestPlanted.mutex.lock", nullptr},
        {kMutex, "KeltTestPlanted.mutex.owner", nullptr},
        {kMemory, "KeltTestPlanted.shm", nullptr},
        {kMemory, "KeltTestPlanted.shm.lock", nullptr},
    };
    // Lies outside the object folders, so emptying them between cases cannot remove the target.
    const testsupport::TempFolder elsewhere("kelt-target");
    const fs::path target = elsewhere.Path() / "precious";
    std::vector<std::string> logged;
    // The sink holds a reference to the local vector, so it has to be taken out again before the
    // test returns.
    SetNamedObjectLogSink([&](const std::string& line) { logged.push_back(line); });
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind.name) + " " + c.file);
        const fs::path folder = LocalObjects();
        // Removes a link left by the case before, not the file it leads to.
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Written anew for each case, so damage done in one is not blamed on the next.
        Write(target, "precious contents");
        fs::create_symlink(target, folder / c.file);
        if (c.earlier != nullptr) Write(folder / c.earlier, "M0");
        logged.clear();

        const bool creates = &c.kind != &kOpenedEvent;
        EXPECT_EQ(c.kind.make(), creates);
        EXPECT_EQ(Contents(target), "precious contents");
        if (creates) {
            // symlink_status does not follow links: a regular file here means the link itself was
            // replaced, not that its target is regular.
            EXPECT_EQ(fs::symlink_status(folder / c.file).type(), fs::file_type::regular);
            EXPECT_EQ(logged, std::vector<std::string>{"Symbolic link '" + (folder / c.file).string() +
                                                       "' removed from the place of a named object's file"});
        } else {
            EXPECT_EQ(GetLastError(), kErrorAccessDenied);
            EXPECT_TRUE(fs::is_symlink(folder / c.file));
            EXPECT_TRUE(logged.empty());
        }
    }
    SetNamedObjectLogSink({});
}

// Each case plants something under the event's file name and expects the creator to fail with
// access denied and leave it as it was. A link is removed by a creator, but these are not.
TEST_F(NamedObjectFiles, AFileOfAnotherUserOrOfAnotherKindIsRefused)
{
    const fs::path file = LocalObjects() / "KeltTestPlanted.event";
    const struct {
        const char* what;
        std::function<bool()> plant;  // false when this user cannot plant it (only root gives files away)
    } cases[] = {
        {"a file of another user",
         [&] {
             Write(file, "A1");
             // Without root the file is written but stays this user's own; the case then counts as
             // not planted and is skipped, since creating the event would rightly succeed.
             return geteuid() == 0 && chown(file.c_str(), 4242, 4242) == 0;
         }},
        {"a second name of a file",
         [&] {
             // The file is regular and belongs to this user, so only its link count of two sets it
             // apart from a proper object file.
             Write(LocalObjects() / "other", "A1");
             fs::create_hard_link(LocalObjects() / "other", file);
             return true;
         }},
        {"a pipe", [&] { return mkfifo(file.c_str(), 0660) == 0; }},
        {"a folder", [&] { return fs::create_directory(file); }},
    };
    for (const auto& c : cases) {
        fs::remove_all(LocalObjects());
        // Called for its side effect: the folder was just removed and the planting needs it.
        LocalObjects();
        if (!c.plant()) {
            RecordProperty("not planted", c.what);
            continue;
        }
        const auto type = fs::symlink_status(file).type();
        EXPECT_FALSE(kEvent.make()) << c.what;
        EXPECT_EQ(GetLastError(), kErrorAccessDenied) << c.what;
        EXPECT_EQ(fs::symlink_status(file).type(), type) << c.what;
        // Only a regular file is read back: opening a pipe with no writer would block the test.
        // Had the event been accepted, "A1" would have become "M0", as in the test of an earlier
        // run below.
        if (type == fs::file_type::regular) {
            EXPECT_EQ(Contents(file), "A1") << c.what;
        }
    }
}

// In a folder with the sticky bit a group member may add files but not delete or rename those of
// others.
TEST_F(NamedObjectFiles, TheObjectFoldersHaveTheStickyBit)
{
    const fs::path objects = RuntimeDir() / "obj";
    fs::create_directories(objects / "local");
    // Sets the mode without the sticky bit on folders that exist already; the global one is left
    // for the Create call further down.
    ASSERT_EQ(chmod(objects.c_str(), 0770), 0);
    ASSERT_EQ(chmod((objects / "local").c_str(), 0770), 0);
    ASSERT_TRUE(kEvent.make());
    ASSERT_TRUE(
        NamedEvent::Create("Global\\KeltTestSticky", ResetMode::Manual, false, ObjectAccess::KeltGroup));
    for (const fs::path& folder : {objects, objects / "local", objects / "global"}) {
        struct stat info {};
        ASSERT_EQ(lstat(folder.c_str(), &info), 0) << folder;
        EXPECT_NE(info.st_mode & S_ISVTX, 0u) << folder << " an existing folder gets the bit as a new one";
        EXPECT_EQ(info.st_mode & S_IWOTH, 0u) << folder;
    }
}

// Cutting a file that another process has mapped would make its accesses past the new end fault,
// so old bytes are overwritten in place.
TEST_F(NamedObjectFiles, AFileOfAnEarlierRunIsStartedAfreshButNeverCutShorter)
{
    const fs::path folder = LocalObjects();
    const std::string leftOver(64, 'x');
    Write(folder / "KeltTestPlanted.event", "A1" + leftOver);
    Write(folder / "KeltTestPlanted.event.lock", leftOver);
    Write(folder / "KeltTestPlanted.shm", leftOver);

    const auto event =
        NamedEvent::Create("KeltTestPlanted", ResetMode::Manual, false, ObjectAccess::KeltGroup);
    ASSERT_TRUE(event);
    EXPECT_FALSE(event->IsSet()) << "nobody held it: its state is the new one";
    // Only the first two bytes change, so the file keeps its 66 bytes: "M0" for a manual event
    // that is not set, then the 64 left over.
    EXPECT_EQ(Contents(folder / "KeltTestPlanted.event"), "M0" + leftOver);
    EXPECT_EQ(Contents(folder / "KeltTestPlanted.event.lock"), leftOver);

    const auto memory = NamedSharedMemory::Create("KeltTestPlanted", 16, ObjectAccess::KeltGroup);
    ASSERT_TRUE(memory);
    EXPECT_EQ(std::memcmp(memory->Data(), std::string(16, '\0').data(), 16), 0) << "a fresh block is zeroed";
    // 16 bytes were asked for and zeroed, yet the file keeps its 64.
    EXPECT_EQ(fs::file_size(folder / "KeltTestPlanted.shm"), leftOver.size());
}

}  // namespace
}  // namespace platform
