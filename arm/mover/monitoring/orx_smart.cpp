/*
 * Runs the self-monitoring boards of the arm and turns what they and the motherboard report into
 * indicator samples. ResetBoards notes which slots hold a board, SMART_ConfigureBoards reads and
 * then sets their parameters, and only then can SMART_GetEvents fetch a board's event memory and
 * pass it to SMART_DecodeEvents. The per-slot entries carry state between these calls: the period
 * setting and the last clock record date the climate records. The push methods turn status,
 * button, usage and request counts into samples, and SMART_UpdateBlock saves the monitoring data
 * in the arm's memory.
 */
#include "arm/mover/monitoring/orx_smart.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/system_time.h"
#include "monitoring/engine/smart_block.h"
#include "platform/format.h"

namespace {

// Exactly 100 waiting samples still allow a fetch; 101 postpone it.
constexpr uint32_t kWaitingSamplesLimit = 100;
// The event memory of slot 0; the others follow in slot order, so slot 2 is read from area 6.
constexpr uint8_t kFirstEventArea = 4;
constexpr std::size_t kEventHeaderSize = 32;
constexpr std::size_t kEventBlockSize = 32;

// Ids for GetP1Parameter and SetP1Parameter. The width of a value, one or two bytes, comes from
// the buffer each caller passes and must match between reading and writing.
enum eBoardParameter : uint8_t {
    PARAMETER_TIME_AFTER_TILT = 16,
    PARAMETER_ACCELERATION_THRESHOLD = 17,
    PARAMETER_RTCC_ALARM = 18,
    PARAMETER_SHOCK_MIN_TIME = 19,
    PARAMETER_BATTERY_LOADS = 20,
    PARAMETER_LOW_BATTERY = 21,
    PARAMETER_BLOCKS_TO_READ = 22,
    PARAMETER_DEBUG_INFO = 23,
    PARAMETER_BATTERY_LEVEL = 28,
};

// The record type is the low seven bits of a record's first byte.
enum eEventRecord : uint8_t { EVENT_CLOCK = 0, EVENT_CLIMATE = 1, EVENT_SHOCK = 2 };
// Data bytes after the type byte, indexed by eEventRecord: keep both in the same order, or the
// decoder loses its place in the block.
constexpr std::size_t kEventDataSize[] = {6, 4, 14};
// Seconds between two climate records, by the period index of the power mode.
constexpr uint32_t kClimatePeriods[] = {0, 1, 10, 60, 600, 3600, 86400, 604800};

// The request counters and the buttons are reached by adding 100 per step to their first id, so
// the ids of such a group must stay evenly spaced.
enum eIndicator : uint32_t {
    INDICATOR_ARM_VARIABLE_10 = 10100,
    INDICATOR_ARM_VARIABLE_11 = 10200,
    INDICATOR_ARM_VARIABLE_12 = 10300,
    INDICATOR_USE_SECONDS = 10500,
    INDICATOR_ACTIVE_SECONDS = 10600,
    INDICATOR_MOTHER_BOARD_TEMPERATURE = 10700,
    INDICATOR_SESSION_SECONDS = 10900,
    INDICATOR_ENCODER_HOUSING_TEMPERATURE = 20100,
    INDICATOR_ENCODER_TEMPERATURE = 20200,
    INDICATOR_ENCODER_BUS_VOLTAGE = 22300,
    INDICATOR_USB_USE_SECONDS = 40200,
    INDICATOR_USB_ACTIVE_SECONDS = 40300,
    INDICATOR_USB_REQUESTS = 40400,  // 40400 to 40700: the four request counters
    INDICATOR_WIFI_USE_SECONDS = 50200,
    INDICATOR_WIFI_ACTIVE_SECONDS = 50300,
    INDICATOR_WIFI_REQUESTS = 50400,
    INDICATOR_BATTERY_LEVEL = 60500,
    INDICATOR_HEAD_LIGHT_SECONDS = 80300,
    INDICATOR_BUTTON_1 = 80500,  // 80500 to 80800: buttons 1 to 4
    INDICATOR_SHOCK_COUNT = 90100,
    INDICATOR_SHOCK = 90200,
    INDICATOR_TEMPERATURE = 90300,
    INDICATOR_HUMIDITY = 90400,
    INDICATOR_BOARD_ERRORS = 110100,
};

// Usage counts as active below this idle time; at exactly 60000 ms it no longer does.
constexpr uint32_t kActiveIdleLimitMs = 60000;

// Joins two bytes, low byte first: 0x34, 0x12 gives 0x1234. The caller must make sure that both
// bytes exist.
uint16_t Le16(std::span<const uint8_t> bytes, std::size_t at)
{
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Only the success of the conversion matters here; the seconds are thrown away.
bool IsRealDate(const platform::SystemTime& time)
{
    uint32_t seconds = 0;
    return SystemTimeToUnixTime(time, seconds);
}

// A BCD date of the boards (month, day, year - 2000, hour, minute, second): the
// date, or none when it is no real date.
std::optional<platform::SystemTime> BoardDate(std::span<const uint8_t> bcd)
{
    uint16_t fields[6] = {};
    for (std::size_t i = 0; i < 6; ++i) {
        // Each half byte must be a decimal digit: 0x59 gives 59, while 0x5A rejects the whole
        // date.
        if ((bcd[i] & 0x0F) > 9 || (bcd[i] >> 4) > 9) return std::nullopt;
        fields[i] = static_cast<uint16_t>((bcd[i] >> 4) * 10 + (bcd[i] & 0x0F));
    }
    // The boards send the month first, so the fields are reordered here: the BCD bytes 03 15 24 10
    // 30 00 become 2024-03-15 10:30:00. The weekday is left at 0.
    const platform::SystemTime time{
        static_cast<uint16_t>(2000 + fields[2]), fields[0], 0, fields[1], fields[3], fields[4], fields[5], 0};
    if (!IsRealDate(time)) return std::nullopt;
    return time;
}

std::string DateText(const platform::SystemTime& time)
{
    std::string text;
    FormatSystemTime(text, time);
    return text;
}

// Board temperatures are half degrees Celsius; 0 and 255 stand for themselves.
double BoardTemperature(uint8_t value)
{
    return value == 0 || value == 255 ? value : value * 0.5;
}

}  // namespace

std::string sSMARTBoardEntry::Text() const
{
    return platform::Format(
        "stInitialRTCC=%s, byMonitoringTimeAfterTilt=%u, wAccelerationThreshold=%u, byRTCCAlarm=0x%x, "
        "wShockMinTime=%u, wNbOfBatteryLoads=%u, wThresholdLowBattery=%u, wNbBlocksToRead=%u, "
        "fCurrentBatteryLevel=%f",
        DateText(stInitialRTCC), byMonitoringTimeAfterTilt, wAccelerationThreshold, byRTCCAlarm,
        wShockMinTime, wNbOfBatteryLoads, wThresholdLowBattery, wNbBlocksToRead, fCurrentBatteryLevel);
}

cOrxSMART::cOrxSMART(COrxMotherboard& motherboard, IArmSMARTServices& monitoring, CKeltSettings& settings,
                     platform::Clock& clock, uint32_t serviceLoggingLevel)
    : m_Motherboard(motherboard),
      m_Monitoring(monitoring),
      m_Settings(settings),
      m_Clock(clock),
      m_dwServiceLoggingLevel(serviceLoggingLevel)
{
}

// Forgets everything known about the boards and marks the slots that now hold one, judged by the
// motherboard's board table. That table must therefore be filled before the call. Returns whether
// at least one board is there.
bool cOrxSMART::ResetBoards()
{
    // Also clears bConfigured and bInitialParametersRead, so each board goes through the full
    // configuration again.
    m_Boards = {};
    // SMART_GetEvents adds one before using the index, so -1 makes it begin at slot 0.
    m_lRoundRobin = -1;
    bool any = false;
    for (std::size_t slot = 0; slot < kSMARTBoardSlots; ++slot) {
        const sBoardInfo* board = m_Motherboard.GetBoardDataByAddress(SMARTBoardAddress(slot));
        m_Boards[slot].bPresent = board != nullptr && board->dwBoardType == BOARD_SMART;
        any |= m_Boards[slot].bPresent;
    }
    return any;
}

// A board whose configuration was postponed or failed keeps being returned here, because
// bConfigured is set only at the end of SendParameters.
std::optional<std::size_t> cOrxSMART::FirstUnconfiguredBoard() const
{
    for (std::size_t slot = 0; slot < kSMARTBoardSlots; ++slot)
        if (m_Boards[slot].bPresent && !m_Boards[slot].bConfigured) return slot;
    return std::nullopt;
}

bool cOrxSMART::IsUSB() const
{
    const eCommType type = m_Motherboard.GetConnectionType();
    return type == ORX_COMM_USB_CYPRESS || type == ORX_COMM_USB_JUNGO;
}

bool cOrxSMART::IsWiFi() const
{
    return m_Motherboard.GetConnectionType() == ORX_COMM_WIFI_TCP;
}

ResultCode cOrxSMART::Push(uint32_t id, double value, int32_t kind, uint16_t parameter1, uint16_t parameter2)
{
    return m_Monitoring.PushIndicator(id, value, static_cast<uint32_t>(kind), parameter1, parameter2);
}

// With `optional` false a failure ends in RaiseError, so such callers use the value without
// looking at the return value. With `optional` true the failure is logged and the caller has to
// test for false.
bool cOrxSMART::ReadParameter(std::size_t slot, uint8_t id, std::span<uint8_t> value, bool optional)
{
    const uint32_t code = m_Motherboard.GetP1Parameter(SMARTBoardAddress(slot), id, value, {});
    if (code == 0) return true;
    if (!optional) RaiseError("GetP1Parameter -> 0x%lx (%s)", code, GetErrorText(code));
    LogError("GetP1Parameter -> 0x%lx (%s)", code, GetErrorText(code));
    return false;
}

void cOrxSMART::WriteParameter(std::size_t slot, uint8_t id, std::span<const uint8_t> value)
{
    const uint32_t code = m_Motherboard.SetP1Parameter(SMARTBoardAddress(slot), id, value);
    if (code != 0) RaiseError("SetP1Parameter -> 0x%lx (%s)", code, GetErrorText(code));
}

// Fills the entry with what the board holds now. SendParameters later compares against these
// values, so it must not run before this.
void cOrxSMART::ReadInitialParameters(std::size_t slot, const sBoardInfo& board)
{
    const auto n = static_cast<long>(slot);
    sSMARTBoardEntry& entry = m_Boards[slot];
    LogTrace("Board%ld - Getting initial parameters and status...", n);
    const uint8_t flags = board.other.byBoardStatus;
    const uint8_t status = board.other.byInitialBoardStatus;
    // These two bits report a fault when they are clear; the bits of `status` below report one
    // when they are set.
    if ((flags & 0x01) == 0) LogError("Board%ld - Q8SBS_ACCELEROMETER_OK=0", n);
    if ((flags & 0x40) == 0) LogError("Board%ld - Q8SBS_TEMP_SENSOR_OK=0", n);
    if ((status & 0x08) != 0) LogError("Board%ld - Q8SBS_BOR_POR_OCCURRED=1", n);
    if ((status & 0x10) != 0) LogError("Board%ld - Q8SBS_WATCHDOG=1", n);
    if ((status & 0x04) != 0) LogError("Board%ld - Q8SBS_LOW_BAT=1", n);
    if ((status & 0x20) != 0) LogError("Board%ld - Q8SBS_MEMORY_FULL=1", n);
    // 0x18 joins the 0x08 and 0x10 bits tested above, so the debug byte is fetched only when at
    // least one of them is set.
    if ((status & 0x18) != 0) {
        uint8_t debug[1] = {};
        ReadParameter(slot, PARAMETER_DEBUG_INFO, debug, false);
        LogError("Board%ld - Debug info = 0x%x", n, debug[0]);
    }
    uint8_t one[1] = {};
    uint8_t two[2] = {};
    ReadParameter(slot, PARAMETER_ACCELERATION_THRESHOLD, two, false);
    entry.wAccelerationThreshold = Le16(two, 0);
    ReadParameter(slot, PARAMETER_TIME_AFTER_TILT, one, false);
    entry.byMonitoringTimeAfterTilt = one[0];
    ReadParameter(slot, PARAMETER_RTCC_ALARM, one, false);
    entry.byRTCCAlarm = one[0];
    ReadParameter(slot, PARAMETER_SHOCK_MIN_TIME, two, false);
    entry.wShockMinTime = Le16(two, 0);
    ReadParameter(slot, PARAMETER_LOW_BATTERY, two, false);
    entry.wThresholdLowBattery = Le16(two, 0);
    // A board that does not answer this parameter is still usable; the entry then keeps the value
    // it had.
    if (ReadParameter(slot, PARAMETER_BATTERY_LOADS, two, true)) entry.wNbOfBatteryLoads = Le16(two, 0);
    ReadParameter(slot, PARAMETER_BLOCKS_TO_READ, two, false);
    entry.wNbBlocksToRead = Le16(two, 0);
    if (const uint32_t code = m_Motherboard.GetRTCC(SMARTBoardAddress(slot), entry.stInitialRTCC); code != 0)
        RaiseError("GetRTCC -> 0x%lx (%s)", code, GetErrorText(code));
    // A raw value of 900 gives 900 x 4.203 / 1000 = 3.7827. This read is optional too.
    if (ReadParameter(slot, PARAMETER_BATTERY_LEVEL, two, true))
        entry.fCurrentBatteryLevel = static_cast<float>(Le16(two, 0) * 4.203 / 1000);
    LogTrace("Board%ld - %s", n, entry.Text());
    // Set last: if a mandatory read above fails, the next SMART_ConfigureBoards repeats the whole
    // reading.
    entry.bInitialParametersRead = true;
}

// Writes only the values that differ from those in the entry, then sets the clock in every case.
// If a write fails, bConfigured stays false; on the next attempt the values already written
// compare equal and are not sent again.
void cOrxSMART::SendParameters(std::size_t slot)
{
    const auto n = static_cast<long>(slot);
    sSMARTBoardEntry& entry = m_Boards[slot];
    LogTrace("Board%ld - Sending parameters...", n);
    // `kept` refers to the entry's field. It changes only after WriteParameter has returned, so
    // the entry never claims a value that the board refused.
    const auto writeTwo = [&](uint8_t id, uint16_t value, uint16_t& kept) {
        const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
        WriteParameter(slot, id, bytes);
        kept = value;
    };
    const auto writeOne = [&](uint8_t id, uint8_t value, uint8_t& kept) {
        const uint8_t bytes[1] = {value};
        WriteParameter(slot, id, bytes);
        kept = value;
    };

    // The board records the shocks above the smallest shock threshold of its slot.
    double minimum = 0;
    // Without a threshold the board keeps the one it has, and the remaining parameters are still
    // sent.
    if (const ResultCode code =
            m_Monitoring.GetMinThresholdValue(INDICATOR_SHOCK, static_cast<int32_t>(slot), -1, minimum);
        code != 0) {
        LogError("GetThresholdValue -> 0x%lx (%s)", code, GetErrorText(code));
    } else {
        // The parameter takes the square of the threshold: 10 is sent as 100. The clamp keeps the
        // conversion to 16 bits defined, so 300, whose square is 90000, is sent as 65535.
        const double square = std::clamp(minimum * minimum, 0.0, 65535.0);
        const auto threshold = static_cast<uint16_t>(square);
        if (threshold != entry.wAccelerationThreshold)
            writeTwo(PARAMETER_ACCELERATION_THRESHOLD, threshold, entry.wAccelerationThreshold);
    }

    sSMARTSettings smart;
    {
        // The settings are copied so that the lock is not held during the board requests below.
        std::lock_guard lock(m_Settings.Lock());
        smart = m_Settings.m_SMART;
    }
    // A setting with this value leaves the board's parameter alone. The low battery threshold is
    // signed and uses -1 for the same purpose.
    constexpr uint32_t kNotSet = 0xFFFFFFFF;
    if (smart.dwMonitoringTimeAfterTilt != kNotSet &&
        static_cast<uint8_t>(smart.dwMonitoringTimeAfterTilt) != entry.byMonitoringTimeAfterTilt)
        writeOne(PARAMETER_TIME_AFTER_TILT, static_cast<uint8_t>(smart.dwMonitoringTimeAfterTilt),
                 entry.byMonitoringTimeAfterTilt);
    // Both periods share one byte, so it can be built only when both are set. Active goes in the
    // high half and low power in the low half: 3 and 5 give 0x35. SMART_DecodeEvents splits the
    // byte the same way.
    if (smart.dwRTCCAlarmLowPowerMode != kNotSet && smart.dwRTCCAlarmActivePowerMode != kNotSet) {
        const auto alarm = static_cast<uint8_t>((smart.dwRTCCAlarmActivePowerMode & 0x0F) << 4 |
                                                (smart.dwRTCCAlarmLowPowerMode & 0x0F));
        if (alarm != entry.byRTCCAlarm) writeOne(PARAMETER_RTCC_ALARM, alarm, entry.byRTCCAlarm);
    }
    if (smart.dwShockMinTime != kNotSet && static_cast<uint16_t>(smart.dwShockMinTime) != entry.wShockMinTime)
        writeTwo(PARAMETER_SHOCK_MIN_TIME, static_cast<uint16_t>(smart.dwShockMinTime), entry.wShockMinTime);
    if (smart.lThresholdLowBattery != -1 &&
        static_cast<uint16_t>(smart.lThresholdLowBattery) != entry.wThresholdLowBattery)
        writeTwo(PARAMETER_LOW_BATTERY, static_cast<uint16_t>(smart.lThresholdLowBattery),
                 entry.wThresholdLowBattery);

    const platform::SystemTime now = m_Clock.UtcTime();
    if (const uint32_t code = m_Motherboard.SetRTCC(SMARTBoardAddress(slot), now); code != 0)
        RaiseError("SetRTCC -> 0x%lx (%s)", code, GetErrorText(code));
    entry.stInitialRTCC = now;
    LogTrace("Board%ld - %s", n, entry.Text());
    entry.bConfigured = true;
}

// Goes through all slots and configures the boards not yet done. Calling it again is harmless for
// configured boards, and it is the way to finish those that were postponed.
ResultCode cOrxSMART::SMART_ConfigureBoards()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("COrx::SMART_ConfigureBoards", result, [&]() -> ResultCode {
        LogTrace("Configuring SMART boards...");
        if (!m_Motherboard.GetStatus()) {
            const uint32_t code = m_Motherboard.GetLastErrorCode();
            RaiseErrorCode(result, code, "m_pMotherboard->GetStatus -> 0x%lX (%s)", code, GetErrorText(code));
        }
        for (std::size_t slot = 0; slot < kSMARTBoardSlots; ++slot) {
            sSMARTBoardEntry& entry = m_Boards[slot];
            if (entry.bConfigured) continue;
            const sBoardInfo* record = m_Motherboard.GetBoardDataByAddress(SMARTBoardAddress(slot));
            if (record == nullptr || record->dwBoardType != BOARD_SMART) continue;
            // A copy, so that ReadInitialParameters does not depend on the table entry while it
            // sends further requests.
            const sBoardInfo board = *record;
            if (!entry.bInitialParametersRead) ReadInitialParameters(slot, board);
            // Asked again on every call, because the count read with the initial parameters may be
            // out of date by now.
            uint8_t blocks[2] = {};
            ReadParameter(slot, PARAMETER_BLOCKS_TO_READ, blocks, false);
            entry.wNbBlocksToRead = Le16(blocks, 0);
            // Waiting climate records are dated with the period in byRTCCAlarm. Sending a new
            // period before they are read would give them wrong times, so the board is left for a
            // later call.
            if (entry.wNbBlocksToRead != 0) {
                LogError("Board%ld - There are %u available blocks -> parameters update postponed",
                         static_cast<long>(slot), entry.wNbBlocksToRead);
                continue;
            }
            SendParameters(slot);
        }
        return 0;
    });
}

