#pragma once
// What the arm's own monitoring-board operations ask of self-monitoring besides
// the indicator queue: the queue's load, the board threshold, the
// arm's monitoring memory block and which of the arm's two blocks was written last.
// Called from the arm's thread.

#include <cstdint>
#include <vector>

#include "foundation/result_codes.h"
#include "monitoring/engine/smart_sample.h"
#include "monitoring/engine/smart_services.h"

class IArmSMARTServices : public ISMARTServices {
public:
    // The logging level of self-monitoring, which gates the arm's monitoring traces.
    virtual int32_t GetMonitoringLoggingLevel() const = 0;
    // Samples waiting for evaluation.
    virtual uint32_t GetSampleStackCount() = 0;
    // The smallest active limit of the indicator for Parameter1 (-1: the generic
    // thresholds): 0, or ORX_ERROR_NOT_FOUND without such a threshold.
    virtual ResultCode GetMinThresholdValue(uint32_t indicatorID, int32_t parameter1, int32_t parameter2,
                                            double& value) = 0;
    // A monitoring block of the current values; with `processStack` the waiting
    // samples are evaluated first.
    virtual ResultCode ExportToArmMemoryBlock(std::vector<uint8_t>& block, bool processStack) = 0;
    // The arm block written last: -1 none, 0 block 4, 1 block 5.
    virtual int32_t GetDestinationBlock() const = 0;
    virtual void SetDestinationBlock(int32_t block) = 0;
    // Counts one successful block write; returns the new count.
    virtual uint32_t CountBlockWrite() = 0;
};
