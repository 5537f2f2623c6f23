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
    // The intervals between the client's messages (ms): how many, their sum and the
    // sum of their squares, for the deviation of the pacing.
    std::atomic<uint64_t> intervals{0};
    std::atomic<double> intervalSum{0};
    std::atomic<double> intervalSquares{0};
};

// Intervals between messages pooled over clients, as sums (see sClientSlot).
struct sIntervalSums {
    uint64_t count = 0;
    double sum = 0;
    double squares = 0;
    sIntervalSums operator-(const sIntervalSums& earlier) const
    {
        return {count - earlier.count, sum - earlier.sum, squares - earlier.squares};
    }
    double MeanMs() const { return count > 0 ? sum / static_cast<double>(count) : 0; }
    // The standard deviation of the intervals (ms).
    double DeviationMs() const;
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
    // The intervals between every client's messages so far.
    sIntervalSums Intervals() const;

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

// A plain paced sender: a process that, every `periodMs` on absolute deadlines,
// writes `size` bytes to each of `readers` reader processes over sockets kept open
// and reads their 16-byte acknowledgements, for `seconds`; call before any thread
// starts. Its CPU time per delivered message, and the intervals at its readers.
struct sPacedSends {
    uint64_t delivered = 0;
    double senderCpuUs = 0;
    sIntervalSums intervals;
};
sPacedSends PacedPlainSends(std::size_t readers, std::size_t size, uint32_t periodMs, double seconds);

}  // namespace benchsupport