// Fetches the events of one board per call, taking the boards in turn, and decodes them at once.
// Finding no blocks to read is a success.
ResultCode cOrxSMART::SMART_GetEvents()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("COrx::SMART_GetEvents", result, [&]() -> ResultCode {
        if (m_dwServiceLoggingLevel > 9) LogTrace("Retrieving SMART events...");
        if (m_Monitoring.GetSampleStackCount() > kWaitingSamplesLimit) {
            LogWarn("SMARTThread is too loaded -> postpone");
            return ORX_ERROR_TOO_MANY_ELEMENTS;
        }
        std::optional<std::size_t> chosen;
        // The index moves on before each test and keeps its place between calls. With boards in
        // slots 1 and 4, successive calls read 1, 4, 1. At most one full round is made.
        for (std::size_t tries = 0; tries < kSMARTBoardSlots && !chosen; ++tries) {
            m_lRoundRobin = (m_lRoundRobin + 1) % static_cast<int32_t>(kSMARTBoardSlots);
            const auto slot = static_cast<std::size_t>(m_lRoundRobin);
            const sBoardInfo* record = m_Motherboard.GetBoardDataByAddress(SMARTBoardAddress(slot));
            if (record == nullptr) {
                // An empty slot does not end the search. If no slot is chosen, `result` holds the
                // reason noted for the last one tried.
                result = ORX_ERROR_NOT_FOUND;
            } else if (record->dwBoardType != BOARD_SMART) {
                RaiseErrorCode(result, ORX_ERROR_UNSUPPORTED_VALUE, "Not a SMART module!");
            } else if (!m_Boards[slot].bInitialParametersRead) {
                // Without the initial parameters the period for dating climate records is unknown,
                // so the slot is passed over.
                LogError("Initial parameters have not been read!");
                result = ORX_ERROR_NOT_INITIALIZED;
            } else {
                chosen = slot;
            }
        }
        if (!chosen) RaiseError("Not SMART module found!");
        const std::size_t slot = *chosen;
        const auto n = static_cast<long>(slot);
        if (m_dwServiceLoggingLevel > 9) LogTrace("SMART board %ld...", n);
        uint8_t blocks[2] = {};
        ReadParameter(slot, PARAMETER_BLOCKS_TO_READ, blocks, false);
        sSMARTBoardEntry& entry = m_Boards[slot];
        entry.wNbBlocksToRead = Le16(blocks, 0);
        LogTrace("SMART board %ld - %u blocks to read", n, entry.wNbBlocksToRead);
        if (entry.wNbBlocksToRead == 0) return 0;

        uint32_t bufferSize = 0;
        {
            std::lock_guard lock(m_Settings.Lock());
            bufferSize = m_Settings.m_SMART.dwEventsBufferSize;
        }
        // The extra block makes room for the 32-byte header: 3 blocks need 4 x 32 = 128 bytes. The
        // configured buffer size caps this.
        std::vector<uint8_t> events(
            std::min<std::size_t>(bufferSize, (entry.wNbBlocksToRead + 1u) * kEventBlockSize));
        if (!m_Motherboard.ReadMemory(static_cast<uint8_t>(kFirstEventArea + slot), 0, events)) {
            const uint32_t code = m_Motherboard.GetLastErrorCode();
            RaiseErrorCode(result, code, "ReadMemory -> 0x%lx (%s)", code, GetErrorText(code));
        }
        if (m_Monitoring.GetMonitoringLoggingLevel() >= 40)
            LogHexDump("COrx::SMART_GetEvents", events.data(), events.size(), 32);
        return SMART_DecodeEvents(static_cast<uint32_t>(slot), events);
    });
}

