/*
 * Decodes the arm's binary answers into an array of board records and answers questions from it. A
 * configuration answer rebuilds the array; status answers and position events are then laid over
 * it by walking the records in the same order, so a configuration has to be stored first. The
 * record order and each board's type and sub-type decide how later bytes are split. Lookups and
 * capability checks scan the same array, stop at the stored count, and return null, -1, 0 or false
 * when the board is absent.
 */
#include "arm/motherboard/parts/board_table.h"

#include <atomic>

#include "arm/arm_result_codes.h"
#include "arm/wire_bytes.h"
#include "foundation/error_raising.h"
#include "foundation/log/log.h"

namespace {

// Process-wide rather than per table, and atomic because IsFeaturePackId3Arm reads it without a
// table or its lock. Only a version-2 mother board record writes it: Reset and configurations of
// version 0 or 1 leave the last value standing.
std::atomic<bool> g_bFeaturePackId3Arm{false};

// Both answers carry their letter at offset 2 and the return code at 4. A configuration has its
// board count at 5, so its records start one byte later than those of a status.
constexpr std::size_t kReturnCodeOffset = 4;
constexpr std::size_t kConfigurationRecordsOffset = 6;
constexpr std::size_t kStatusRecordsOffset = 5;

// Size of a configuration record of `type` in `version`; 0 for a type the version
// does not know.
std::size_t ConfigurationRecordSize(uint8_t version, uint8_t type)
{
    // These sizes include the type byte and must cover what StoreConfiguration reads. A version-0
    // mother board is type 1 + versions 3 + skipped 17 + id 8 = 29. A version-1 board is eight
    // single bytes + id 8 = 16. The comparisons with BOARD_PROBE and BOARD_SMART depend on the
    // numeric order of the board types.
    switch (version) {
        case 0:
            return type == BOARD_MOTHER ? 29 : type <= BOARD_PROBE ? 13 : 0;
        case 1:
            return type == BOARD_MOTHER ? 12 : type <= BOARD_PROBE ? 16 : 0;
        case 2:
            return type == BOARD_MOTHER ? 27 : type <= BOARD_SMART ? 17 : 0;
        default:
            return 0;
    }
}

// Size of the status record of `board` in `version`; -1 for an encoder of unknown
// sub-type.
int StatusRecordSize(uint8_t version, const sBoardInfo& board)
{
    // These sizes must equal the bytes StoreStatus reads for the same type and version, because it
    // checks only their sum. 0 means the board sends no status record, which is why an unknown
    // encoder needs the separate value -1.
    switch (board.dwBoardType) {
        case BOARD_MOTHER:
            return version == 0 ? 5 : 6;
        case BOARD_ENCODER:
            if (board.dwSubType > 2) return -1;
            return version == 0 ? 3 : version == 1 ? 4 : 6;
        case BOARD_EVENT:
        case BOARD_PROBE:
            return 3;
        case BOARD_SMART:
            return version == 0 ? 0 : 3;
        default:
            return 0;
    }
}

}  // namespace

bool IsFeaturePackId3Arm()
{
    return g_bFeaturePackId3Arm;
}

cBoardTable::cBoardTable(const ILoggingLevel& logging, cLastError& lastError)
    : m_logging(logging), m_lastError(lastError)
{
}

void cBoardTable::Reset()
{
    m_dwBoardCount = 0;
    m_Boards = {};
}

