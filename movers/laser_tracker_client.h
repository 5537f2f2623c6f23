#pragma once
// What the mover base uses of the tracker-server protocol client for laser tracking
// of the arm: start, stop, running state and a copy of the latest measurement.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/result_codes.h"

inline constexpr std::size_t kMXMeasurementRecordSize = 380;
using MXMeasurementRecordBytes = std::array<std::byte, kMXMeasurementRecordSize>;

class ILaserTrackerClient {
public:
    virtual ~ILaserTrackerClient() = default;
    virtual ResultCode Init() = 0;
    virtual void Close() = 0;
    virtual bool IsRunning() const = 0;
    virtual ResultCode LastResultCode() const = 0;
    virtual std::string LastErrorText() const = 0;
    // A copy of the latest measurement record, taken under the client's own lock.
    virtual MXMeasurementRecordBytes LatestMeasurement() const = 0;
};