// Walks the records one after another: a type byte, then as many data bytes as kEventDataSize
// gives. The clock date and the record counter live in the board's entry, so a climate record at
// the start of one block can still be dated from a clock record in an earlier one.
ResultCode cOrxSMART::SMART_DecodeEvents(uint32_t board, std::span<const uint8_t> bytes)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    const auto n = static_cast<long>(board);
    return KELT_GUARDED("COrx::SMART_DecodeEvents", result, [&]() -> ResultCode {
        if (board >= kSMARTBoardSlots)
            RaiseErrorCode(result, ORX_ERROR_BAD_ARGUMENT, "Invalid board %lu", board);
        sSMARTBoardEntry& entry = m_Boards[board];
        unsigned long decoded = 0;
        for (std::size_t at = kEventHeaderSize;;) {
            // 0xFF marks the end of the written records. This test must come before the type
            // check, since 0xFF would otherwise be taken for type 127 and raise an error.
            if (at >= bytes.size() || bytes[at] == 0xFF) {
                LogTrace("Board%ld - %lu SMART events decoded", n, decoded);
                return 0;
            }
            // The top bit is the power mode: 0x81 is a climate record made in low power.
            const uint8_t type = bytes[at] & 0x7F;
            const uint16_t powerMode = (bytes[at] & 0x80) != 0 ? 1 : 0;
            if (m_dwServiceLoggingLevel >= 40)
                LogTrace("Board%ld - Type=%ld, PowerMode=%ld (%s)", n, static_cast<long>(type),
                         static_cast<long>(powerMode), powerMode != 0 ? "Low" : "Active");
            // The size of an unknown type is not known, so the start of the next record cannot be
            // found and decoding has to stop.
            if (type > EVENT_SHOCK) RaiseError("Invalid record type %ld", static_cast<long>(type));
            const std::size_t size = kEventDataSize[type];
            // The last data byte lies at `at + size`. A climate record at 32 ends at byte 36 and
            // so needs at least 37 bytes.
            if (at + size >= bytes.size()) RaiseErrorCode(result, ORX_ERROR_INVALID_SIZE, "Data missing");
            const std::span<const uint8_t> data = bytes.subspan(at + 1, size);
            // Moves on before the record is handled, so that every `continue` below goes to the
            // next record.
            at += 1 + size;
            ++decoded;

            if (type == EVENT_CLOCK) {
                // An unreadable date is stored as the zero date, replacing the old one, so that
                // later climate records are not dated from a clock record that no longer applies.
                entry.stLastClockRecord = BoardDate(data).value_or(kZeroSystemTime);
                entry.dwRecordsSinceClock = 0;
                LogTrace("Board%ld - RTCC_DATA - %s", n, DateText(entry.stLastClockRecord));
                continue;
            }
            if (type == EVENT_SHOCK) {
                const std::optional<platform::SystemTime> date = BoardDate(data.first(6));
                // The factor is about 0.451 per count. Raw values of 30, 40 and 0 give 13.53,
                // 18.04 and 0, with a resultant of 22.55.
                const double x = Le16(data, 6) * 2.15 / 4.76718;
                const double y = Le16(data, 8) * 2.15 / 4.76718;
                const double z = Le16(data, 10) * 2.15 / 4.76718;
                const double resultant = std::sqrt(x * x + y * y + z * z);
                const uint16_t duration = Le16(data, 12);
                LogTrace(
                    "Board%ld - Shock ; DateTime=%s ; Acceleration=%lf, %lf, %lf ; fResultant=%lf ; "
                    "wShockDuration=%u",
                    n, date ? DateText(*date) : std::string("?"), x, y, z, resultant, duration);
                // A shock carries its own date and has no other source for it. Without a real date
                // neither the shock nor its count is pushed.
                if (!date) {
                    if (m_dwServiceLoggingLevel >= 30)
                        LogError("Board%ld - RTCC is not valid, event not stored", n);
                    continue;
                }
                sSMARTIndicatorSample sample;
                sample.IndicatorID = INDICATOR_SHOCK;
                sample.Parameter1 = static_cast<uint16_t>(board);
                sample.Parameter2 = powerMode;
                sample.StartedOn = sample.EndedOn = *date;
                sample.Value = resultant;
                sample.ExtraData1 = duration;
                sample.ExtraData2 = 0;
                m_Monitoring.PushIndicator(sample);
                // Each stored shock also adds one to the count for the same board and power mode.
                Push(INDICATOR_SHOCK_COUNT, 1.0, kSampleKindAdd, static_cast<uint16_t>(board), powerMode);
                continue;
            }
            // A climate record is dated from the last clock record and the board's period.
            if (!IsRealDate(entry.stLastClockRecord)) {
                LogError("Board%ld - RTCC is not valid, event not stored", n);
                continue;
            }
            // With byRTCCAlarm 0x35, active records use index 3 (60 s) and low power records use
            // index 5 (3600 s).
            const uint32_t index = powerMode != 0 ? entry.byRTCCAlarm & 0x0F : entry.byRTCCAlarm >> 4;
            // Half a byte can hold up to 15, but the period table has only eight entries.
            if (index > 7) RaiseError("Invalid period index %ld", static_cast<long>(index));
            platform::SystemTime date = entry.stLastClockRecord;
            // The first climate record after a clock record gets the clock's own time. With a
            // clock of 10:00:00 and a period of 60 s, the third has a counter of 2 and gets
            // 10:02:00. The product is formed in 64 bits because weekly periods would soon
            // overflow 32.
            AddToSystemTime(entry.stLastClockRecord, TIME_UNIT_SECOND,
                            static_cast<int64_t>(kClimatePeriods[index]) * entry.dwRecordsSinceClock, date);
            ++entry.dwRecordsSinceClock;
            // A raw 18944 gives 74 - 24 = 50 for humidity, and a raw 9600 gives 75 - 50 = 25 for
            // temperature.
            const double humidity = Le16(data, 0) / 256.0 - 24;
            const double temperature = Le16(data, 2) / 128.0 - 50;
            sSMARTIndicatorSample sample;
            sample.Parameter1 = static_cast<uint16_t>(board);
            sample.Parameter2 = powerMode;
            sample.StartedOn = sample.EndedOn = date;
            sample.IndicatorID = INDICATOR_TEMPERATURE;
            sample.Value = temperature;
            // Humidity above 100 is taken as not measured: 0xFFFF, for example, would give about
            // 232. The temperature is still pushed.
            if (humidity > 100) {
                LogTrace("Board%ld - Temperature ; DateTime=%s ; fTemperature=%lf", n, DateText(date),
                         temperature);
                m_Monitoring.PushIndicator(sample);
                continue;
            }
            LogTrace("Board%ld - TempHumidity ; DateTime=%s ; fTemperature=%lf ; fHumidity=%lf", n,
                     DateText(date), temperature, humidity);
            // The same sample is then reused for humidity, so both values share date, board and
            // power mode.
            m_Monitoring.PushIndicator(sample);
            sample.IndicatorID = INDICATOR_HUMIDITY;
            sample.Value = humidity;
            m_Monitoring.PushIndicator(sample);
        }
    });
}