// Each length check comes before the first access to the bytes it covers: three bytes for the
// letter, then six for the return code and count. Records are decoded one after another, and the
// count is published only when all of them fit exactly.
void cBoardTable::StoreConfiguration(std::span<const uint8_t> answer, uint8_t version)
{
    if (answer.size() < 3) m_lastError.Fail(armcode::kBadMessageLength, "Configuration answer too short");
    if (answer[2] != 'C')
        m_lastError.Fail(armcode::kBadAnswer, platform::Format("Bad answer letter '%c'", answer[2]));
    if (answer.size() < kConfigurationRecordsOffset)
        m_lastError.Fail(armcode::kBadMessageLength,
                         platform::Format("Bad configuration length (%lu)", answer.size()));
    if (!m_lastError.Analyse(answer[kReturnCodeOffset])) RaiseError("%s", "Configuration return code");

    Reset();
    // A bad answer leaves an empty table rather than a partly filled one.
    struct sEmptyOnFailure {
        // The destructor also runs when a failure leaves the function by exception, so the checks
        // below need no cleanup of their own.
        cBoardTable& table;
        bool done = false;
        ~sEmptyOnFailure()
        {
            if (!done) table.Reset();
        }
    } emptyOnFailure{*this};

    const uint8_t count = answer[5];
    // The count comes from the message and indexes m_Boards below, so it is limited before the
    // loop starts.
    if (count > kMaxBoards)
        m_lastError.Fail(armcode::kTooManyElements,
                         platform::Format("Too many boards (%u > %u)", count, kMaxBoards));
    cWireReader reader(answer, kConfigurationRecordsOffset);
    for (uint32_t i = 0; i < count; ++i) {
        if (!reader.Has(1))
            m_lastError.Fail(armcode::kBadMessageLength, "Configuration records end before their count");
        // The type is looked at without moving the reader, because the record's size depends on
        // it. The record's own reader takes the same byte again as its first field.
        const uint8_t type = answer[reader.Position()];
        const std::size_t size = ConfigurationRecordSize(version, type);
        if (size == 0) {
            if (m_logging.IsLoggingLevelAtLeast10()) LogWarn("Bad board type '%d'", type);
            m_lastError.Fail(armcode::kBadSlaveboardType, platform::Format("Bad board type '%d'", type));
        }
        if (!reader.Has(size)) m_lastError.Fail(armcode::kBadMessageLength, "Configuration record cut short");
        // Each record gets a reader over exactly its own bytes, so fields that are left unread at
        // its end do not shift the start of the next record.
        cWireReader record(reader.Bytes(size));
        sBoardInfo& board = m_Boards[i];
        board.dwBoardType = record.U8();
        if (type == BOARD_MOTHER) {
            board.byHardwareVersion = record.U8();
            board.byFirmwareMajor = record.U8();
            board.byFirmwareMinor = record.U8();
            if (version == 0) record.Skip(17);
            board.qwBoardID = record.Be64();
            // Versions 0 and 1 do not send a chipset type, so 1 stands for them; version 2
            // overwrites it below.
            board.mother.dwWiFiChipsetType = 1;
            if (version == 2) {
                board.byBootVersion = record.U8();
                board.mother.byPICBootVersion = record.U8();
                board.mother.byPICFirmwareVersion = record.U8();
                board.mother.dwFeaturePackID = record.U8();
                board.mother.byFeaturePackRevision = record.U8();
                board.mother.dwWiFiChipsetType = record.U8();
                board.mother.qwArmSecurityID = record.Be64();
                g_bFeaturePackId3Arm = board.mother.dwFeaturePackID == 3;
                if (m_logging.IsLoggingLevelAtLeast30())
                    LogTrace(
                        "BoardType=%u, MB HW v%u, MB FW v%u.%u, ProbeID=%lluBootVersion=%u, "
                        "PICBootVersion=%u, "
                        "PICFWVersion=%u, FeaturePackID=%u, FeaturePackRevision=%u, WiFiChipsetType=%u, "
                        "ArmSecurityID=%llu",
                        board.dwBoardType, board.byHardwareVersion, board.byFirmwareMajor,
                        board.byFirmwareMinor, board.qwBoardID, board.byBootVersion,
                        board.mother.byPICBootVersion, board.mother.byPICFirmwareVersion,
                        board.mother.dwFeaturePackID, board.mother.byFeaturePackRevision,
                        board.mother.dwWiFiChipsetType, board.mother.qwArmSecurityID);
            } else if (m_logging.IsLoggingLevelAtLeast30()) {
                LogTrace("BoardType=%ld, HW v%ld, FW v%ld.%ld", board.dwBoardType, board.byHardwareVersion,
                         board.byFirmwareMajor, board.byFirmwareMinor);
            }
            // The mother board's layout is complete here; the address, sub-type and board-specific
            // fields below belong to the other boards.
            continue;
        }
        // Field order differs by version, not just length: version 0 sends the boot version before
        // the firmware and has no sub-type, while version 1 puts the sub-type first and is the
        // only one with a firmware build number.
        if (version == 0) {
            board.byAddress = record.U8();
            board.byHardwareVersion = record.U8();
            board.byBootVersion = record.U8();
            board.byFirmwareMajor = record.U8();
            board.qwBoardID = record.Be64();
        } else if (version == 1) {
            board.dwSubType = record.U8();
            board.byAddress = record.U8();
            board.byHardwareVersion = record.U8();
            board.byFirmwareMajor = record.U8();
            board.byFirmwareMinor = record.U8();
            board.byFirmwareBuild = record.U8();
            board.byBootVersion = record.U8();
            board.qwBoardID = record.Be64();
        } else if (type == BOARD_FEATURE_PACK) {
            // The two skipped bytes stand where the other version-2 boards carry sub-type and
            // hardware version. No board id is read for a feature pack.
            record.Skip(1);
            board.byAddress = record.U8();
            record.Skip(1);
            board.byFirmwareMajor = record.U8();
            board.byFirmwareMinor = record.U8();
            board.byBootVersion = record.U8();
            // Sub-type and hardware version come from the mother board's record.
            board.dwSubType = m_Boards[0].mother.dwFeaturePackID;
            // Record 0 is addressed directly because MotherBoard() would find nothing yet:
            // m_dwBoardCount stays 0 until the loop has ended. This relies on the mother board
            // being the first record.
            board.byHardwareVersion = m_Boards[0].mother.byFeaturePackRevision;
        } else {
            board.dwSubType = record.U8();
            board.byAddress = record.U8();
            board.byHardwareVersion = record.U8();
            board.byFirmwareMajor = record.U8();
            board.byFirmwareMinor = record.U8();
            board.byBootVersion = record.U8();
            // Both bytes are read for every type, since the board id follows them, but only
            // encoders keep them.
            const uint8_t specific0 = record.U8();
            const uint8_t specific1 = record.U8();
            if (type == BOARD_ENCODER) {
                board.abyBoardSpecificData = {specific0, specific1};
                // The upper four bits hold the model index: a byte of 0x35 gives 3.
                board.encoder.dwModelIndex = specific0 >> 4;
            }
            board.qwBoardID = record.Be64();
        }
        // Turns the address into a capital letter: 64 + 1 is 'A', 64 + 2 is 'B'.
        if (type == BOARD_ENCODER) board.encoder.byAxisLetter = static_cast<uint8_t>(64 + board.byAddress);
        if (m_logging.IsLoggingLevelAtLeast30()) {
            if (version == 0)
                LogTrace("BoardAddress=%ld, BoardType=%ld, HW v %ld, Boot v%ld FW v %ld", board.byAddress,
                         board.dwBoardType, board.byHardwareVersion, board.byBootVersion,
                         board.byFirmwareMajor);
            else if (version == 1)
                LogTrace(
                    "BoardAddress=%ld, BoardType=%ld, BoardSubType=%ld, HW v%ld, FW v%ld.%ld.%ld, Boot v%ld",
                    board.byAddress, board.dwBoardType, board.dwSubType, board.byHardwareVersion,
                    board.byFirmwareMajor, board.byFirmwareMinor, board.byFirmwareBuild, board.byBootVersion);
            else
                LogTrace(
                    "BoardAddress=%u, BoardType=%u, BoardSubType=%u, HW v%u, FW v%u.%u, Boot v%u, "
                    "BoardSpecificData=%u.%u, BoardID=%llu",
                    board.byAddress, board.dwBoardType, board.dwSubType, board.byHardwareVersion,
                    board.byFirmwareMajor, board.byFirmwareMinor, board.byBootVersion,
                    board.abyBoardSpecificData[0], board.abyBoardSpecificData[1], board.qwBoardID);
        }
    }
    // Unlike a status answer, a configuration may not carry bytes beyond its records; a surplus is
    // refused just like a shortage.
    if (reader.Remaining() != 0)
        m_lastError.Fail(armcode::kBadMessageLength,
                         platform::Format("Configuration records end at %lu instead of %lu",
                                          reader.Position(), answer.size()));
    // The count has to be set before the limit check, because NumberOf looks only at the first
    // m_dwBoardCount records. The guard is released last, so a table over the limits is emptied as
    // well.
    m_dwBoardCount = count;
    CheckBoardLimits();
    emptyOnFailure.done = true;
}

