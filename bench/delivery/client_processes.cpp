/*
 * Measures how messages reach clients that run in processes of their own, and what the same
 * traffic costs over plain sockets. cClientProcesses shares one array of slots with its children:
 * each child, in RunClientProcess, counts into its own slot, and the parent adds the slots up
 * while they run. In a slot, `registered` and the counters are written by the child and `stop` by
 * the parent. PlainRoundTrips and PacedPlainSends fork without an exec and rely on closed sockets
 * to end their readers.
 */
#include "bench/delivery/client_processes.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <thread>

#include "api/messages/chunk_types.h"
#include "api/messages/wire_records.h"
#include "bench/support/exact_io.h"
#include "tools/console_client.h"

namespace benchsupport {
namespace {

using namespace Halvik::KeltService::APIServer;
using Clock = std::chrono::steady_clock;

// Both sides of the exec rely on this number: the constructor puts the shared memory there and
// RunClientProcess maps it from there.
constexpr int kSlotsFd = 3;
constexpr std::size_t kAckBytes = 16;

double Seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

double CpuSeconds(const rusage& usage)
{
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

}  // namespace

// Works from running sums, so no interval has to be kept: the mean of the squares less the square
// of the mean. Intervals of 8 and 12 ms give 208 / 2 - 10 * 10 = 4, a deviation of 2 ms. For
// nearly equal intervals rounding can push the difference just below 0, where the square root
// would be NaN; hence the max.
double sIntervalSums::DeviationMs() const
{
    if (count == 0) return 0;
    const double mean = MeanMs();
    return std::sqrt(std::max(0.0, squares / static_cast<double>(count) - mean * mean));
}

// Counts all threads of the process but none of its children, so a difference of two calls
// includes whatever other threads did meanwhile.
double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return CpuSeconds(usage);
}

cClientProcesses::cClientProcesses(const char* program, int32_t type, std::size_t count) : m_Count(count)
{
    // Created without close-on-exec: if the descriptor is already kSlotsFd, dup2 changes nothing
    // and would leave such a flag set, and the client would lose the memory at the exec.
    const int memory = memfd_create("delivery-clients", 0);
    if (memory < 0 || ftruncate(memory, static_cast<off_t>(count * sizeof(sClientSlot))) != 0) return;
    void* mapped = mmap(nullptr, count * sizeof(sClientSlot), PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
    if (mapped == MAP_FAILED) {
        close(memory);
        return;
    }
    m_pSlots = static_cast<sClientSlot*>(mapped);
    // The slots are constructed before the first fork, so this cannot wipe what a client has
    // already written.
    for (std::size_t i = 0; i < count; ++i) new (&m_pSlots[i]) sClientSlot();
    const std::string typeText = std::to_string(type);
    for (std::size_t i = 0; i < count; ++i) {
        // Made before the fork, because building a string may allocate, which the child must not
        // do.
        const std::string slotText = std::to_string(i);
        const pid_t pid = fork();
        if (pid == 0) {
            // Only async-signal-safe calls before the exec: the server's threads run.
            dup2(memory, kSlotsFd);
            execl(program, program, "--client", typeText.c_str(), slotText.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // A failed fork leaves m_Pids shorter than m_Count, which WaitRegistered reports as a
        // failure.
        if (pid > 0) m_Pids.push_back(pid);
    }
    // The mapping and the children's own descriptors stay valid without this one.
    close(memory);
}

cClientProcesses::~cClientProcesses()
{
    if (m_pSlots)
        for (std::size_t i = 0; i < m_Count; ++i) m_pSlots[i].stop = 1;
    // A client ends at its next message, which the server sends unasked; one that
    // still runs after 10 s is ended.
    const auto until = Clock::now() + std::chrono::seconds(10);
    for (const pid_t pid : m_Pids) {
        while (waitpid(pid, nullptr, WNOHANG) == 0) {
            // The deadline is shared: once it has passed, each client still running is killed in
            // turn without another 10 s.
            if (Clock::now() > until) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (m_pSlots) munmap(m_pSlots, m_Count * sizeof(sClientSlot));
}

// A slot's `registered` is 0 while pending, 1 on success and 2 on failure. A reported failure ends
// the wait at once, but a client that died before reporting stays at 0 and uses up the 20 s, which
// all clients share.
bool cClientProcesses::WaitRegistered()
{
    if (!m_pSlots || m_Pids.size() != m_Count) return false;
    const auto until = Clock::now() + std::chrono::seconds(20);
    for (std::size_t i = 0; i < m_Count; ++i) {
        while (m_pSlots[i].registered == 0 && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (m_pSlots[i].registered != 1) return false;
    }
    return true;
}

// The slots are read one after another while clients keep counting, so the total is not a snapshot
// of a single instant.
uint64_t cClientProcesses::Messages() const
{
    uint64_t all = 0;
    for (std::size_t i = 0; m_pSlots && i < m_Count; ++i) all += m_pSlots[i].count;
    return all;
}

uint64_t cClientProcesses::Bytes() const
{
    uint64_t all = 0;
    for (std::size_t i = 0; m_pSlots && i < m_Count; ++i) all += m_pSlots[i].bytes;
    return all;
}

uint64_t cClientProcesses::FewestMessages() const
{
    uint64_t fewest = UINT64_MAX;
    for (std::size_t i = 0; m_pSlots && i < m_Count; ++i)
        fewest = std::min<uint64_t>(fewest, m_pSlots[i].count);
    // Without slots the starting value of UINT64_MAX would come out as the result, so 0 is
    // returned instead.
    return m_Count == 0 || !m_pSlots ? 0 : fewest;
}

// Adding the sums, not the deviations, gives the spread over all clients' intervals together. The
// three values of a slot are read separately, so a client in the middle of an update can be off by
// one interval.
sIntervalSums cClientProcesses::Intervals() const
{
    sIntervalSums all;
    for (std::size_t i = 0; m_pSlots && i < m_Count; ++i) {
        all.count += m_pSlots[i].intervals;
        all.sum += m_pSlots[i].intervalSum;
        all.squares += m_pSlots[i].intervalSquares;
    }
    return all;
}

int RunClientProcess(int32_t type, std::size_t slot)
{
    // Maps from the start of the memory, because an offset must be a multiple of the page size and
    // a slot's position need not be: slot 3 maps four slots and uses the last.
    void* mapped =
        mmap(nullptr, (slot + 1) * sizeof(sClientSlot), PROT_READ | PROT_WRITE, MAP_SHARED, kSlotsFd, 0);
    if (mapped == MAP_FAILED) return 1;
    sClientSlot& mine = static_cast<sClientSlot*>(mapped)[slot];
    // -1 means no message yet. The first one only starts the clock, so n messages give n - 1
    // intervals.
    double lastMs = -1;
    cConsoleClient client(
        {[&](std::span<const uint8_t> message) {
             sChunkHeader header{};
             if (message.size() < sizeof header) return;
             // Copied out because the bytes of the message need not be aligned for the header
             // type.
             std::memcpy(&header, message.data(), sizeof header);
             // Other types are left out before the clock is touched, so an interval runs between
             // two messages of the wanted type.
             if (header.nType != type) return;
             const double now =
                 std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
             if (lastMs >= 0) {
                 // Only this process writes its slot: the sums need no read-modify-write.
                 const double interval = now - lastMs;
                 mine.intervalSum.store(mine.intervalSum.load() + interval);
                 mine.intervalSquares.store(mine.intervalSquares.load() + interval * interval);
                 mine.intervals.fetch_add(1);
             }
             lastMs = now;
             mine.count.fetch_add(1, std::memory_order_relaxed);
             mine.bytes.fetch_add(message.size(), std::memory_order_relaxed);
         },
         {}});
    sClientRegistration registration{};
    registration.dwApiVersion = kApiVersion41;
    registration.btCharset = 1;
    int64_t answer = 0;
    if (!client.Create() || client.FindServer(10000) == platform::kNoWindow ||
        !client.Register(&registration, 0, &answer)) {
        // Tells WaitRegistered of the failure at once, so that it need not run to its deadline.
        mine.registered = 2;
        return 1;
    }
    mine.registered = 1;
    client.PumpUntil([&] { return mine.stop.load() != 0; }, 0xFFFFFFF0);
    client.Unregister();
    return 0;
}

// Sends one message at a time to a forked reader and waits for its 16-byte acknowledgement before
// the next. The result is empty when no round trip succeeded.
sRoundTrips PlainRoundTrips(std::size_t size, double seconds)
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        // If the child kept its copy of the parent's end, the socket would stay open and its read
        // would never see the end.
        close(fds[0]);
        std::string buffer(size, '\0');
        const uint8_t ack[kAckBytes] = {};
        while (ReadExactly(fds[1], reinterpret_cast<uint8_t*>(buffer.data()), size))
            if (!WriteExactly(fds[1], ack, sizeof ack)) break;
        _exit(0);
    }
    close(fds[1]);
    const std::string message(size, '\x5A');
    uint8_t ack[kAckBytes];
    uint64_t count = 0;
    const double cpu0 = ProcessCpuSeconds();
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (!WriteExactly(fds[0], reinterpret_cast<const uint8_t*>(message.data()), size) ||
            !ReadExactly(fds[0], ack, sizeof ack))
            break;
        ++count;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double senderCpu = ProcessCpuSeconds() - cpu0;
    // Closing the socket is what ends the child's loop, so it has to come before the wait, or both
    // processes would wait for each other.
    close(fds[0]);
    rusage usage{};
    // wait4 gives the usage of this child alone, apart from any other children of the process.
    if (child > 0) wait4(child, nullptr, 0, &usage);
    if (count == 0) return {};
    // Round trips a second, then CPU microseconds a message for the sender and for both sides.
    // 50,000 trips in 2 s with 0.5 s of sender CPU and 0.3 s of reader CPU give 25,000, 10 and 16.
    return {count / elapsed, senderCpu / count * 1e6, (senderCpu + CpuSeconds(usage)) / count * 1e6};
}

namespace {

double MonotonicMs()
{
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// A reader of the paced sends: acknowledges each message and sums the intervals
// between them; the sums go to `out` at the end. Allocates nothing (forked while
// the caller's threads may run).
void RunPacedReader(int fd, int out, uint8_t* buffer, std::size_t size)
{
    const uint8_t ack[kAckBytes] = {};
    sIntervalSums sums;
    double last = -1;
    while (ReadExactly(fd, buffer, size)) {
        const double now = MonotonicMs();
        if (last >= 0) {
            ++sums.count;
            sums.sum += now - last;
            sums.squares += (now - last) * (now - last);
        }
        last = now;
        if (!WriteExactly(fd, ack, sizeof ack)) break;
    }
    // The sums go out as raw bytes, which works because the forked parent reads them into the same
    // type.
    WriteExactly(out, reinterpret_cast<const uint8_t*>(&sums), sizeof sums);
    _exit(0);
}

// The sender: every period, one message to each reader, then their acknowledgements.
void RunPacedSender(const std::vector<int>& fds, int out, const uint8_t* message, std::size_t size,
                    uint32_t periodMs, double seconds)
{
    uint8_t ack[kAckBytes];
    const int64_t periodNs = static_cast<int64_t>(periodMs) * 1'000'000;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t due = now.tv_sec * 1'000'000'000LL + now.tv_nsec + periodNs;
    // The loop counts deadlines, not elapsed time: 2 s at 10 ms make 200 rounds even when some run
    // late. A round that outlasts its period makes the next sleep return at once until the sender
    // has caught up.
    const int64_t end = due + static_cast<int64_t>(seconds * 1e9);
    const double cpu0 = ProcessCpuSeconds();
    uint64_t delivered = 0;
    for (; due < end; due += periodNs) {
        const timespec deadline{static_cast<time_t>(due / 1'000'000'000),
                                static_cast<long>(due % 1'000'000'000)};
        // A signal can cut the sleep short; with an absolute deadline it can simply be repeated.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
        }
        // All messages go out before any acknowledgement is read, so the readers work side by side
        // and the slowest one sets the length of the round. A failure exits without figures, which
        // leaves the parent's delivered count at 0.
        for (const int fd : fds)
            if (!WriteExactly(fd, message, size)) _exit(1);
        for (const int fd : fds)
            if (!ReadExactly(fd, ack, sizeof ack)) _exit(1);
        delivered += fds.size();
    }
    // The count travels as a double so that both figures fit one array.
    const double figures[2] = {static_cast<double>(delivered), ProcessCpuSeconds() - cpu0};
    WriteExactly(out, reinterpret_cast<const uint8_t*>(figures), sizeof figures);
    _exit(0);
}

}  // namespace

sPacedSends PacedPlainSends(std::size_t readers, std::size_t size, uint32_t periodMs, double seconds)
{
    std::vector<uint8_t> message(size, 0x5A);
    // Allocated before the forks: each reader receives into its own copy of this buffer and need
    // not allocate.
    std::vector<uint8_t> buffer(size);
    std::vector<int> senderEnds;
    std::vector<int> results;  // the readers' result pipes
    std::vector<pid_t> children;
    for (std::size_t i = 0; i < readers; ++i) {
        int pair[2], out[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) break;
        if (pipe(out) != 0) {
            close(pair[0]);
            close(pair[1]);
            break;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            // A child inherits the sender's ends of the earlier readers. Left open here, they
            // would keep those readers from seeing the end of their stream.
            for (const int end : senderEnds) close(end);
            close(pair[0]);
            close(out[0]);
            RunPacedReader(pair[1], out[1], buffer.data(), size);
        }
        close(pair[1]);
        close(out[1]);
        senderEnds.push_back(pair[0]);
        results.push_back(out[0]);
        if (pid > 0) children.push_back(pid);
    }
    int senderOut[2];
    if (senderEnds.size() != readers || pipe(senderOut) != 0) return {};
    const pid_t sender = fork();
    if (sender == 0) {
        close(senderOut[0]);
        RunPacedSender(senderEnds, senderOut[1], message.data(), size, periodMs, seconds);
    }
    close(senderOut[1]);
    // From here on only the sender holds these ends, so its exit ends the readers. If the parent
    // kept them, the readers would never write their sums and the reads below would block.
    for (const int end : senderEnds) close(end);
    sPacedSends paced;
    double figures[2] = {};
    if (ReadExactly(senderOut[0], reinterpret_cast<uint8_t*>(figures), sizeof figures) && figures[0] > 0) {
        paced.delivered = static_cast<uint64_t>(figures[0]);
        // Seconds of CPU for each message, in microseconds: 0.2 s over 10,000 messages give 20.
        paced.senderCpuUs = figures[1] / figures[0] * 1e6;
    }
    close(senderOut[0]);
    if (sender > 0) waitpid(sender, nullptr, 0);
    for (const int fd : results) {
        sIntervalSums sums;
        // A reader that ended without writing its sums is left out, and the others still count.
        if (ReadExactly(fd, reinterpret_cast<uint8_t*>(&sums), sizeof sums)) {
            paced.intervals.count += sums.count;
            paced.intervals.sum += sums.sum;
            paced.intervals.squares += sums.squares;
        }
        close(fd);
    }
    for (const pid_t pid : children) waitpid(pid, nullptr, 0);
    return paced;
}

}  // namespace benchsupport
