#pragma once
// What the service, the main thread and the movers use of arm self-monitoring: the
// indicator queue and the arm status. Callers ignore the results except where they
// say otherwise.

#include <cstdint>

#include "foundation/result_codes.h"
#include "monitoring/engine/smart_sample.h"

class ISMARTServices {
public:
    virtual ~ISMARTServices() = default;
    virtual bool IsInitialized() const = 0;
    // kind 1 add, 0 replace; parameters 0xFFFF for none.
    virtual ResultCode PushIndicator(uint32_t indicatorId, double value, uint32_t kind, uint16_t parameter1,
                                     uint16_t parameter2) = 0;
    // A whole sample (a client's, request 5020): 0, or the code the client is
    // answered with (ORX_ERROR_BAD_ARGUMENT for a sample that cannot be stored).
    virtual ResultCode PushIndicator(const sSMARTIndicatorSample& sample) = 0;
    virtual ResultCode PushArmStatus(uint32_t dataStatus, uint32_t idleTimeMs) = 0;
};
