#pragma once
// What the current arm mover asks of self-monitoring: the session of the connected
// arm, the arm's two monitoring memory blocks, and the indicator queue with what
// the arm's monitoring-board operations need (IArmSMARTServices). cSMARTThread is
// self-monitoring itself; where none is given, cAbsentArmMonitoring stands in: it
// does nothing and creates no block, so nothing reaches the arm's memory.
// Called from the arm's thread; implementations guard what their own thread shares.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/result_codes.h"
#include "monitoring/arm_smart_services.h"
#include "monitoring/engine/smart_arm.h"

#pragma pack(push, 1)

// The connected arm as the monitoring database keys it (200 bytes).
struct sSMARTArmRecord {
    uint8_t btReserved0[8];
    uint64_t qwArmSecurityId;  // from the specs
    uint64_t qwArmUniqueId;    // from the mother board
    uint64_t qwComponentIds[8];
    uint32_t dwRecordKind;  // always 7
    uint32_t dwArmModel;
    uint32_t dwVolume;
    uint32_t dwArmBrand;
    uint32_t dwPerformanceLevel;
    uint32_t dwArmVersion;
    uint8_t btReserved112[4];
    char szArmName[80];
    uint8_t btReserved196[4];
};
static_assert(sizeof(sSMARTArmRecord) == 200);
static_assert(offsetof(sSMARTArmRecord, qwArmSecurityId) == 8);
static_assert(offsetof(sSMARTArmRecord, qwArmUniqueId) == 16);
static_assert(offsetof(sSMARTArmRecord, qwComponentIds) == 24);
static_assert(offsetof(sSMARTArmRecord, dwRecordKind) == 88);
static_assert(offsetof(sSMARTArmRecord, dwArmModel) == 92);
static_assert(offsetof(sSMARTArmRecord, dwArmVersion) == 108);
static_assert(offsetof(sSMARTArmRecord, szArmName) == 116);

// One board of the arm in the component set (40 bytes).
struct sSMARTArmComponentEntry {
    uint32_t
        Type;  // 0 mother board, 1 PIC, 2 Wi-Fi, 3 feature pack, 4 encoder, 5 event, 6 probe, 7 monitoring
    uint32_t Address;
    uint32_t SubType;
    int32_t DetailedType;
    uint64_t UniqueID;
    float HardwareVersion;
    float FirmwareVersion;
    float BootVersion;
    uint32_t dwFlag;
};
static_assert(sizeof(sSMARTArmComponentEntry) == 40);
static_assert(offsetof(sSMARTArmComponentEntry, UniqueID) == 16);
static_assert(offsetof(sSMARTArmComponentEntry, dwFlag) == 36);

// The arm's component set (1,248 bytes).
struct sSMARTArmComponents {
    uint32_t dwComponentSetId;
    uint32_t dwCount;
    sSMARTArmComponentEntry Components[kMaxSMARTArmComponents];
};
static_assert(sizeof(sSMARTArmComponents) == 1248);

#pragma pack(pop)

class IArmMonitoring : public IArmSMARTServices {
public:
    virtual ResultCode SelectArm(const sSMARTArmRecord& arm, const sSMARTArmComponents& components) = 0;
    virtual ResultCode SelectEnvironment() = 0;
    virtual ResultCode StartSession() = 0;
    virtual ResultCode StopSession() = 0;
    virtual ResultCode UnselectArm() = 0;
    virtual bool IsArmSelected() const = 0;
    virtual ResultCode FlushIndicatorSamplesToDB() = 0;
    // The two monitoring blocks read from the arm (empty when unread).
    virtual ResultCode ImportArmMemoryBlocks(std::span<const uint8_t> block4,
                                             std::span<const uint8_t> block5) = 0;
    // A new empty monitoring block for an arm whose blocks are not set up yet.
    virtual ResultCode CreateEmptyMemoryBlock(std::vector<uint8_t>& block) = 0;
    // The selected arm's assembly id and serial text, for the private arm information.
    virtual void GetSummary(uint32_t& word, std::string& text) = 0;
};

// The arm and its component set of the records, as the monitoring database keeps
// them. Entries beyond kMaxSMARTArmComponents are left out with an error line.
sSMARTArm ArmOfRecord(const sSMARTArmRecord& record);
sSMARTComponentSet ComponentsOfRecord(const sSMARTArmComponents& record);

// Self-monitoring that is not there: every operation does nothing.
class cAbsentArmMonitoring final : public IArmMonitoring {
public:
    bool IsInitialized() const override { return false; }
    int32_t GetMonitoringLoggingLevel() const override { return 0; }
    ResultCode PushIndicator(uint32_t, double, uint32_t, uint16_t, uint16_t) override { return 0; }
    ResultCode PushIndicator(const sSMARTIndicatorSample&) override { return 0; }
    ResultCode PushArmStatus(uint32_t, uint32_t) override { return 0; }
    uint32_t GetSampleStackCount() override { return 0; }
    ResultCode GetMinThresholdValue(uint32_t, int32_t, int32_t, double&) override
    {
        return ORX_ERROR_NOT_FOUND;
    }
    ResultCode ExportToArmMemoryBlock(std::vector<uint8_t>& block, bool) override
    {
        block.clear();
        return ORX_ERROR_NOT_IMPLEMENTED;
    }
    int32_t GetDestinationBlock() const override { return -1; }
    void SetDestinationBlock(int32_t) override {}
    uint32_t CountBlockWrite() override { return 0; }
    ResultCode SelectArm(const sSMARTArmRecord&, const sSMARTArmComponents&) override { return 0; }
    ResultCode SelectEnvironment() override { return 0; }
    ResultCode StartSession() override { return 0; }
    ResultCode StopSession() override { return 0; }
    ResultCode UnselectArm() override { return 0; }
    bool IsArmSelected() const override { return false; }
    ResultCode FlushIndicatorSamplesToDB() override { return 0; }
    ResultCode ImportArmMemoryBlocks(std::span<const uint8_t>, std::span<const uint8_t>) override
    {
        return 0;
    }
    ResultCode CreateEmptyMemoryBlock(std::vector<uint8_t>& block) override
    {
        block.clear();
        return ORX_ERROR_NOT_IMPLEMENTED;
    }
    void GetSummary(uint32_t& word, std::string& text) override
    {
        word = 0;
        text.clear();
    }
};