// DecodeReading takes one element per board from the event's encoder, event-board and probe-board
// arrays without checking its indexes. These limits are what bounds them, so they must not exceed
// those arrays.
void cBoardTable::CheckBoardLimits()
{
    const uint32_t encoders = NumberOf(BOARD_ENCODER);
    const uint32_t events = NumberOf(BOARD_EVENT);
    const uint32_t probes = NumberOf(BOARD_PROBE);
    if (encoders > kMaxEncoderBoards || events > kMaxEventBoards || probes > kMaxProbeBoards)
        m_lastError.Fail(
            armcode::kTooManyElements,
            platform::Format(
                "Too many boards for one event (encoders=%lu, event boards=%lu, probe boards=%lu)", encoders,
                events, probes));
}

// Works in two passes over the stored boards: the first adds up the expected record sizes, the
// second reads the fields. The answer does not name its boards, so it can only be split with the
// table of the configuration it belongs to.
void cBoardTable::StoreStatus(std::span<const uint8_t> answer, uint8_t version)
{
    if (answer.size() < 3) m_lastError.Fail(armcode::kBadMessageLength, "Status answer too short");
    if (answer[2] != 'S')
        m_lastError.Fail(armcode::kBadAnswer, platform::Format("Bad answer letter '%c'", answer[2]));
    if (answer.size() < kStatusRecordsOffset)
        m_lastError.Fail(armcode::kBadMessageLength,
                         platform::Format("Bad status length (%lu)", answer.size()));
    if (!m_lastError.Analyse(answer[kReturnCodeOffset])) RaiseError("%s", "Status return code");

    // The records are checked against the message as a whole before any is stored,
    // so a bad answer changes nothing in the table.
    std::size_t expected = kStatusRecordsOffset;
    // For example, a version-2 answer for a mother board, two encoders and a probe must hold 5 + 6
    // + 6 + 6 + 3 = 26 bytes. With 24 it is refused; with 30 the last four are ignored.
    for (uint32_t i = 0; i < m_dwBoardCount; ++i) {
        int size = StatusRecordSize(version, m_Boards[i]);
        if (size < 0)
            m_lastError.Fail(armcode::kBadSlaveboardType,
                             platform::Format("Bad encoder sub-type %lu", m_Boards[i].dwSubType));
        expected += static_cast<std::size_t>(size);
    }
    if (expected > answer.size())
        m_lastError.Fail(
            armcode::kBadMessageLength,
            platform::Format("Status records end at %lu instead of %lu", expected, answer.size()));
    // Status answers repeat, so the flag keeps one longer format from filling the log;
    // ForgetLoggedLongStatus arms the warning again.
    if (expected < answer.size() && !m_bLongStatusLogged) {
        LogWarn("Status answer of %lu bytes: its records end at %lu, the bytes after them are ignored",
                answer.size(), expected);
        m_bLongStatusLogged = true;
    }

    // No length is checked from here on, as the sum above covers all reads. A field added to a
    // case below needs the same change in StatusRecordSize, or the records after it are read from
    // the wrong place.
    cWireReader reader(answer, kStatusRecordsOffset);
    const bool verbose = m_logging.IsLoggingLevelAtLeast30();
    for (uint32_t i = 0; i < m_dwBoardCount; ++i) {
        sBoardInfo& board = m_Boards[i];
        switch (board.dwBoardType) {
            case BOARD_MOTHER: {
                sMotherBoardStatus& mother = board.mother;
                mother.byBoardErrorCode = reader.U8();
                mother.byStatusFlags = reader.U8();
                mother.wBatteryLevel = reader.Le16();
                // Version 0 has no base temperature, so the field keeps its earlier value.
                if (version != 0) mother.byBaseTemperature = reader.U8();
                mother.byExternalTemperature = reader.U8();
                if (!verbose) break;
                if (version == 0)
                    LogTrace(
                        "MotherBoardStatus=0x%lX, BoardErrorCode=%u, BatteryLevel=%u, ExternalTemperature=%u",
                        mother.byStatusFlags, mother.byBoardErrorCode, mother.wBatteryLevel,
                        mother.byExternalTemperature);
                else
                    LogTrace(
                        "MotherBoardStatus=0x%lX, BoardErrorCode=%u, BatteryLevel=%u, BaseTemperature=%u, "
                        "ExternalTemperature=%u",
                        mother.byStatusFlags, mother.byBoardErrorCode, mother.wBatteryLevel,
                        mother.byBaseTemperature, mother.byExternalTemperature);
                break;
            }
            case BOARD_ENCODER: {
                sEncoderBoardStatus& encoder = board.encoder;
                encoder.byBoardErrorCode = reader.U8();
                encoder.byBoardStatus = reader.U8();
                encoder.byHousingTemperature = reader.U8();
                if (version >= 1) encoder.byEncoderTemperature = reader.U8();
                if (version == 2) {
                    // The two bytes are taken for sub-type 0 as well, to keep the reader aligned
                    // with the next board, but the value is then dropped.
                    const uint16_t voltage = reader.Le16();
                    if (board.dwSubType != 0) encoder.wArmBusVoltage = voltage;
                }
                if (!verbose) break;
                if (version == 0)
                    LogTrace("BoardStatus=0x%lX, BoardErrorCode=%ld, Temperature=%ld", encoder.byBoardStatus,
                             encoder.byBoardErrorCode, encoder.byHousingTemperature);
                else if (version == 1)
                    LogTrace(
                        "BoardStatus=0x%lX, BoardErrorCode=%u, HousingTemperature=%u, EncoderTemperature=%u",
                        encoder.byBoardStatus, encoder.byBoardErrorCode, encoder.byHousingTemperature,
                        encoder.byEncoderTemperature);
                else
                    LogTrace(
                        "BoardStatus=0x%lX, BoardErrorCode=%u, HousingTemperature=%u, EncoderTemperature=%u, "
                        "ArmBusVoltage=%u",
                        encoder.byBoardStatus, encoder.byBoardErrorCode, encoder.byHousingTemperature,
                        encoder.byEncoderTemperature, encoder.wArmBusVoltage);
                break;
            }
            case BOARD_EVENT:
            case BOARD_PROBE:
            case BOARD_SMART: {
                // In version 0 this board has no status record; reading here would consume the
                // bytes of the next board.
                if (board.dwBoardType == BOARD_SMART && version == 0) break;
                sOtherBoardStatus& other = board.other;
                other.byBoardErrorCode = reader.U8();
                other.byBoardStatus = reader.U8();
                // The third byte is part of all these records and must be consumed, though only a
                // BOARD_SMART record keeps it.
                const uint8_t third = reader.U8();
                if (board.dwBoardType == BOARD_SMART) {
                    other.byThirdStatus = third;
                    // Holds the first non-zero status since the table was last filled, with 0
                    // meaning not yet set. Statuses of 0, 5 and 7 in turn leave 5 here.
                    if (other.byInitialBoardStatus == 0) other.byInitialBoardStatus = other.byBoardStatus;
                }
                if (verbose)
                    LogTrace("BoardStatus=0x%lX, BoardErrorCode=%u", other.byBoardStatus,
                             other.byBoardErrorCode);
                break;
            }
            default:
                break;
        }
    }
}

