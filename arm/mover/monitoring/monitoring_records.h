#pragma once
// The records with which the arm mover selects the connected arm in
// self-monitoring: the arm record (its identity) and its component set (one entry
// per board of the arm's board table).

#include <cstdint>
#include <span>
#include <string_view>

#include "arm/motherboard/board_info.h"
#include "monitoring/arm_monitoring.h"

struct sMonitoredArmIdentity {
    uint64_t qwSecurityId = 0;               // from the specs
    uint64_t qwUniqueId = 0;                 // from the mother board
    std::span<const uint64_t> componentIds;  // the first eight are kept
    uint32_t dwArmModel = 0;
    uint32_t dwVolume = 0;
    uint32_t dwArmBrand = 0;
    uint32_t dwPerformanceLevel = 0;
    uint32_t dwArmVersion = 0;
    std::string_view armName;  // narrow; cut to 79 bytes
};

sSMARTArmRecord MakeSMARTArmRecord(const sMonitoredArmIdentity& identity);

// `boards` is the board table in its order; the mother board is its first board
// of type 0 (none: no mother-board entries).
sSMARTArmComponents MakeSMARTArmComponents(std::span<const sBoardInfo> boards, int32_t armModel);
