#pragma once
// sMXMeasurementRecord and the measurement queue that hands the tracker's
// measurements from the receive thread to the movers.
// A record is an i32 kind and 376 bytes copied from the received packet or one
// item of it, from record byte 4 on:
//   0 a simulated probe click (button words at record bytes 4 and 6),
//   1 a continuous probe packet with a non-zero status (status at record byte 16),
//   2 single measurement (first 156 packet bytes), 3 one point of a multi-point
//   packet (36 bytes), 4 stationary probe measurement (first 376 packet bytes),
//   5 one continuous probe item (212 bytes), 7 reflector position (first 36
//   packet bytes), 11 reflector position, long form (first 108 packet bytes).
// Bytes after the copied part are 0.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <utility>

#include "foundation/result_codes.h"

struct sMXMeasurementRecord {
    int32_t lKind = -1;
    std::array<std::byte, 376> data{};
};
static_assert(sizeof(sMXMeasurementRecord) == 380);

// A record of `kind` holding the first bytes of `bytes` (at most 376).
sMXMeasurementRecord MakeMXMeasurementRecord(int32_t kind, std::span<const std::byte> bytes);

// First in, first out, at most 200 records; every pushed record is also kept as
// the latest measurement, even when the queue is full. Safe from any thread.
class cMXMeasurementQueue {
public:
    static constexpr std::size_t kCapacity = 200;

    // 0, or ORX_ERROR_TOO_MANY_ELEMENTS when 200 records wait (nothing queued).
    ResultCode Push(const sMXMeasurementRecord& record);
    // Zeroes `out`, then moves the oldest record into it; ORX_ERROR_NO_MORE_ELEMENT
    // when the queue is empty.
    ResultCode Pop(sMXMeasurementRecord& out);
    std::size_t Count() const;
    // The number of queued records and of those of `kind`, counted together.
    std::pair<std::size_t, std::size_t> CountWithKind(int32_t kind) const;
    // Drops every queued record.
    void Clear();
    // A copy of the last pushed record (kind -1 before the first).
    sMXMeasurementRecord Latest() const;

private:
    mutable std::mutex m_csQueue;
    std::deque<sMXMeasurementRecord> m_Queue;
    sMXMeasurementRecord m_Latest;
};
