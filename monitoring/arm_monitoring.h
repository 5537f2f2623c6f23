#pragma once
// What the current arm mover asks of self-monitoring: the session of the connected
// arm, the arm's two monitoring memory blocks, the indicator queue and the arm's
// monitoring-board operations, which run at fixed points of the arm's connection
// and data cycle. Until self-monitoring exists, cAbsentArmMonitoring stands in: it
// does nothing and creates no block, so nothing reaches the arm's memory.
// Called from the main thread; implementations guard what their own thread shares.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/result_codes.h"
#include "monitoring/smart_services.h"

class COrxMotherboard;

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

inline constexpr std::size_t kMaxSMARTArmComponents = 31;

// The arm's component set (1,248 bytes).
struct sSMARTArmComponents {
    uint32_t dwComponentSetId;
    uint32_t dwCount;
    sSMARTArmComponentEntry Components[kMaxSMARTArmComponents];
};
static_assert(sizeof(sSMARTArmComponents) == 1248);

#pragma pack(pop)

// One slot of the arm's monitoring-board table (slot 0 Base, 1 B/C, 2 D/E,
// 3 Wrist, 4 to 6 further modules).
struct sSMARTBoardSlot {
    bool bPresent = false;
    uint16_t wBlockCount = 0;
    bool bConfigured = false;
};
inline constexpr std::size_t kSMARTBoardSlots = 7;
using SMARTBoardTable = std::array<sSMARTBoardSlot, kSMARTBoardSlots>;

class IArmMonitoring : public ISMARTServices {
public:
    // Clears the current values kept for the arm being connected.
    virtual void ClearCurrentValues() = 0;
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
    // The summary's state word and text, for the private arm information.
    virtual void GetSummary(uint32_t& word, std::string& text) = 0;

    // The arm's monitoring-board operations. `boards` is the arm's board table;
    // ConfigureBoards configures slot `slot` (-1: every present slot).
    virtual void ConfigureBoards(COrxMotherboard& motherboard, SMARTBoardTable& boards, int32_t slot) = 0;
    virtual void GetArmIndicators(COrxMotherboard& motherboard) = 0;
    virtual void UpdateBlock(COrxMotherboard& motherboard, bool forced) = 0;
    virtual void GetEvents(COrxMotherboard& motherboard, SMARTBoardTable& boards) = 0;
    // Usage indicators since the last call (`final` at the end of a connection).
    virtual void PushUsageIndicators(COrxMotherboard& motherboard, bool final) = 0;
    virtual void PushStatusIndicators(COrxMotherboard& motherboard) = 0;
    virtual void PushButtonIndicators(std::span<const uint8_t, 4> previous,
                                      std::span<const uint8_t, 4> current) = 0;
};

// Self-monitoring that is not there: every operation does nothing.
class cAbsentArmMonitoring final : public IArmMonitoring {
public:
    bool IsInitialized() const override { return false; }
    ResultCode PushIndicator(uint32_t, double, uint32_t, uint16_t, uint16_t) override { return 0; }
    ResultCode PushArmStatus(uint32_t, uint32_t) override { return 0; }
    void ClearCurrentValues() override {}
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
    void ConfigureBoards(COrxMotherboard&, SMARTBoardTable&, int32_t) override {}
    void GetArmIndicators(COrxMotherboard&) override {}
    void UpdateBlock(COrxMotherboard&, bool) override {}
    void GetEvents(COrxMotherboard&, SMARTBoardTable&) override {}
    void PushUsageIndicators(COrxMotherboard&, bool) override {}
    void PushStatusIndicators(COrxMotherboard&) override {}
    void PushButtonIndicators(std::span<const uint8_t, 4>, std::span<const uint8_t, 4>) override {}
};
