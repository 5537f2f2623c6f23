#pragma once
// Internal to platform/ (the named objects): where an object's files live and how a process
// joins an object. Each object has two files in obj/<namespace>/:
//   "<Name>.<kind>"      held with a shared flock by every process that has the
//                        object open; it also holds the object's state;
//   "<Name>.<kind>.lock" locked exclusively while a process joins, leaves or
//                        changes the state, so those steps never interleave.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/named/named_objects.h"

namespace platform::detail {

// The path of the object's file (without ".lock"); nullopt with last error 123
// for a bad name.
std::optional<std::filesystem::path> NamedObjectPath(std::string_view name, std::string_view kind);
// Where a look finds an object, as plain strings (a look may come every cycle):
// the same place as NamedObjectPath's, without making or checking the folders, so
// for looking at an object that may exist, never for making one.
struct ObjectPlace {
    std::string objects;  // <runtime>/obj
    std::string folder;   // <runtime>/obj/<namespace>
    std::string file;     // <folder>/<Name>.<kind>
};
// The place of the object's file; nullopt with last error 123 for a bad name.
std::optional<ObjectPlace> ExistingObjectPlace(std::string_view name, std::string_view kind);

struct JoinedObject {
    int fd = -1;       // the object file, held with a shared flock
    int guardFd = -1;  // the ".lock" file
    bool existed = false;
};

enum class JoinMode { CreateOrOpen, OpenExisting };

// Joins the object: when no process holds it, CreateOrOpen starts it afresh
// (`initialise` writes its state over that of an earlier run, never cutting the
// file shorter) and OpenExisting fails with 2. False with the
// last error on failure, every descriptor closed.
bool JoinNamedObject(const std::filesystem::path& path, JoinMode mode, ObjectAccess access,
                     const std::function<bool(int fd)>& initialise, JoinedObject& joined);

// Whether some process holds the object, found without joining it: the look is
// over before the guard lock goes, so a creator at that moment finds the object
// as it was. False when its files are not there or cannot be opened. An object
// found without files is remembered (AbsentObjects) until its folders change.
bool NamedObjectHeld(const ObjectPlace& place);

// Opens (or, with `create`, creates) a file of an object with the access's mode
// and group; -1 with errno on failure. A file that is there already is opened
// only when it is a regular file of one name (no symbolic or hard link) that
// belongs to the caller's user or to the owner of the runtime folder (the
// server's user); otherwise EACCES.
int OpenObjectFile(const std::filesystem::path& path, bool create, ObjectAccess access);

// Holds the exclusive guard lock of an object for a scope.
class GuardLock {
public:
    explicit GuardLock(int guardFd);
    ~GuardLock();
    GuardLock(const GuardLock&) = delete;
    GuardLock& operator=(const GuardLock&) = delete;

private:
    int m_fd;
};

}  // namespace platform::detail
