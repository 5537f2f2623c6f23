#pragma once
// Client processes of the delivery benchmark: each is this program again, started
// with --client, registered with the server of the calling process and counting
// the messages of one chunk type in a slot of memory it shares with the caller.
// The plain baseline's round trips run between two processes as well.

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace benchsupport {

// What one client process shares with the benchmark.
struct sClientSlot {
    std::atomic<uint32_t> registered{0};  // 1 registered, 2 failed
    std::atomic<uint32_t> stop{0};        // set by the benchmark: unregister and end
    std::atomic<uint64_t> count{0};
    std::atomic<uint64_t> bytes{0};
};

// CPU time (user and system) in seconds.
double ProcessCpuSeconds();

// Starts `count` client processes of `program` counting messages of `type`; waits
// until each registered (false when one did not within 20 s).
class cClientProcesses {
public:
    cClientProcesses(const char* program, int32_t type, std::size_t count);
    ~cClientProcesses();  // stops them and waits for their end
    cClientProcesses(const cClientProcesses&) = delete;
    cClientProcesses& operator=(const cClientProcesses&) = delete;

    bool WaitRegistered();
    // The messages and bytes every client received so far, together and the
    // fewest messages of one client.
    uint64_t Messages() const;
    uint64_t Bytes() const;
    uint64_t FewestMessages() const;

private:
    sClientSlot* m_pSlots = nullptr;
    std::size_t m_Count = 0;
    std::vector<pid_t> m_Pids;
};

// The body of a client process (`--client <type> <slot>`); the shared memory is
// descriptor 3. Returns the process's exit code.
int RunClientProcess(int32_t type, std::size_t slot);

// A round trip of `size` bytes answered with 16 bytes, between this process and a
// child, as fast as it goes for `seconds`; call before any thread starts.
struct sRoundTrips {
    double perSecond = 0;
    double senderCpuUs = 0;  // the sender's CPU time per round trip
    double totalCpuUs = 0;   // both processes' CPU time per round trip
};
sRoundTrips PlainRoundTrips(std::size_t size, double seconds);

}  // namespace benchsupport
