/*
 * Measures message throughput at the receiving end, in forked child processes that hand a plain
 * figures record back through a pipe. On the server path a child registers as a console client and
 * feeds incoming messages to a counter, whose window is timed from the first numbered stripe. On
 * the baseline path one writer process fills Unix sockets and the readers count until end of file.
 * The parent starts all children before collecting, so they run at the same time, and a child that
 * fails yields default figures with ok false.
 */
#include "bench/scanning/stripe_clients.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "api/messages/chunk_types.h"
#include "api/messages/wire_records.h"
#include "bench/armstream/stream_figures.h"
#include "bench/support/exact_io.h"
#include "tools/console_client.h"

namespace scanbench {
namespace {

using namespace Halvik::KeltService::APIServer;

double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Counts the stripes of a measurement window that starts `warmUpMs` after the first.
class cStripeCounter {
public:
    cStripeCounter(double warmUpMs, double windowMs) : m_dWarmUpMs(warmUpMs), m_dWindowMs(windowMs) {}

    void Take(std::span<const uint8_t> message)
    {
        sChunkHeader chunk;
        if (message.size() < sizeof chunk) return;
        // Copied out because the byte span promises no alignment for the record.
        std::memcpy(&chunk, message.data(), sizeof chunk);
        if (chunk.nType == KELTCI_POSITION) return TakePosition(message);
        sScannerChunkHeader header;
        if (message.size() < sizeof chunk + sizeof header) return;
        if (chunk.nType != KELTCI_SCANNER_DATA) return;
        std::memcpy(&header, message.data() + sizeof chunk, sizeof header);
        // A record without a stripe (frame 0, no points) is no camera frame.
        if (header.dwFrameWord == 0) return;
        const double now = NowMs();
        // The first numbered stripe sets the time origin. If it comes at 5000 ms with a warm-up of
        // 1000 and a window of 3000, arrivals from 6000 up to but not including 9000 count.
        if (m_dFirstMs < 0) m_dFirstMs = now;
        if (now >= m_dFirstMs + m_dWarmUpMs && now < m_dFirstMs + m_dWarmUpMs + m_dWindowMs) {
            ++m_Figures.stripes;
            m_Figures.points += header.dwPointCount;
            // A jump from frame 7 to frame 10 adds 10 - 7 - 1 = 2; a repeated or lower number adds
            // nothing.
            if (m_bNumbered && header.dwFrameWord > m_dwLastFrame + 1)
                m_Figures.missing += header.dwFrameWord - m_dwLastFrame - 1;
            m_Figures.messageBytes = message.size();
        }
        // Updated outside the window too, so gaps during the warm-up are not charged to the first
        // counted stripe.
        m_bNumbered = true;
        m_dwLastFrame = header.dwFrameWord;
    }
    bool Done() const { return m_dFirstMs >= 0 && NowMs() >= m_dFirstMs + m_dWarmUpMs + m_dWindowMs; }
    sClientFigures Figures() const
    {
        sClientFigures figures = m_Figures;
        // The nominal window, not the span between arrivals, so a stream that stalls shows a lower
        // rate.
        figures.seconds = m_dWindowMs / 1000;
        figures.ok = Done();
        figures.positions = m_Latencies.size();
        figures.positionP50Ms = armstream::Percentile(m_Latencies, 0.50);
        figures.positionP99Ms = armstream::Percentile(m_Latencies, 0.99);
        return figures;
    }

private:
    // The arm's 24-bit millisecond stamp counts on this machine's monotonic clock.
    void TakePosition(std::span<const uint8_t> message)
    {
        sChunkHeader chunk;
        sPositionDigest digest;
        if (message.size() < sizeof chunk + sizeof digest) return;
        std::memcpy(&digest, message.data() + sizeof chunk, sizeof digest);
        // The main loop may send an arm event again with a later stripe: its first
        // arrival is the one that counts.
        const uint32_t stamp = digest.dwTimeStamp & 0xFFFFFF;
        // Tested before the window, so a repeat of an event that first arrived during the warm-up
        // is not taken as a late one.
        if (m_bStamped && stamp == m_dwLastStamp) return;
        m_bStamped = true;
        m_dwLastStamp = stamp;
        const double now = NowMs();
        if (m_dFirstMs < 0 || now < m_dFirstMs + m_dWarmUpMs || now >= m_dFirstMs + m_dWarmUpMs + m_dWindowMs)
            return;
        const auto whole = static_cast<uint32_t>(now);
        // The masked subtraction survives the stamp's wrap at 2^24 = 16777216: with now at
        // 16777218.25 and stamp 16777214 it gives 4, plus the fraction 0.25, so 4.25 ms.
        m_Latencies.push_back(static_cast<double>((whole - stamp) & 0xFFFFFF) +
                              (now - static_cast<double>(whole)));
    }

