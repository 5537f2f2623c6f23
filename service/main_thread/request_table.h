#pragma once
// The request table: for every request id a client may send, whether it needs a
// connected mover, whether it runs at once on the orchestrator thread (else it is
// queued for the main loop) and whether it is answered with a result chunk. The
// lookup walks the table from the start; the order is part of the table.

#include <cstdint>
#include <span>

#pragma pack(push, 1)
struct sRequestDescriptor {
    int32_t lRequestId;
    uint8_t bNeedsConnection;
    uint8_t bExecuteNow;
    uint8_t bSendResult;
    uint8_t btReserved;
};
#pragma pack(pop)
static_assert(sizeof(sRequestDescriptor) == 8);

// The entries in their order, without the closing entry.
std::span<const sRequestDescriptor> RequestTable();
// The first entry of `requestId`, or null.
const sRequestDescriptor* FindRequestDescriptor(int32_t requestId);