// Reads three variables of the arm and pushes them as they are. The first failed read ends the
// call, leaving the samples already pushed in place.
ResultCode cOrxSMART::SMART_GetArmIndicators()
{
    static constexpr const char* kMethod = "COrx::SMART_GetArmIndicators";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        // An arm without this feature is no error, so this comes before the test for initialised
        // monitoring.
        if (!m_Motherboard.IsPowerOffEventSupported()) return 0;
        if (!m_Monitoring.IsInitialized()) return ORX_ERROR_NOT_INITIALIZED;
        const bool trace = m_Monitoring.GetMonitoringLoggingLevel() >= 30;
        if (trace) LogTrace("%s...", kMethod);
        const std::pair<uint8_t, uint32_t> variables[] = {{10, INDICATOR_ARM_VARIABLE_10},
                                                          {11, INDICATOR_ARM_VARIABLE_11},
                                                          {12, INDICATOR_ARM_VARIABLE_12}};
        for (const auto& [variable, indicator] : variables) {
            uint8_t bytes[4] = {};
            if (!m_Motherboard.GetVariable(variable, bytes)) {
                const uint32_t code = m_Motherboard.GetLastErrorCode();
                RaiseErrorCode(result, code, "GetVariable(%lu) -> 0x%lx (%s)", variable, code,
                               GetErrorText(code));
            }
            // Low byte first. The top byte is widened to unsigned before the shift, so that a
            // value of 0x80 or more does not reach the sign bit of an int.
            const uint32_t value =
                bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
            if (trace) LogTrace("dwIndicatorID=%lu, dwIndicatorValue=%lu", indicator, value);
            // The variables hold totals, so a new reading replaces the old one.
            Push(indicator, value, kSampleKindReplace);
        }
        return 0;
    });
}