// The bound is the stored count, not the array size, so unused elements cannot be reached.
const sBoardInfo* cBoardTable::Board(uint32_t index) const
{
    return index < m_dwBoardCount ? &m_Boards[index] : nullptr;
}

// If two boards share an address, the first in table order is returned.
const sBoardInfo* cBoardTable::BoardByAddress(uint8_t address) const
{
    for (uint32_t i = 0; i < m_dwBoardCount; ++i)
        if (m_Boards[i].byAddress == address) return &m_Boards[i];
    return nullptr;
}

// Counts n down over the boards of the type. In a table of mother, encoder, probe, encoder, asking
// for encoder 1 skips index 1 and returns index 3.
const sBoardInfo* cBoardTable::NthBoard(eBoardType type, uint32_t n) const
{
    for (uint32_t i = 0; i < m_dwBoardCount; ++i) {
        if (m_Boards[i].dwBoardType != type) continue;
        if (n == 0) return &m_Boards[i];
        --n;
    }
    return nullptr;
}

// std::as_const selects the const overload; without it this function would call itself forever.
// Removing the const again is legal because the object itself is not const here.
sBoardInfo* cBoardTable::NthBoard(eBoardType type, uint32_t n)
{
    return const_cast<sBoardInfo*>(std::as_const(*this).NthBoard(type, n));
}

