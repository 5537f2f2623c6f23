#pragma once
// cOrxSMART: the current arm's self-monitoring operations. The arm carries
// monitoring boards (bus addresses 0x1A, 0x2A ... 0x7A, slots 0 to 6: Base, B/C,
// D/E, Wrist and further modules) that record shocks, temperature and humidity,
// and keeps counters of its own use. These operations configure the boards, read
// and decode their event memories, report the arm's indicators to
// self-monitoring and write the arm's monitoring memory blocks (4 and 5) in turn.
// The arm mover calls them at fixed points of its connection and data cycle, on
// its own thread; each public operation catches and logs what is raised inside it
// ("%s(%d) - %s" with "COrx::<operation>") and returns its result code.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "arm/motherboard/motherboard.h"
#include "foundation/result_codes.h"
#include "foundation/settings/kelt_settings.h"
#include "monitoring/arm_smart_services.h"
#include "platform/clock.h"

// One slot of the monitoring-board table.
struct sSMARTBoardEntry {
    bool bPresent = false;  // a monitoring board answers at the slot's address
    platform::SystemTime stInitialRTCC{};
    platform::SystemTime stLastClockRecord{};  // the date of the last clock record decoded
    uint32_t dwRecordsSinceClock = 0;          // climate records decoded since that clock record
    uint8_t byMonitoringTimeAfterTilt = 0;     // parameter 16
    uint16_t wAccelerationThreshold = 0;       // parameter 17
    uint8_t byRTCCAlarm = 0;         // parameter 18: period index, low nibble low power, high nibble active
    uint16_t wShockMinTime = 0;      // parameter 19
    uint16_t wNbOfBatteryLoads = 0;  // parameter 20
    uint16_t wThresholdLowBattery = 0;  // parameter 21
    uint16_t wNbBlocksToRead = 0;       // parameter 22: event blocks waiting in the board
    float fCurrentBatteryLevel = 0;     // parameter 28 x 4.203 / 1000 (volts)
    bool bInitialParametersRead = false;
    bool bConfigured = false;  // parameters and clock sent

    std::string Text() const;
};

inline constexpr std::size_t kSMARTBoardSlots = 7;
using SMARTBoardTable = std::array<sSMARTBoardEntry, kSMARTBoardSlots>;

// The bus address of a slot.
inline uint8_t SMARTBoardAddress(std::size_t slot)
{
    return static_cast<uint8_t>((slot + 1) * 16 + 10);
}

// What the arm mover measured since its last usage report.
struct sSMARTUsage {
    double dSeconds = 0;                     // since the last report
    uint32_t dwIdleTimeMs = 0;               // how long the arm has not moved
    double dSessionSeconds = 0;              // since the connection
    std::optional<double> headLightSeconds;  // while the head light is on
};

class cOrxSMART {
public:
    // `serviceLoggingLevel` gates the arm's own trace lines; self-monitoring's level
    // gates the monitoring traces.
    cOrxSMART(COrxMotherboard& motherboard, IArmSMARTServices& monitoring, CKeltSettings& settings,
              platform::Clock& clock, uint32_t serviceLoggingLevel);

    // Clears the table, marks the slots whose address holds a monitoring board in
    // the motherboard's configuration, and restarts the round robin. True when
    // there is at least one board.
    bool ResetBoards();
    const SMARTBoardTable& Boards() const { return m_Boards; }
    // The first slot present and not configured yet, or none.
    std::optional<std::size_t> FirstUnconfiguredBoard() const;

    ResultCode SMART_ConfigureBoards();
    ResultCode SMART_GetEvents();
    ResultCode SMART_DecodeEvents(uint32_t board, std::span<const uint8_t> bytes);
    ResultCode SMART_GetArmIndicators();
    ResultCode SMART_UpdateBlock(bool flush);
    // `batteryLevel`: percent.
    void SMART_PushStatusIndicators(int32_t batteryLevel);
    void SMART_PushButtonIndicators(std::span<const uint8_t, 4> previous,
                                    std::span<const uint8_t, 4> current);
    void SMART_PushUsageIndicators(const sSMARTUsage& usage);
    void SMART_PushCommunicationIndicators();

private:
    // Reads a board parameter of `size` bytes; a failure raises unless `optional`.
    bool ReadParameter(std::size_t slot, uint8_t id, std::span<uint8_t> value, bool optional);
    void WriteParameter(std::size_t slot, uint8_t id, std::span<const uint8_t> value);
    void ReadInitialParameters(std::size_t slot, const sBoardInfo& board);
    void SendParameters(std::size_t slot);
    bool IsUSB() const;
    bool IsWiFi() const;
    ResultCode Push(uint32_t id, double value, int32_t kind, uint16_t parameter1 = 0xFFFF,
                    uint16_t parameter2 = 0xFFFF);

    COrxMotherboard& m_Motherboard;
    IArmSMARTServices& m_Monitoring;
    CKeltSettings& m_Settings;
    platform::Clock& m_Clock;
    uint32_t m_dwServiceLoggingLevel;
    SMARTBoardTable m_Boards{};
    int32_t m_lRoundRobin = -1;
    sRequestStatistics m_StatisticsBaseline;
};