// Exports the monitoring data and writes it to one of two memory blocks in turn. Failures to
// export, fit or write are logged and still return 0, so the return code does not tell whether the
// block was written.
ResultCode cOrxSMART::SMART_UpdateBlock(bool flush)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("COrx::SMART_UpdateBlock", result, [&]() -> ResultCode {
        LogTrace("Updating SMART block...");
        std::vector<uint8_t> block;
        if (const ResultCode code = m_Monitoring.ExportToArmMemoryBlock(block, flush); code != 0) {
            LogError("SMARTThread.ExportToArmMemoryBlock -> (0x%lX, %s)", code, GetErrorText(code));
            return 0;
        }
        const int32_t last = m_Monitoring.GetDestinationBlock();
        LogTrace("Destination block=%ld", last);
        // The block not written last is overwritten, so one good block always remains.
        const int32_t destination = last == 1 ? 0 : 1;
        // Checked before the write, so an oversized block does not touch the arm's memory.
        if (!FitsSMARTBlockArea(block.size())) {
            LogError("A SMART block of %lu bytes does not fit the arm's %lu bytes",
                     static_cast<unsigned long>(block.size()), static_cast<unsigned long>(kSMARTBlockArea));
            return 0;
        }
        if (!m_Motherboard.WriteMemoryBlock(block,
                                            static_cast<uint8_t>(MEMORY_BLOCK_SMART_1 + destination))) {
            const uint32_t code = m_Motherboard.GetLastErrorCode();
            LogError("m_pMotherboard->WriteMemoryBlock -> (0x%lX, %s)", code, GetErrorText(code));
            return 0;
        }
        // Recorded only after a successful write. After a failure the next call aims at the same
        // block again, and the other one keeps its last good content.
        m_Monitoring.SetDestinationBlock(destination);
        // The call that counts the write sits inside this trace; removing the line would remove
        // the count as well.
        LogTrace("m_dwNbWriteCycles = %lu", m_Monitoring.CountBlockWrite());
        LogTrace("SMART block updated");
        return 0;
    });
}