uint32_t cBoardTable::NumberOf(eBoardType type) const
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < m_dwBoardCount; ++i)
        if (m_Boards[i].dwBoardType == type) ++count;
    return count;
}

// Tests bit 0x80 of the encoder's last stored status. An index beyond the last encoder gives
// false, the same as an encoder that is not reset.
bool cBoardTable::IsEncoderReset(uint32_t n) const
{
    const sBoardInfo* encoder = NthBoard(BOARD_ENCODER, n);
    return encoder != nullptr && (encoder->encoder.byBoardStatus & 0x80) != 0;
}

// A table without encoders gives true, so callers that need at least one must check the count too.
// The loop ends on NthBoard because IsEncoderReset cannot tell a missing encoder from one that is
// not reset.
bool cBoardTable::AreAllEncodersReset() const
{
    for (uint32_t n = 0; NthBoard(BOARD_ENCODER, n) != nullptr; ++n)
        if (!IsEncoderReset(n)) return false;
    return true;
}

// Converts the raw level to volts, then maps 6.8 V to 0 and 7.9 V to 100 on a straight line. A
// level of 776 is about 7.50 V and gives 63; 700 is about 6.77 V, falls below the line and gives
// -1, the same result as having no mother board.
int32_t cBoardTable::BatteryPercentage() const
{
    const sBoardInfo* mother = MotherBoard();
    if (mother == nullptr) return -1;
    const float volts = static_cast<float>(mother->mother.wBatteryLevel) * 0.009668f;
    if (volts > 7.9f) return 100;
    const int32_t percent = static_cast<int32_t>(volts * 90.909096f - 618.18188f);
    return percent >= 0 && percent <= 100 ? percent : -1;
}

