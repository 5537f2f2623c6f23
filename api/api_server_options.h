#pragma once
// The options of the API server, kept in the global service options (the
// "Service" registry area) and read by the orchestrator and the client threads
// without a lock: the service start sets them before any of those threads runs.

#include <cstdint>

namespace Halvik::KeltService::APIServer {

class IApiServerOptions {
public:
    virtual ~IApiServerOptions() = default;
    // The level of the API server's own verbose lines (10, 30 and 40 matter).
    virtual int32_t GetApiLoggingLevel() const = 0;
    // Whether scanner messages are thinned by the age of the oldest queued message.
    virtual bool IsApiLatencyCheckEnabled() const = 0;
    // The age of the oldest queued message that counts as too late.
    virtual int32_t GetApiMaxAcceptedLatencyMs() const = 0;
    // Whether a client that is not privileged sees a position as valid only while
    // the probe's qualification is acceptable.
    virtual bool IsApiSendSyncedPositionOnlyIfAcceptableQualification() const = 0;
};

}  // namespace Halvik::KeltService::APIServer