// Pushes current readings, each replacing the one before. Encoder samples carry the encoder's
// index as their first parameter.
void cOrxSMART::SMART_PushStatusIndicators(int32_t batteryLevel)
{
    if (!m_Monitoring.IsInitialized()) return;
    Push(INDICATOR_BATTERY_LEVEL, batteryLevel, kSampleKindReplace, 0);
    if (const sBoardInfo* mother = m_Motherboard.GetMotherBoardData())
        Push(INDICATOR_MOTHER_BOARD_TEMPERATURE, BoardTemperature(mother->mother.byBaseTemperature),
             kSampleKindReplace);
    const uint32_t encoders = m_Motherboard.GetNumberOfBoards(BOARD_ENCODER);
    for (uint32_t i = 0; i < encoders; ++i) {
        const sBoardInfo* record = m_Motherboard.GetEncoderBoardData(i);
        if (record == nullptr) continue;
        const sBoardInfo encoder = *record;
        const auto board = static_cast<uint16_t>(i);
        Push(INDICATOR_ENCODER_HOUSING_TEMPERATURE, BoardTemperature(encoder.encoder.byHousingTemperature),
             kSampleKindReplace, board);
        Push(INDICATOR_ENCODER_TEMPERATURE, BoardTemperature(encoder.encoder.byEncoderTemperature),
             kSampleKindReplace, board);
        // Only encoder boards of sub-type 2 have their bus voltage pushed.
        if (encoder.dwSubType == 2)
            Push(INDICATOR_ENCODER_BUS_VOLTAGE, encoder.encoder.wArmBusVoltage, kSampleKindReplace, board);
    }
}