// Up to hardware version 9 the answer is always true. Above it, feature pack 2 or 3 is needed, and
// that id is read only from a version-2 configuration.
bool cBoardTable::IsPowerInfoAvailable() const
{
    const sBoardInfo* mother = MotherBoard();
    if (mother == nullptr) return false;
    if (mother->byHardwareVersion <= 9) return true;
    return mother->mother.dwFeaturePackID == 2 || mother->mother.dwFeaturePackID == 3;
}

// ApplyEvent sets the flag and status answers do not clear it, so it stays set until the table is
// reset or refilled.
bool cBoardTable::IsPowerOffReceived() const
{
    const sBoardInfo* mother = MotherBoard();
    return mother != nullptr && mother->mother.byPowerOffReceived != 0;
}

// The mother board's id serves as the probe id. It comes from the configuration and is replaced by
// each probe-id event, so the result can change without a new configuration.
uint64_t cBoardTable::ProbeID() const
{
    const sBoardInfo* mother = MotherBoard();
    return mother != nullptr ? mother->qwBoardID : 0;
}

// Hardware above version 9 is required here whatever the firmware, whereas the external trigger
// counter and the melody accept either newer hardware or newer firmware.
bool cBoardTable::IsArmSecurityIDSupported() const
{
    const sBoardInfo* mother = MotherBoard();
    return mother != nullptr && mother->byHardwareVersion > 9 && mother->FirmwareVersion() > 6;
}

