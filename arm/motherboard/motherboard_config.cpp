// The board table: configuration ('c') and status ('s') answers in their three
// structure versions.
#include <atomic>

#include "arm/arm_result_codes.h"
#include "arm/motherboard/motherboard.h"
#include "arm/wire_bytes.h"
#include "foundation/error_raising.h"
#include "foundation/log/log.h"

namespace {

std::atomic<bool> g_bFeaturePackId3Arm{false};

constexpr std::size_t kConfigurationRecordsOffset = 6;
constexpr std::size_t kStatusRecordsOffset = 5;

// Size of a configuration record of `type` in `version`; 0 for a type the version
// does not know.
std::size_t ConfigurationRecordSize(uint8_t version, uint8_t type)
{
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

void COrxMotherboard::ResetConfiguration()
{
    std::lock_guard lock(m_csCommand);
    m_dwBoardCount = 0;
    m_Boards = {};
}

bool COrxMotherboard::GetConfiguration()
{
    return RunOperation("COrxMotherboard::GetConfiguration", __LINE__, ORX_OP_GET_CONFIGURATION, 0, [&] {
        const uint8_t request[4] = {4, 0, 'c', 0};
        std::span<const uint8_t> answer;
        if (!ExecuteRequest(request, &answer, 'C')) FailRequest();
        bool stored = false;
        switch (answer[3]) {
            case 0:
                stored = StoreConfiguration(answer);
                break;
            case 1:
                stored = StoreConfigurationV1(answer);
                break;
            case 2:
                stored = StoreConfigurationV2(answer);
                break;
            default:
                LogError("%s - Unsupported configuration structure version (%lu)",
                         "COrxMotherboard::GetConfiguration", answer[3]);
                Fail(armcode::kUnsupportedStructureVersion, "Unsupported configuration structure version");
        }
        if (!stored) RaiseError("StoreConfiguration -> FALSE");
        if (!ReadEncoderUserRegisters()) RaiseError("ReadEncoderUserRegisters -> FALSE");
        return true;
    });
}

bool COrxMotherboard::StoreConfiguration(std::span<const uint8_t> answer)
{
    return RunOperation("COrxMotherboard::StoreConfiguration", __LINE__, 0, 0,
                        [&] { return StoreConfigurationVersion(answer, 0); });
}

bool COrxMotherboard::StoreConfigurationV1(std::span<const uint8_t> answer)
{
    return RunOperation("COrxMotherboard::StoreConfigurationV1", __LINE__, 0, 0,
                        [&] { return StoreConfigurationVersion(answer, 1); });
}

bool COrxMotherboard::StoreConfigurationV2(std::span<const uint8_t> answer)
{
    return RunOperation("COrxMotherboard::StoreConfigurationV2", __LINE__, 0, 0,
                        [&] { return StoreConfigurationVersion(answer, 2); });
}

bool COrxMotherboard::StoreConfigurationVersion(std::span<const uint8_t> answer, uint8_t version)
{
    if (answer.size() < 3) Fail(armcode::kBadMessageLength, "Configuration answer too short");
    if (answer[2] != 'C') Fail(armcode::kBadAnswer, platform::Format("Bad answer letter '%c'", answer[2]));
    if (answer.size() < kConfigurationRecordsOffset)
        Fail(armcode::kBadMessageLength, platform::Format("Bad configuration length (%lu)", answer.size()));
    CheckReturnCode(answer, "Configuration return code");

    ResetConfiguration();
    // A bad answer leaves an empty table rather than a partly filled one.
    struct sEmptyOnFailure {
        COrxMotherboard& board;
        bool done = false;
        ~sEmptyOnFailure()
        {
            if (!done) board.ResetConfiguration();
        }
    } emptyOnFailure{*this};

    const uint8_t count = answer[5];
    if (count > kMaxBoards)
        Fail(armcode::kTooManyElements, platform::Format("Too many boards (%u > %u)", count, kMaxBoards));
    cWireReader reader(answer, kConfigurationRecordsOffset);
    for (uint32_t i = 0; i < count; ++i) {
        if (!reader.Has(1)) Fail(armcode::kBadMessageLength, "Configuration records end before their count");
        const uint8_t type = answer[reader.Position()];
        const std::size_t size = ConfigurationRecordSize(version, type);
        if (size == 0) {
            if (IsLoggingLevelAtLeast10()) LogWarn("Bad board type '%d'", type);
            Fail(armcode::kBadSlaveboardType, platform::Format("Bad board type '%d'", type));
        }
        if (!reader.Has(size)) Fail(armcode::kBadMessageLength, "Configuration record cut short");
        cWireReader record(reader.Bytes(size));
        sBoardInfo& board = m_Boards[i];
        board.dwBoardType = record.U8();
        if (type == BOARD_MOTHER) {
            board.byHardwareVersion = record.U8();
            board.byFirmwareMajor = record.U8();
            board.byFirmwareMinor = record.U8();
            if (version == 0) record.Skip(17);
            board.qwBoardID = record.Be64();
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
                if (IsLoggingLevelAtLeast30())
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
            } else if (IsLoggingLevelAtLeast30()) {
                LogTrace("BoardType=%ld, HW v%ld, FW v%ld.%ld", board.dwBoardType, board.byHardwareVersion,
                         board.byFirmwareMajor, board.byFirmwareMinor);
            }
            continue;
        }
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
            record.Skip(1);
            board.byAddress = record.U8();
            record.Skip(1);
            board.byFirmwareMajor = record.U8();
            board.byFirmwareMinor = record.U8();
            board.byBootVersion = record.U8();
            // Sub-type and hardware version come from the mother board's record.
            board.dwSubType = m_Boards[0].mother.dwFeaturePackID;
            board.byHardwareVersion = m_Boards[0].mother.byFeaturePackRevision;
        } else {
            board.dwSubType = record.U8();
            board.byAddress = record.U8();
            board.byHardwareVersion = record.U8();
            board.byFirmwareMajor = record.U8();
            board.byFirmwareMinor = record.U8();
            board.byBootVersion = record.U8();
            const uint8_t specific0 = record.U8();
            const uint8_t specific1 = record.U8();
            if (type == BOARD_ENCODER) {
                board.abyBoardSpecificData = {specific0, specific1};
                board.encoder.dwModelIndex = specific0 >> 4;
            }
            board.qwBoardID = record.Be64();
        }
        if (type == BOARD_ENCODER) board.encoder.byAxisLetter = static_cast<uint8_t>(64 + board.byAddress);
        if (IsLoggingLevelAtLeast30()) {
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
    if (reader.Remaining() != 0)
        Fail(armcode::kBadMessageLength, platform::Format("Configuration records end at %lu instead of %lu",
                                                          reader.Position(), answer.size()));
    m_dwBoardCount = count;
    CheckBoardLimits();
    emptyOnFailure.done = true;
    return true;
}

void COrxMotherboard::CheckBoardLimits()
{
    const uint32_t encoders = GetNumberOfBoards(BOARD_ENCODER);
    const uint32_t events = GetNumberOfBoards(BOARD_EVENT);
    const uint32_t probes = GetNumberOfBoards(BOARD_PROBE);
    if (encoders > kMaxEncoderBoards || events > kMaxEventBoards || probes > kMaxProbeBoards)
        Fail(armcode::kTooManyElements,
             platform::Format(
                 "Too many boards for one event (encoders=%lu, event boards=%lu, probe boards=%lu)", encoders,
                 events, probes));
}

bool COrxMotherboard::GetStatus()
{
    return RunOperation("COrxMotherboard::GetStatus", __LINE__, ORX_OP_GET_STATUS, 0, [&] {
        const uint8_t request[4] = {4, 0, 's', 0};
        std::span<const uint8_t> answer;
        if (!ExecuteRequest(request, &answer, 'S')) FailRequest();
        if (!StoreStatus(answer)) RaiseError("StoreStatus -> FALSE");
        return true;
    });
}

bool COrxMotherboard::StoreStatus(std::span<const uint8_t> answer)
{
    return RunOperation("COrxMotherboard::StoreStatus", __LINE__, 0, 0, [&] {
        if (answer.size() < 4) Fail(armcode::kBadMessageLength, "Status answer too short");
        switch (answer[3]) {
            case 0:
                return StoreStatusV0(answer);
            case 1:
                return StoreStatusV1(answer);
            case 2:
                return StoreStatusV2(answer);
            default:
                LogError("%s - Unsupported status structure version (%lu)", "COrxMotherboard::StoreStatus",
                         answer[3]);
                Fail(armcode::kUnsupportedStructureVersion, "Unsupported status structure version");
        }
    });
}

bool COrxMotherboard::StoreStatusV0(std::span<const uint8_t> answer)
{
    return RunOperation("COrxMotherboard::StoreStatusV0", __LINE__, 0, 0,
                        [&] { return StoreStatusVersion(answer, 0); });
}

bool COrxMotherboard::StoreStatusV1(std::span<const uint8_t> answer)
{
    return RunOperation("COrxMotherboard::StoreStatusV1", __LINE__, 0, 0,
                        [&] { return StoreStatusVersion(answer, 1); });
}

bool COrxMotherboard::StoreStatusV2(std::span<const uint8_t> answer)
{
    return RunOperation("COrxMotherboard::StoreStatusV2", __LINE__, 0, 0,
                        [&] { return StoreStatusVersion(answer, 2); });
}

bool COrxMotherboard::StoreStatusVersion(std::span<const uint8_t> answer, uint8_t version)
{
    if (answer.size() < 3) Fail(armcode::kBadMessageLength, "Status answer too short");
    if (answer[2] != 'S') Fail(armcode::kBadAnswer, platform::Format("Bad answer letter '%c'", answer[2]));
    if (answer.size() < kStatusRecordsOffset)
        Fail(armcode::kBadMessageLength, platform::Format("Bad status length (%lu)", answer.size()));
    CheckReturnCode(answer, "Status return code");

    // The records are checked against the message as a whole before any is stored,
    // so a bad answer changes nothing in the table.
    std::size_t expected = kStatusRecordsOffset;
    for (uint32_t i = 0; i < m_dwBoardCount; ++i) {
        int size = StatusRecordSize(version, m_Boards[i]);
        if (size < 0)
            Fail(armcode::kBadSlaveboardType,
                 platform::Format("Bad encoder sub-type %lu", m_Boards[i].dwSubType));
        expected += static_cast<std::size_t>(size);
    }
    if (expected != answer.size())
        Fail(armcode::kBadMessageLength,
             platform::Format("Status records end at %lu instead of %lu", expected, answer.size()));

    cWireReader reader(answer, kStatusRecordsOffset);
    for (uint32_t i = 0; i < m_dwBoardCount; ++i) {
        sBoardInfo& board = m_Boards[i];
        switch (board.dwBoardType) {
            case BOARD_MOTHER: {
                sMotherBoardStatus& mother = board.mother;
                mother.byBoardErrorCode = reader.U8();
                mother.byStatusFlags = reader.U8();
                mother.wBatteryLevel = reader.Le16();
                if (version != 0) mother.byBaseTemperature = reader.U8();
                mother.byExternalTemperature = reader.U8();
                if (!IsLoggingLevelAtLeast30()) break;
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
                    const uint16_t voltage = reader.Le16();
                    if (board.dwSubType != 0) encoder.wArmBusVoltage = voltage;
                }
                if (!IsLoggingLevelAtLeast30()) break;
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
                if (board.dwBoardType == BOARD_SMART && version == 0) break;
                sOtherBoardStatus& other = board.other;
                other.byBoardErrorCode = reader.U8();
                other.byBoardStatus = reader.U8();
                const uint8_t third = reader.U8();
                if (board.dwBoardType == BOARD_SMART) {
                    other.byThirdStatus = third;
                    if (other.byInitialBoardStatus == 0) other.byInitialBoardStatus = other.byBoardStatus;
                }
                if (IsLoggingLevelAtLeast30())
                    LogTrace("BoardStatus=0x%lX, BoardErrorCode=%u", other.byBoardStatus,
                             other.byBoardErrorCode);
                break;
            }
            default:
                break;
        }
    }
    return true;
}

const sBoardInfo* COrxMotherboard::GetBoardData(uint32_t index)
{
    std::lock_guard lock(m_csCommand);
    return index < m_dwBoardCount ? &m_Boards[index] : nullptr;
}

const sBoardInfo* COrxMotherboard::GetBoardDataByAddress(uint8_t address)
{
    std::lock_guard lock(m_csCommand);
    for (uint32_t i = 0; i < m_dwBoardCount; ++i)
        if (m_Boards[i].byAddress == address) return &m_Boards[i];
    return nullptr;
}

const sBoardInfo* COrxMotherboard::NthBoardOfType(eBoardType type, uint32_t n)
{
    std::lock_guard lock(m_csCommand);
    for (uint32_t i = 0; i < m_dwBoardCount; ++i) {
        if (m_Boards[i].dwBoardType != type) continue;
        if (n == 0) return &m_Boards[i];
        --n;
    }
    return nullptr;
}

sBoardInfo* COrxMotherboard::MotherBoard()
{
    return const_cast<sBoardInfo*>(NthBoardOfType(BOARD_MOTHER, 0));
}

const sBoardInfo* COrxMotherboard::GetMotherBoardData()
{
    return NthBoardOfType(BOARD_MOTHER, 0);
}
const sBoardInfo* COrxMotherboard::GetEncoderBoardData(uint32_t n)
{
    return NthBoardOfType(BOARD_ENCODER, n);
}
const sBoardInfo* COrxMotherboard::GetEventBoardData(uint32_t n)
{
    return NthBoardOfType(BOARD_EVENT, n);
}
const sBoardInfo* COrxMotherboard::GetProbeBoardData(uint32_t n)
{
    return NthBoardOfType(BOARD_PROBE, n);
}
const sBoardInfo* COrxMotherboard::GetSMARTBoardData(uint32_t n)
{
    return NthBoardOfType(BOARD_SMART, n);
}

uint32_t COrxMotherboard::GetBoardCount()
{
    std::lock_guard lock(m_csCommand);
    return m_dwBoardCount;
}

uint32_t COrxMotherboard::GetNumberOfBoards(eBoardType type)
{
    std::lock_guard lock(m_csCommand);
    uint32_t count = 0;
    for (uint32_t i = 0; i < m_dwBoardCount; ++i)
        if (m_Boards[i].dwBoardType == type) ++count;
    return count;
}

bool COrxMotherboard::GetComponentIDs(uint32_t* pCount, std::span<uint64_t> ids)
{
    return RunOperation("COrxMotherboard::GetComponentIDs", __LINE__, 0, 0, [&] {
        if (pCount == nullptr || ids.data() == nullptr) Fail(armcode::kBadArgument, "Invalid argument");
        *pCount = 0;
        if (GetMotherBoardData() == nullptr) RaiseError("No motherboard detected");
        uint32_t count = 0;
        for (uint32_t n = 0; const sBoardInfo* encoder = GetEncoderBoardData(n); ++n) {
            if (encoder->qwBoardID == 0) continue;
            if (count >= ids.size())
                Fail(armcode::kInsufficientBuffer, platform::Format("Id array too small (%lu)", ids.size()));
            ids[count++] = encoder->qwBoardID;
        }
        *pCount = count;
        return true;
    });
}

bool COrxMotherboard::IsEncoderReset(uint32_t n)
{
    const sBoardInfo* encoder = GetEncoderBoardData(n);
    return encoder != nullptr && (encoder->encoder.byBoardStatus & 0x80) != 0;
}

bool COrxMotherboard::AreAllEncodersReset()
{
    std::lock_guard lock(m_csCommand);
    for (uint32_t n = 0; GetEncoderBoardData(n) != nullptr; ++n)
        if (!IsEncoderReset(n)) return false;
    return true;
}

int32_t COrxMotherboard::GetBatteryPercentage()
{
    std::lock_guard lock(m_csCommand);
    const sBoardInfo* mother = GetMotherBoardData();
    if (mother == nullptr) return -1;
    const float volts = static_cast<float>(mother->mother.wBatteryLevel) * 0.009668f;
    if (volts > 7.9f) return 100;
    const int32_t percent = static_cast<int32_t>(volts * 90.909096f - 618.18188f);
    return percent >= 0 && percent <= 100 ? percent : -1;
}

bool COrxMotherboard::IsPowerInfoAvailable()
{
    std::lock_guard lock(m_csCommand);
    const sBoardInfo* mother = GetMotherBoardData();
    if (mother == nullptr) return false;
    if (mother->byHardwareVersion <= 9) return true;
    return mother->mother.dwFeaturePackID == 2 || mother->mother.dwFeaturePackID == 3;
}

bool COrxMotherboard::IsPowerOffReceived()
{
    std::lock_guard lock(m_csCommand);
    const sBoardInfo* mother = GetMotherBoardData();
    return mother != nullptr && mother->mother.byPowerOffReceived != 0;
}

uint64_t COrxMotherboard::GetProbeID()
{
    std::lock_guard lock(m_csCommand);
    const sBoardInfo* mother = GetMotherBoardData();
    return mother != nullptr ? mother->qwBoardID : 0;
}

bool COrxMotherboard::GetArmSecurityID(uint64_t& id, bool refresh)
{
    return RunOperation("COrxMotherboard::GetArmSecurityID", __LINE__, 0, 0, [&] {
        sBoardInfo* mother = MotherBoard();
        if (mother == nullptr) RaiseError("No motherboard detected");
        if (refresh && mother->byHardwareVersion > 9) {
            std::array<uint8_t, 8> value{};
            if (!GetVariable(4, value)) RaiseError("GetVariable(4) -> FALSE");
            mother->mother.qwArmSecurityID = GetBe64(value);
        }
        id = mother->mother.qwArmSecurityID;
        return true;
    });
}

bool COrxMotherboard::GetArmSecurityID_UID(uint64_t& id)
{
    return RunOperation("COrxMotherboard::GetArmSecurityID_UID", __LINE__, 0, 0, [&] {
        sBoardInfo* mother = MotherBoard();
        if (mother == nullptr) RaiseError("No motherboard detected");
        if (mother->byHardwareVersion > 9) {
            std::array<uint8_t, 8> value{};
            if (!GetVariable(9, value)) RaiseError("GetVariable(9) -> FALSE");
            mother->mother.qwArmSecurityID_UID = GetBe64(value);
        }
        id = mother->mother.qwArmSecurityID_UID;
        return true;
    });
}

bool COrxMotherboard::IsArmSecurityIDSupported()
{
    std::lock_guard lock(m_csCommand);
    const sBoardInfo* mother = GetMotherBoardData();
    return mother != nullptr && mother->byHardwareVersion > 9 && mother->FirmwareVersion() > 6;
}

bool COrxMotherboard::IsEventBoardTriggerCounterSupported()
{
    std::lock_guard lock(m_csCommand);
    const sBoardInfo* mother = GetMotherBoardData();
    return mother != nullptr && mother->byHardwareVersion > 9;
}

bool COrxMotherboard::IsExternalTriggerCounterSupported()
{
    std::lock_guard lock(m_csCommand);
    const sBoardInfo* mother = GetMotherBoardData();
    return mother != nullptr && (mother->byHardwareVersion > 9 || mother->FirmwareVersion() > 4352);
}

bool COrxMotherboard::IsPowerOffEventSupported()
{
    std::lock_guard lock(m_csCommand);
    const sBoardInfo* mother = GetMotherBoardData();
    return mother != nullptr && mother->byHardwareVersion > 9 && mother->FirmwareVersion() > 520 &&
           mother->mother.byPICFirmwareVersion > 7;
}

bool COrxMotherboard::ReadEncoderUserRegisters()
{
    return RunOperation("COrxMotherboard::ReadEncoderUserRegisters", __LINE__, 0, 0, [&] {
        for (uint32_t n = 0; const sBoardInfo* encoder = GetEncoderBoardData(n); ++n) {
            if (encoder->dwSubType != 2 || encoder->FirmwareVersion() <= 15062) continue;
            uint32_t value = 0;
            if (!GetRegisterValue(n, 20, value)) RaiseError("GetRegisterValue(%lu, 20) -> FALSE", n);
            const_cast<sBoardInfo*>(encoder)->encoder.dwUserRegister = value;
        }
        return true;
    });
}

int64_t COrxMotherboard::GetEncoderTimeStamp()
{
    std::lock_guard lock(m_csCommand);
    const sBoardInfo* encoder = GetEncoderBoardData(0);
    return encoder != nullptr ? encoder->encoder.readings[0].dwTime : -1;
}

int64_t COrxMotherboard::GetEncoderTriggerCounter()
{
    std::lock_guard lock(m_csCommand);
    const sBoardInfo* encoder = GetEncoderBoardData(0);
    return encoder != nullptr ? encoder->encoder.readings[0].dwTriggerCounter : -1;
}
