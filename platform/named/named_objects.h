#pragma once
// Named kernel objects shared between processes: mutexes and events.
//  - Names: "Global\Name" lives in $KELT_RUNTIME_DIR/obj/global/, "Local\Name" and
//    plain "Name" in $KELT_RUNTIME_DIR/obj/local/ (prefixes compared without regard
//    to case; the name itself keeps its case). A name that is empty, longer than
//    200 bytes or holds "/" or "\" after its prefix is refused with 123.
//  - An object exists exactly while some process has it open: every opener holds
//    a shared flock on the object's file, so a process that dies, however it
//    dies, lets go of its objects. Files stay behind; a later creator finds them
//    unheld and starts the object afresh.
//  - Access: ObjectAccess::Owner objects can be opened by the creating user only
//    (files 0600); ObjectAccess::KeltGroup objects by the `kelt` group too (0660,
//    group kelt when that group exists) - the stand-in for "every user".
//  - The object folders have the sticky bit, so members of the group cannot
//    remove or replace the files of the server's user. An object file that is
//    there already is used only when it is a regular file with no other name, of
//    the caller's user or of the server's (the owner of the runtime folder); it
//    is never opened through a symbolic link, and never cut shorter.
//  - Failures return null (or false) with the Win32 error in the thread's last
//    error: 2 for Open of an object that does not exist, 5 when a file of the
//    object is a symbolic link, no regular file, has another name, or belongs to
//    someone else, 3 when the object folder cannot be made or is no real folder,
//    123 for a bad name.
//  - A symbolic link found where a new object's file is to be made (planted by a
//    member of the group while no object of the name existed) is removed, never
//    followed, and the object is made; the removal goes to the log sink
//    (SetNamedObjectLogSink). A creator that may not remove it fails with 5.
//  - Objects are not inherited by child processes. Every method is thread-safe.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/event.h"

namespace platform {

class Clock;

enum class ObjectAccess { Owner, KeltGroup };

// Receives the lines the named objects have for the process's log (none until
// set; an empty function removes the sink). Called on the creating thread.
void SetNamedObjectLogSink(std::function<void(const std::string& line)> sink);

class NamedMutex {
public:
    // Creates the mutex, or opens it when it exists (*alreadyExisted true). A new
    // mutex is owned by the caller when `initialOwner` is set; an existing one never.
    static std::unique_ptr<NamedMutex> Create(std::string_view name, bool initialOwner, ObjectAccess access,
                                              bool* alreadyExisted = nullptr);
    ~NamedMutex();  // releases ownership and the object
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Ownership between objects (of this or other processes) of one name. Not
    // recursive: locking an object that owns the mutex already changes nothing.
    bool TryLock();
    void Unlock();

    // Whether some process has the mutex of this name open, without creating it.
    static bool Exists(std::string_view name);

    // The process that owns the mutex of this name (found through the kernel's
    // list of file locks), or none when no process owns it.
    static std::optional<uint32_t> OwnerProcess(std::string_view name);

private:
    NamedMutex(int presenceFd, int ownerFd);
    int m_presenceFd;
    int m_ownerFd;
};

class NamedEvent {
public:
    // Creates the event, or opens it when it exists (*alreadyExisted true; the
    // reset mode and state of the existing event stay).
    static std::unique_ptr<NamedEvent> Create(std::string_view name, ResetMode mode, bool initiallySet,
                                              ObjectAccess access, bool* alreadyExisted = nullptr);
    // Opens an existing event; null with last error 2 when none exists.
    static std::unique_ptr<NamedEvent> Open(std::string_view name);
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    bool Set();
    bool Reset();
    // The state without consuming it.
    bool IsSet() const;
    // Consumes the set state of an auto-reset event; for a manual-reset event the
    // same as IsSet().
    bool TryAcquire();
    // 0 when the event was (or became) set, consuming it when it is auto-reset;
    // kWaitTimeout after `timeoutMs` on `clock`.
    uint32_t Wait(uint32_t timeoutMs, Clock& clock);

    // A local manual-reset Event that follows this named event, so it can take part
    // in WaitAny and MsgWaitForMultipleObjects beside other events. It is set soon
    // after the named event is set by any process, and reset soon after it is reset.
    // For an auto-reset event it means "may be set": call TryAcquire() after a wait
    // returns it, and wait again when that fails.
    Event& Signal();

private:
    struct Files;
    explicit NamedEvent(std::unique_ptr<Files> files);
    void Refresh();
    friend struct NamedEventWatch;

    std::unique_ptr<Files> m_files;
    Event m_signal{ResetMode::Manual};
};

}  // namespace platform
