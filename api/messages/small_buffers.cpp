/*
 * Keeps freed small blocks for reuse on singly linked lists, one for each size class, with the
 * link stored inside the idle block itself. One mutex guards the lists and their byte total. A
 * block must be given back with the byte count it was requested with, since that count selects its
 * list.
 */
#include "api/messages/small_buffers.h"

#include <mutex>
#include <new>
#include <utility>

namespace Halvik::KeltService::APIServer {
namespace {

// The list a block of `bytes` bytes belongs to, and the size of its blocks.
std::size_t ListOf(std::size_t bytes)
{
    // Sizes 1 to kGranule share list 0 and kGranule + 1 begins list 1; 0 is handled apart because
    // subtracting 1 would wrap.
    return bytes == 0 ? 0 : (bytes - 1) / cSmallBuffers::kGranule;
}

std::size_t RoundedSize(std::size_t list)
{
    return (list + 1) * cSmallBuffers::kGranule;
}

}  // namespace

cSmallBuffers::~cSmallBuffers()
{
    // The exchange moves on to the next block before the current one, which holds the link, is
    // freed.
    for (sFree* block : m_Idle)
        while (block != nullptr) ::operator delete(std::exchange(block, block->pNext));
}

cSmallBuffers& cSmallBuffers::Shared()
{
    // Never destroyed: delivery threads may let a buffer go while the process ends.
    static cSmallBuffers* const pool = new cSmallBuffers;
    return *pool;
}

void* cSmallBuffers::Allocate(std::size_t bytes)
{
    if (bytes > kLargest) return ::operator new(bytes);
    const std::size_t list = ListOf(bytes);
    {
        std::lock_guard lock(m_csIdle);
        if (sFree* block = m_Idle[list]) {
            m_Idle[list] = block->pNext;
            m_IdleBytes -= RoundedSize(list);
            return block;
        }
    }
    // Allocates the full class size, because the block may later serve any request of its list.
    return ::operator new(RoundedSize(list));
}

void cSmallBuffers::Deallocate(void* block, std::size_t bytes)
{
    if (bytes > kLargest) {
        ::operator delete(block);
        return;
    }
    const std::size_t list = ListOf(bytes);
    {
        std::lock_guard lock(m_csIdle);
        // The total counts rounded sizes, as Allocate subtracts them; a block that would exceed
        // the limit is freed after the lock is released.
        if (m_IdleBytes + RoundedSize(list) <= kMaxIdleBytes) {
            m_Idle[list] = new (block) sFree{m_Idle[list]};
            m_IdleBytes += RoundedSize(list);
            return;
        }
    }
    ::operator delete(block);
}

std::size_t cSmallBuffers::IdleBytes() const
{
    std::lock_guard lock(m_csIdle);
    return m_IdleBytes;
}

}  // namespace Halvik::KeltService::APIServer