// Counts a press when a button goes from zero to non-zero, so a button held over several calls
// counts once. The caller must pass the state of the preceding call as `previous`. The third
// button (i = 2) adds to 80500 + 200 = 80700.
void cOrxSMART::SMART_PushButtonIndicators(std::span<const uint8_t, 4> previous,
                                           std::span<const uint8_t, 4> current)
{
    if (!m_Monitoring.IsInitialized()) return;
    for (uint32_t i = 0; i < 4; ++i)
        if (current[i] != 0 && previous[i] == 0) Push(INDICATOR_BUTTON_1 + 100 * i, 1.0, kSampleKindAdd);
}

// dSeconds is added on each call, so it must cover only the time since the last one;
// dSessionSeconds replaces its value and must be the running total.
void cOrxSMART::SMART_PushUsageIndicators(const sSMARTUsage& usage)
{
    if (!m_Monitoring.IsInitialized()) return;
    // A span counts as active in full or not at all, depending on the idle time at its end.
    const double active = usage.dwIdleTimeMs >= kActiveIdleLimitMs ? 0 : usage.dSeconds;
    Push(INDICATOR_USE_SECONDS, usage.dSeconds, kSampleKindAdd);
    if (active > 0) Push(INDICATOR_ACTIVE_SECONDS, active, kSampleKindAdd);
    if (IsUSB()) {
        Push(INDICATOR_USB_USE_SECONDS, usage.dSeconds, kSampleKindAdd);
        Push(INDICATOR_USB_ACTIVE_SECONDS, active, kSampleKindAdd);
    } else if (IsWiFi()) {
        Push(INDICATOR_WIFI_USE_SECONDS, usage.dSeconds, kSampleKindAdd);
        Push(INDICATOR_WIFI_ACTIVE_SECONDS, active, kSampleKindAdd);
    }
    Push(INDICATOR_SESSION_SECONDS, usage.dSessionSeconds, kSampleKindReplace);
    // Left out altogether when the caller gives no head light time.
    if (usage.headLightSeconds) Push(INDICATOR_HEAD_LIGHT_SECONDS, *usage.headLightSeconds, kSampleKindAdd);
}