    double m_dWarmUpMs;
    double m_dWindowMs;
    double m_dFirstMs = -1;
    bool m_bNumbered = false;
    uint32_t m_dwLastFrame = 0;
    sClientFigures m_Figures;
    std::vector<double> m_Latencies;
    bool m_bStamped = false;
    uint32_t m_dwLastStamp = 0;
};

sClientFigures MeasureAsClient(double warmUpMs, double windowMs, double startMs)
{
    cStripeCounter counter(warmUpMs, windowMs);
    // The callback refers to the counter, which must therefore be declared before the client.
    cConsoleClient client({[&](std::span<const uint8_t> message) { counter.Take(message); }, {}});
    sClientRegistration registration{};
    registration.dwApiVersion = 0x04010000;
    registration.btCharset = 1;
    int64_t answer = 0;
    const double from = NowMs();
    bool found = false;
    if (client.Create())
        while (!found && NowMs() - from < startMs) found = client.FindServer(5) != platform::kNoWindow;
    if (!found || !client.Register(&registration, 0, &answer) || answer == 0) return {};
    // The limit includes startMs because the window opens only at the first stripe; if it runs out
    // first, Done() is false and so is ok.
    client.PumpUntil([&] { return counter.Done(); }, static_cast<uint32_t>(startMs + warmUpMs + windowMs));
    client.Unregister(&answer);
    return counter.Figures();
}

// Runs `work` in a child process and hands its figures back through a pipe.
struct sChild {
    pid_t pid = -1;
    int fd = -1;
};

sChild StartChild(const std::function<sClientFigures()>& work)
{
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const sClientFigures figures = work();
        // Raw bytes suffice only while sClientFigures holds plain values; a string or vector
        // member would not survive the trip.
        benchsupport::WriteExactly(fds[1], reinterpret_cast<const uint8_t*>(&figures), sizeof figures);
        // _exit leaves the stdio buffers inherited from the parent unflushed, so its pending
        // output is not printed twice.
        _exit(0);
    }
    // Without this close, a child that dies early would leave the parent's read waiting instead of
    // ending.
    close(fds[1]);
    return {pid, fds[0]};
}

std::vector<sClientFigures> Collect(const std::vector<sChild>& children)
{
    std::vector<sClientFigures> all;
    for (const sChild& child : children) {
        sClientFigures figures;
        if (child.fd < 0 ||
            !benchsupport::ReadExactly(child.fd, reinterpret_cast<uint8_t*>(&figures), sizeof figures))
            figures = {};
        if (child.fd >= 0) close(child.fd);
        if (child.pid > 0) waitpid(child.pid, nullptr, 0);
        all.push_back(figures);
    }
    return all;
}

}  // namespace

std::vector<sClientFigures> RunStripeClients(uint32_t count, double warmUpMs, double windowMs, double startMs)
{
    std::vector<sChild> children;
    for (uint32_t i = 0; i < count; ++i)
        children.push_back(StartChild([=] { return MeasureAsClient(warmUpMs, windowMs, startMs); }));
    return Collect(children);
}

std::vector<sClientFigures> RunPlainSockets(uint32_t count, uint64_t messageBytes, uint32_t points,
                                            double windowMs)
{
    std::vector<int> writerEnds;
    std::vector<sChild> readers;
    for (uint32_t i = 0; i < count; ++i) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) break;
        readers.push_back(StartChild([&, pair] {
            // A reader sees end of file only once every copy of its writer end is closed, so the
            // inherited ones go first.
            for (int end : writerEnds) close(end);
            close(pair[0]);
            std::vector<uint8_t> message(messageBytes);
            sClientFigures figures;
            double first = -1, last = 0;
            while (benchsupport::ReadExactly(pair[1], message.data(), message.size())) {
                last = NowMs();
                if (first < 0)
                    first = last;
                else {
                    // The first message only starts the clock: four messages at 0, 10, 20 and 30
                    // ms count as three over 0.03 s.
                    ++figures.stripes;
                    figures.points += points;
                }
            }
            figures.messageBytes = messageBytes;
            figures.seconds = first < 0 ? 0 : (last - first) / 1000;
            figures.ok = figures.stripes > 0;
            return figures;
        }));
        close(pair[1]);
        writerEnds.push_back(pair[0]);
    }
    const pid_t writer = fork();
    if (writer == 0) {
        std::vector<uint8_t> message(messageBytes, 0x5A);
        const double end = NowMs() + windowMs;
        // The time is checked once a round and the writes block, so readers get equal numbers of
        // messages and the slowest sets the pace.
        while (NowMs() < end)
            for (int fd : writerEnds)
                if (!benchsupport::WriteExactly(fd, message.data(), message.size())) _exit(1);
        _exit(0);
    }
    // Must follow the writer's fork, which needs these ends, and precede Collect, which would
    // otherwise wait on readers that never finish.
    for (int end : writerEnds) close(end);
    if (writer > 0) waitpid(writer, nullptr, 0);
    return Collect(readers);
}

}  // namespace scanbench