bool cBoardTable::IsEventBoardTriggerCounterSupported() const
{
    const sBoardInfo* mother = MotherBoard();
    return mother != nullptr && mother->byHardwareVersion > 9;
}

bool cBoardTable::IsExternalTriggerCounterSupported() const
{
    const sBoardInfo* mother = MotherBoard();
    return mother != nullptr && (mother->byHardwareVersion > 9 || mother->FirmwareVersion() > 4352);
}

// All three conditions must hold. The PIC firmware version is read only from a version-2
// configuration.
bool cBoardTable::IsPowerOffEventSupported() const
{
    const sBoardInfo* mother = MotherBoard();
    return mother != nullptr && mother->byHardwareVersion > 9 && mother->FirmwareVersion() > 520 &&
           mother->mother.byPICFirmwareVersion > 7;
}

bool cBoardTable::IsPlayMelodySupported() const
{
    const sBoardInfo* mother = MotherBoard();
    return mother != nullptr && (mother->byHardwareVersion > 9 || mother->FirmwareVersion() >= 4108);
}

// Looks at the first encoder's reading 0, the one that started the current set; later readings of
// the set do not change the result. -1 means there is no encoder.
int64_t cBoardTable::EncoderTimeStamp() const
{
    const sBoardInfo* encoder = NthBoard(BOARD_ENCODER, 0);
    return encoder != nullptr ? encoder->encoder.readings[0].dwTime : -1;
}

int64_t cBoardTable::EncoderTriggerCounter() const
{
    const sBoardInfo* encoder = NthBoard(BOARD_ENCODER, 0);
    return encoder != nullptr ? encoder->encoder.readings[0].dwTriggerCounter : -1;
}

// Has to count the same boards that DecodeReading consumes: encoders with sub-type 0 to 2, event
// boards and probe boards. Seven such encoders and one probe give the header plus 7 *
// kEncoderReadingBytes + 1. Any header version other than 1 is sized as version 0.
std::size_t cBoardTable::PositionEventSize(uint8_t headerVersion) const
{
    std::size_t size = headerVersion == 1 ? kEventHeaderSizeV1 : kEventHeaderSizeV0;
    for (uint32_t i = 0; i < m_dwBoardCount; ++i) {
        const sBoardInfo& board = m_Boards[i];
        if (board.dwBoardType == BOARD_ENCODER && board.dwSubType <= 2) size += kEncoderReadingBytes;
        if (board.dwBoardType == BOARD_EVENT || board.dwBoardType == BOARD_PROBE) size += 1;
    }
    return size;
}

