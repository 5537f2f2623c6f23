#pragma once
// Large message buffers kept for reuse. A scanner message is some 384 KB, built
// thousands of times a second and let go by the clients' senders; handed back to
// the allocator, such a buffer soon goes back to the system and the next one is
// faulted in again page by page. Kept here, the next message is written where the
// last one was.
//
// Any thread may let a buffer go; Take may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Halvik::KeltService::APIServer {

class cChunkBuffers {
public:
    // Buffers below this size come from the small ones' pool (cSmallBuffers).
    static constexpr std::size_t kSmallestKept = 64 * 1024;
    // At most this many buffers, of this many bytes together, wait for reuse; one
    // let go beyond them is freed.
    static constexpr std::size_t kMaxIdle = 8;
    static constexpr std::size_t kMaxIdleBytes = 4 * 1024 * 1024;

    // The process's buffers.
    static cChunkBuffers& Shared();

    // `size` bytes, not zeroed: an idle buffer at least as large when there is
    // one, else a new one. It comes back here when its last holder lets it go.
    std::shared_ptr<uint8_t[]> Take(std::size_t size);

    std::size_t IdleCount() const;

private:
    struct sIdle {
        std::unique_ptr<uint8_t[]> pBytes;
        std::size_t size;
    };
    struct sState {
        sState() { idle.reserve(kMaxIdle); }  // a buffer let go never allocates
        mutable std::mutex csIdle;
        std::vector<sIdle> idle;
        std::size_t idleBytes = 0;
    };
    class cReturn;

    std::shared_ptr<sState> m_pState = std::make_shared<sState>();
};

}  // namespace Halvik::KeltService::APIServer
