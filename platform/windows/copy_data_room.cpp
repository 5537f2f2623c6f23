#include "platform/windows/copy_data_room.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <mutex>
#include <new>
#include <vector>

namespace platform::detail {
namespace {

struct KeptRoom {
    void* room;
    std::size_t bytes;
};

struct Kept {
    Kept() { rooms.reserve(kMaxKeptRooms); }  // giving back never allocates
    std::mutex mutex;
    std::vector<KeptRoom> rooms;
    std::size_t bytes = 0;
};

// Never destroyed: a thread may give back room while the process exits.
Kept& TheKept()
{
    static auto* kept = new Kept;
    return *kept;
}

// The room a block of `bytes` takes: large ones rounded up (see kKeptRoomFrom).
std::size_t RoomFor(std::size_t bytes)
{
    if (bytes < kKeptRoomFrom) return bytes;
    return (bytes + kKeptRoomFrom - 1) / kKeptRoomFrom * kKeptRoomFrom;
}

}  // namespace

void* TakeCopyDataRoom(std::size_t bytes)
{
    const std::size_t room = RoomFor(bytes);
    if (room >= kKeptRoomFrom) {
        Kept& kept = TheKept();
        std::lock_guard lock(kept.mutex);
        // The newest first: the block given back last is the likeliest to be in the cache.
        const auto it = std::find_if(kept.rooms.rbegin(), kept.rooms.rend(),
                                     [&](const KeptRoom& block) { return block.bytes == room; });
        if (it != kept.rooms.rend()) {
            void* taken = it->room;
            kept.bytes -= room;
            kept.rooms.erase(std::next(it).base());
            return taken;
        }
    }
    return ::operator new(room);
}

void GiveBackCopyDataRoom(void* room, std::size_t bytes) noexcept
{
    if (room == nullptr) return;
    const std::size_t size = RoomFor(bytes);
    if (size >= kKeptRoomFrom && size <= kMaxKeptRoomBytes) {
        Kept& kept = TheKept();
        std::lock_guard lock(kept.mutex);
        // Those kept longest make room: blocks of sizes no longer asked for do not
        // stay in the way of the sizes asked for now.
        std::size_t drop = 0;
        std::size_t bytesAfter = kept.bytes + size;
        while (drop < kept.rooms.size() &&
               (kept.rooms.size() - drop >= kMaxKeptRooms || bytesAfter > kMaxKeptRoomBytes))
            bytesAfter -= kept.rooms[drop++].bytes;
        for (std::size_t i = 0; i < drop; ++i) ::operator delete(kept.rooms[i].room);
        kept.rooms.erase(kept.rooms.begin(), kept.rooms.begin() + static_cast<std::ptrdiff_t>(drop));
        kept.rooms.push_back({room, size});
        kept.bytes = bytesAfter;
        return;
    }
    ::operator delete(room);
}

std::size_t KeptCopyDataRooms()
{
    Kept& kept = TheKept();
    std::lock_guard lock(kept.mutex);
    return kept.rooms.size();
}

std::size_t KeptCopyDataRoomBytes()
{
    Kept& kept = TheKept();
    std::lock_guard lock(kept.mutex);
    return kept.bytes;
}

}  // namespace platform::detail