// Events for a mother board that is not in the table are dropped silently. For positions,
// readingIndex must lie within encoder.readings, because DecodeReading uses it directly as an
// index.
void cBoardTable::ApplyEvent(const sArmEvent& event, uint32_t readingIndex)
{
    switch (event.iEventType) {
        case ARM_EVENT_PROBE_ID:
            if (sBoardInfo* mother = NthBoard(BOARD_MOTHER, 0)) mother->qwBoardID = event.qwProbeID;
            break;
        case ARM_EVENT_POWER_OFF:
            if (sBoardInfo* mother = NthBoard(BOARD_MOTHER, 0)) mother->mother.byPowerOffReceived = 1;
            break;
        case ARM_EVENT_SYNCED_POSITION:
        case ARM_EVENT_POSITION:
            // Clearing every encoder first keeps readings of a longer previous set from remaining
            // behind a shorter new one.
            if (readingIndex == 0) {
                for (uint32_t b = 0; b < m_dwBoardCount; ++b) {
                    if (m_Boards[b].dwBoardType != BOARD_ENCODER) continue;
                    m_Boards[b].encoder.dwNumberOfReadings = 0;
                    m_Boards[b].encoder.readings = {};
                }
            }
            DecodeReading(event, readingIndex);
            break;
        default:
            break;
    }
}

// Spreads one event over the boards in table order. The encoder index runs on across sub-types:
// the sub-type chooses the layout, the index the position. Encoders with a sub-type above 2 take
// no position, which matches PositionEventSize.
void cBoardTable::DecodeReading(const sArmEvent& event, uint32_t readingIndex)
{
    std::size_t encoderIndex = 0, eventIndex = 0, probeIndex = 0;
    for (uint32_t b = 0; b < m_dwBoardCount; ++b) {
        sBoardInfo& board = m_Boards[b];
        if (board.dwBoardType == BOARD_ENCODER) {
            if (board.dwSubType > 2) continue;
            const auto& raw = event.encoderReadings[board.dwSubType][encoderIndex++];
            sEncoderReading& reading = board.encoder.readings[readingIndex];
            if (board.dwSubType == 0) {
                uint32_t position = raw[0] | raw[1] << 8 | raw[2] << 16;
                // Shifting left puts bit 23 into the sign bit, and shifting back copies it down:
                // bytes FE FF FF give 0xFFFFFE and then -2.
                reading.lPosition = static_cast<int32_t>(position << 8) >> 8;  // 24-bit two's complement
                const bool synced = event.iEventType == ARM_EVENT_SYNCED_POSITION;
                // Two 12-bit values share byte 5, the sine using its upper half and the cosine its
                // lower. With bytes 3 to 5 as 10 20 A3 the sine is 0xA10 and the cosine 0x320.
                // Events that are not synced store 0 for both.
                reading.wSine = synced ? static_cast<uint16_t>((raw[5] >> 4) * 256 + raw[3]) : 0;
                reading.wCosine = synced ? static_cast<uint16_t>((raw[5] & 15) * 256 + raw[4]) : 0;
            } else {
                // One little-endian 32-bit word holds the status in its low three bits and the
                // angle in the other 29: bytes 0D 00 00 00 give status 5 and angle 1.
                reading.byStatus = raw[0] & 7;
                reading.dwRawAngle = GetLe32(std::span(raw).first<4>()) >> 3;
                if (board.dwSubType == 2) reading.wErrorCode = static_cast<uint16_t>(raw[4] | raw[5] << 8);
            }
            reading.dwTime = event.header.Timestamp();
            reading.dwTriggerCounter = event.header.dwTriggerCounter;
            // Counts the readings applied since reading 0, so it matches the highest index plus
            // one only if they arrive in order without gaps.
            ++board.encoder.dwNumberOfReadings;
        } else if (board.dwBoardType == BOARD_EVENT) {
            board.other.byEventBoardData = event.abyEventBoard[eventIndex++];
        } else if (board.dwBoardType == BOARD_PROBE) {
            // Overwrites the same field that StoreStatus fills, so it shows whichever came last.
            // Event and probe boards keep one value, not one per reading.
            board.other.byBoardStatus = event.abyProbeBoard[probeIndex++];
        }
    }
}
