#include "api/messages/chunk_buffers.h"

#include "api/messages/small_buffers.h"

namespace Halvik::KeltService::APIServer {

// The deleter of a kept buffer: it goes back to the idle ones, or is freed when
// they are full. It holds the state, so a buffer let go late finds it alive.
class cChunkBuffers::cReturn {
public:
    cReturn(std::shared_ptr<sState> state, std::size_t size) : m_pState(std::move(state)), m_Size(size) {}

    void operator()(uint8_t* bytes) const
    {
        std::unique_ptr<uint8_t[]> owned(bytes);
        std::lock_guard lock(m_pState->csIdle);
        if (m_pState->idle.size() == kMaxIdle || m_pState->idleBytes + m_Size > kMaxIdleBytes) return;
        m_pState->idle.push_back({std::move(owned), m_Size});
        m_pState->idleBytes += m_Size;
    }

private:
    std::shared_ptr<sState> m_pState;
    std::size_t m_Size;
};

cChunkBuffers& cChunkBuffers::Shared()
{
    static cChunkBuffers buffers;
    return buffers;
}

std::shared_ptr<uint8_t[]> cChunkBuffers::Take(std::size_t size)
{
    if (size < kSmallestKept)
        return std::allocate_shared_for_overwrite<uint8_t[]>(cSmallBufferAllocator<uint8_t>(), size);
    std::unique_ptr<uint8_t[]> bytes;
    std::size_t kept = size;
    {
        std::lock_guard lock(m_pState->csIdle);
        std::vector<sIdle>& idle = m_pState->idle;
        // The smallest that fits, so a large one stays for a large message.
        auto best = idle.end();
        for (auto it = idle.begin(); it != idle.end(); ++it)
            if (it->size >= size && (best == idle.end() || it->size < best->size)) best = it;
        if (best != idle.end()) {
            bytes = std::move(best->pBytes);
            kept = best->size;
            m_pState->idleBytes -= kept;
            idle.erase(best);
        }
    }
    if (!bytes) bytes = std::make_unique_for_overwrite<uint8_t[]>(size);
    return {bytes.release(), cReturn(m_pState, kept)};
}

std::size_t cChunkBuffers::IdleCount() const
{
    std::lock_guard lock(m_pState->csIdle);
    return m_pState->idle.size();
}

}  // namespace Halvik::KeltService::APIServer