// The motherboard's counts only grow, while the indicators take additions. The growth since the
// last call is therefore pushed, measured against a baseline kept in this object.
void cOrxSMART::SMART_PushCommunicationIndicators()
{
    if (!m_Monitoring.IsInitialized()) return;
    // One snapshot serves for the growth and as the next baseline. Reading the statistics again at
    // the end could lose requests counted in between.
    const sRequestStatistics now = m_Motherboard.GetRequestStatistics();
    const sRequestStatistics& base = m_StatisticsBaseline;
    // The rows follow the order of the four request indicators, since row i is pushed under the
    // first id plus 100 x i.
    const uint32_t counters[4][2] = {{now.dwSucceededAfterBadAnswers, base.dwSucceededAfterBadAnswers},
                                     {now.dwSucceededAfterFailedWrites, base.dwSucceededAfterFailedWrites},
                                     {now.dwFailedOnAnswers, base.dwFailedOnAnswers},
                                     {now.dwFailedOnWrites, base.dwFailedOnWrites}};
    // Any other connection type has no request indicators, and 0 skips them.
    const uint32_t first = IsUSB() ? INDICATOR_USB_REQUESTS : IsWiFi() ? INDICATOR_WIFI_REQUESTS : 0u;
    if (first != 0) {
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t growth = counters[i][0] - counters[i][1];
            Push(first + 100 * i, static_cast<float>(growth), kSampleKindAdd);
        }
    }
    for (std::size_t slot = 0; slot < kRequestStatisticsSlots; ++slot) {
        for (const auto& [key, count] : now.errors[slot]) {
            // A count that has reached its ceiling no longer grows, so a difference taken from it
            // would not tell the true number of errors.
            if (count == std::numeric_limits<uint32_t>::max()) continue;
            const auto known = base.errors[slot].find(key);
            // A key the baseline lacks starts from 0: 3 errors under a new key push 3, and a rise
            // from 5 to 8 also pushes 3.
            const uint32_t growth = count - (known != base.errors[slot].end() ? known->second : 0);
            // Slot and key go along as parameters, which keeps the errors of each board, operation
            // and reason apart.
            Push(INDICATOR_BOARD_ERRORS, growth, kSampleKindAdd, static_cast<uint16_t>(slot), key);
        }
    }
    // Moves on even when the request counters were skipped, so their growth is not later charged
    // to USB or WiFi.
    m_StatisticsBaseline = now;
}
