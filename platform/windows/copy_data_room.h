#pragma once
// Internal to platform/ (the window-message layer): room for large copy-data
// blocks, kept for reuse. A client that takes scanner stripes receives one block of
// some 384 KB after the other; handed back to the allocator, such a block soon goes
// back to the system and the next one is faulted in again page by page, which
// costs the client more than reading its bytes. Kept here, the next block of the
// same size is read where the last one was.
//
// Any thread may take and give back room.

#include <cstddef>

namespace platform::detail {

// Blocks of at least this many bytes are kept; smaller ones come and go with the
// allocator. A kept block's room is rounded up to a whole number of these, so that
// stripes of a few points more or less share their room.
inline constexpr std::size_t kKeptRoomFrom = 64 * 1024;
// At most this many blocks, of this many bytes together, wait for reuse; the block
// given back last is kept, the ones kept longest make room for it.
inline constexpr std::size_t kMaxKeptRooms = 8;
inline constexpr std::size_t kMaxKeptRoomBytes = 4 * 1024 * 1024;

// Room for `bytes` bytes, not zeroed: a kept block of that room when there is one,
// else a new one.
void* TakeCopyDataRoom(std::size_t bytes);
// Gives back room that TakeCopyDataRoom handed out for `bytes` bytes.
void GiveBackCopyDataRoom(void* room, std::size_t bytes) noexcept;
// The blocks kept now, and their bytes together.
std::size_t KeptCopyDataRooms();
std::size_t KeptCopyDataRoomBytes();

}  // namespace platform::detail
