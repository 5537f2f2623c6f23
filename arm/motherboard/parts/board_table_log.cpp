// The board table's log: one line a board with its identity and status.
#include "arm/motherboard/parts/board_table.h"
#include "foundation/log/log.h"

namespace {

// The feature pack names rest on the sub-type and hardware version that StoreConfiguration copied
// from the mother board. Sub-type 2 decides alone; for any other, hardware version 2 selects
// "FP3+" and the rest "FP3".
const char* BoardTypeName(const sBoardInfo& board)
{
    switch (board.dwBoardType) {
        case BOARD_MOTHER:
            return "Mother";
        case BOARD_ENCODER:
            return "Encoder";
        case BOARD_EVENT:
            return "Event";
        case BOARD_PROBE:
            return "Probe";
        case BOARD_SMART:
            return "SMART";
        case BOARD_FEATURE_PACK:
            if (board.dwSubType == 2) return "FP2+";
            return board.byHardwareVersion == 2 ? "FP3+" : "FP3";
        default:
            return "?";
    }
}

// Picks the sub-types whose readings DecodeReading stores as raw angle and status instead of
// position, sine and cosine. The log uses it to choose matching fields.
bool IsZtEncoder(const sBoardInfo& board)
{
    return board.dwBoardType == BOARD_ENCODER && (board.dwSubType == 1 || board.dwSubType == 2);
}

std::string SubTypeText(const sBoardInfo& board)
{
    if (board.dwBoardType == BOARD_ENCODER) {
        if (board.dwSubType == 0) return "VX";
        // An encoder with a sub-type above 2 skips the label lookup and shows "?". The null test
        // is needed because a std::string must not be built from a null pointer.
        const char* model = IsZtEncoder(board) ? EncoderModelLabel(board.encoder.dwModelIndex) : nullptr;
        return model ? model : "?";
    }
    if (board.dwBoardType == BOARD_EVENT) {
        const char* kind = ArmKindLabel(board.dwSubType);
        return kind ? kind : "?";
    }
    return "";
}

// The result becomes the tail of the board's log line. It shows the values last stored, whether
// they came from a configuration, a status answer or an event.
std::string StatusText(const sBoardInfo& board)
{
    switch (board.dwBoardType) {
        case BOARD_MOTHER: {
            const sMotherBoardStatus& m = board.mother;
            return platform::Format(
                "ProbeID=%llu, BoardErrorCode=%u, BoardStatus=0x%lX, BatteryLevel=%u, BaseTemperature=%u, "
                "ExternalTemperature=%u, FeaturePackID=%u, FeaturePackRevision=%u, WiFiChipsetType=%u, "
                "PICBootVersion=%u, PICFWVersion=%u",
                board.qwBoardID, m.byBoardErrorCode, m.byStatusFlags, m.wBatteryLevel, m.byBaseTemperature,
                m.byExternalTemperature, m.dwFeaturePackID, m.byFeaturePackRevision, m.dwWiFiChipsetType,
                m.byPICBootVersion, m.byPICFirmwareVersion);
        }
        case BOARD_ENCODER: {
            const sEncoderBoardStatus& e = board.encoder;
            // Only reading 0 is shown, even when the current set holds more.
            const sEncoderReading& r = e.readings[0];
            if (IsZtEncoder(board))
                return platform::Format(
                    "Axis=%c, Stat=0x%lX, Err=%ld, RawAngle0=%lu, Status0=%03u, Time0=%lu, "
                    "TriggerCounter0=%lu, "
                    "BoardID=%I64u, ArmBusVoltage=%u, UserRegister=0x%lX",
                    e.byAxisLetter, e.byBoardStatus, e.byBoardErrorCode, r.dwRawAngle, r.byStatus, r.dwTime,
                    r.dwTriggerCounter, board.qwBoardID, e.wArmBusVoltage, e.dwUserRegister);
            // Encoders of sub-type 0 end up here, and so do those with an unknown sub-type.
            return platform::Format(
                "Axis=%c, Stat=0x%lX, Err=%ld, Pos0=%8ld, Sin0=%5lu, Cos0=%5lu, Time=%lu, "
                "TriggerCounter=%lu, "
                "BoardId=%llu",
                e.byAxisLetter, e.byBoardStatus, e.byBoardErrorCode, r.lPosition, r.wSine, r.wCosine,
                r.dwTime, r.dwTriggerCounter, board.qwBoardID);
        }
        case BOARD_EVENT:
            return platform::Format("Stat=0x%lX, Err=%ld, Data=%ld, BoardID=%llu", board.other.byBoardStatus,
                                    board.other.byBoardErrorCode, board.other.byEventBoardData,
                                    board.qwBoardID);
        case BOARD_PROBE:
        case BOARD_SMART:
            return platform::Format("Stat=0x%lX, Err=%ld, BoardID=%llu", board.other.byBoardStatus,
                                    board.other.byBoardErrorCode, board.qwBoardID);
        // A feature pack has no status record, so its line ends after the common fields.
        default:
            return "";
    }
}

}  // namespace

// Reads the records without taking a lock, so the command lock must be held for the whole loop to
// keep the lines consistent with each other.
void cBoardTable::Log() const
{
    LogTrace("Arm status:");
    for (uint32_t i = 0; i < m_dwBoardCount; ++i) {
        const sBoardInfo* board = Board(i);
        if (board == nullptr) {
            LogTrace("\t%02d - %s", i, "NULL");
            continue;
        }
        // Raw-angle encoders show their firmware as one number, the others as three parts. The
        // build part is read only from a version-1 configuration.
        const std::string firmware = IsZtEncoder(*board)
                                         ? platform::Format("%05lu", board->FirmwareVersion())
                                         : platform::Format("%03ld.%03ld.%03ld", board->byFirmwareMajor,
                                                            board->byFirmwareMinor, board->byFirmwareBuild);
        // The bytes C2 B0 are the degree sign in UTF-8. A hex escape takes in every hex digit that
        // follows, so the character after B0 must not be one; here the percent sign ends it.
        const std::string text = platform::Format(
            "%-7s %-14s - Add=%02ld, HW v\xC2\xB0%03ld, FW v\xC2\xB0%s, Boot v\xC2\xB0%03ld, "
            "BoardSpecificData=%u.%u, %s",
            BoardTypeName(*board), SubTypeText(*board), board->byAddress, board->byHardwareVersion, firmware,
            board->byBootVersion, board->abyBoardSpecificData[0], board->abyBoardSpecificData[1],
            StatusText(*board));
        LogTrace("\t%02d - %s", i, text);
    }
}
