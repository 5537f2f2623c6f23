#pragma once
// cBoardTable: the motherboard's table of the arm's boards. It decodes the
// configuration answer ('C', which fills it) and the status answer ('S', which
// updates it), applies dequeued events to it, and answers what the table tells
// about the arm (lookups, capabilities, battery, reset state).
//
// Locks: the table has none of its own; it is guarded by the command lock, which
// every caller holds. Records handed out point into the table: they stay valid
// while the motherboard lives, but their contents change with every
// configuration, status and dequeued event.

#include <array>
#include <cstdint>
#include <span>

#include "arm/motherboard/arm_event.h"
#include "arm/motherboard/board_info.h"
#include "arm/motherboard/parts/last_error.h"
#include "foundation/log/logging_level.h"

// Set while the last version-2 configuration reported feature-pack id 3 on the
// mother board; read by a scanner driver.
bool IsFeaturePackId3Arm();

class cBoardTable {
public:
    cBoardTable(const ILoggingLevel& logging, cLastError& lastError);

    // Empties the table.
    void Reset();

    // ---- Decoding; a bad answer raises with the last error set --------------------------
    // A configuration answer of structure `version` (0 to 2); a bad one leaves the
    // table empty.
    void StoreConfiguration(std::span<const uint8_t> answer, uint8_t version);
    // A status answer of structure `version` (0 to 2), whose records follow the
    // table. One shorter than its records is refused and changes nothing; bytes
    // beyond the records (a newer arm may add some) are ignored, and logged once
    // per link.
    void StoreStatus(std::span<const uint8_t> answer, uint8_t version);
    // A new link: the next longer status answer is logged again.
    void ForgetLoggedLongStatus() { m_bLongStatusLogged = false; }

    // ---- Lookups --------------------------------------------------------------------------
    uint32_t Count() const { return m_dwBoardCount; }
    // The records in table order.
    std::span<const sBoardInfo> Records() const { return std::span(m_Boards).first(m_dwBoardCount); }
    const sBoardInfo* Board(uint32_t index) const;
    const sBoardInfo* BoardByAddress(uint8_t address) const;
    // The n-th board of `type` in table order, counted from 0.
    const sBoardInfo* NthBoard(eBoardType type, uint32_t n) const;
    sBoardInfo* NthBoard(eBoardType type, uint32_t n);
    uint32_t NumberOf(eBoardType type) const;

    // ---- What the table tells ---------------------------------------------------------
    bool IsEncoderReset(uint32_t n) const;
    bool AreAllEncodersReset() const;
    int32_t BatteryPercentage() const;
    bool IsPowerInfoAvailable() const;
    bool IsPowerOffReceived() const;
    uint64_t ProbeID() const;
    bool IsArmSecurityIDSupported() const;
    bool IsEventBoardTriggerCounterSupported() const;
    bool IsExternalTriggerCounterSupported() const;
    bool IsPowerOffEventSupported() const;
    bool IsPlayMelodySupported() const;
    int64_t EncoderTimeStamp() const;
    int64_t EncoderTriggerCounter() const;
    // Bytes of one position event with header structure `headerVersion` for this table.
    std::size_t PositionEventSize(uint8_t headerVersion) const;

    // ---- Events -----------------------------------------------------------------------
    // A dequeued event: the probe id, the power-off flag, or reading `readingIndex`
    // of every board (reading 0 starts a new set).
    void ApplyEvent(const sArmEvent& event, uint32_t readingIndex);

    // Logs the table ("Arm status:" and one line a board).
    void Log() const;

private:
    const sBoardInfo* MotherBoard() const { return NthBoard(BOARD_MOTHER, 0); }
    // Checks the table against what one position event can carry.
    void CheckBoardLimits();
    void DecodeReading(const sArmEvent& event, uint32_t readingIndex);

    const ILoggingLevel& m_logging;
    cLastError& m_lastError;
    uint32_t m_dwBoardCount = 0;
    std::array<sBoardInfo, kMaxBoards> m_Boards{};
    bool m_bLongStatusLogged = false;
};
