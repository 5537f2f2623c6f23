#include "platform/windows/copy_data_room.h"

#include <algorithm>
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

}  // namespace

void* TakeCopyDataRoom(std::size_t bytes)
{
    if (bytes >= kKeptRoomFrom) {
        Kept& kept = TheKept();
        std::lock_guard lock(kept.mutex);
        const auto it = std::find_if(kept.rooms.begin(), kept.rooms.end(),
                                     [&](const KeptRoom& room) { return room.bytes == bytes; });
        if (it != kept.rooms.end()) {
            void* room = it->room;
            kept.bytes -= bytes;
            kept.rooms.erase(it);
            return room;
        }
    }
    return ::operator new(bytes);
}

void GiveBackCopyDataRoom(void* room, std::size_t bytes) noexcept
{
    if (room == nullptr) return;
    if (bytes >= kKeptRoomFrom) {
        Kept& kept = TheKept();
        std::lock_guard lock(kept.mutex);
        if (kept.rooms.size() < kMaxKeptRooms && kept.bytes + bytes <= kMaxKeptRoomBytes) {
            kept.rooms.push_back({room, bytes});
            kept.bytes += bytes;
            return;
        }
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
