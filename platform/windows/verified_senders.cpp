#include "platform/windows/verified_senders.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace platform::detail {
namespace {

// Each remembered answer holds a descriptor: a few dozen clients need no more.
constexpr std::size_t kMaxVerifiedSenders = 64;

struct sVerified {
    sFileIdentity socket;
    int processHandle = -1;
    uint64_t lastUse = 0;
};

class VerifiedSenders {
public:
    bool Holds(pid_t peer, HWND sender, const sFileIdentity& socket)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_answers.find({peer, sender});
        if (found == m_answers.end()) return false;
        if (found->second.socket != socket || Ended(found->second.processHandle)) {
            Forget(found);
            return false;
        }
        found->second.lastUse = ++m_uses;
        return true;
    }

    void Remember(pid_t peer, HWND sender, const sFileIdentity& socket, int processHandle)
    {
        std::lock_guard lock(m_mutex);
        if (const auto old = m_answers.find({peer, sender}); old != m_answers.end()) Forget(old);
        if (m_answers.size() >= kMaxVerifiedSenders) {
            auto oldest = m_answers.begin();
            for (auto it = m_answers.begin(); it != m_answers.end(); ++it)
                if (it->second.lastUse < oldest->second.lastUse) oldest = it;
            Forget(oldest);
        }
        m_answers[{peer, sender}] = sVerified{socket, processHandle, ++m_uses};
    }

private:
    using Answers = std::map<std::pair<pid_t, HWND>, sVerified>;

    // A process handle becomes readable when its process ends.
    static bool Ended(int processHandle)
    {
        pollfd watched{processHandle, POLLIN, 0};
        return poll(&watched, 1, 0) != 0;
    }

    void Forget(Answers::iterator answer)
    {
        close(answer->second.processHandle);
        m_answers.erase(answer);
    }

    std::mutex m_mutex;
    Answers m_answers;
    uint64_t m_uses = 0;
};

VerifiedSenders& Table()
{
    // Never destroyed: the fd watcher thread may check a sender while the process exits.
    static auto* table = new VerifiedSenders;
    return *table;
}

}  // namespace

int OpenProcessHandle(pid_t pid)
{
    // Through syscall(): this C library's header declares the call without C linkage.
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

bool SenderVerified(pid_t peer, HWND sender, const sFileIdentity& socket)
{
    return Table().Holds(peer, sender, socket);
}

void RememberVerifiedSender(pid_t peer, HWND sender, const sFileIdentity& socket, int processHandle)
{
    if (processHandle >= 0) Table().Remember(peer, sender, socket, processHandle);
}

}  // namespace platform::detail
