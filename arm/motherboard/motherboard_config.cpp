// Configuration ('c') and status ('s') requests, and what the board table tells.
#include "arm/arm_result_codes.h"
#include "arm/motherboard/motherboard.h"
#include "arm/wire_bytes.h"
#include "foundation/error_raising.h"
#include "foundation/log/log.h"

// Asks the motherboard for its configuration and status, keeps both answers in the board table
// m_boards, and answers questions about the arm from that table. A request goes out through
// ExecuteRequest; byte 3 of the answer gives the layout version, and a thin wrapper per version
// hands the bytes to the table. Loading the configuration also reads a register from some encoder
// boards, which relies on the table just filled. The plain getters hold the channel's command lock
// during the lookup, so they cannot overlap an update made under the same lock.
void COrxMotherboard::ResetConfiguration()
{
    std::lock_guard lock(m_channel.CommandLock());
    m_boards.Reset();
}

// Works in a fixed order: request, store by version, then read the encoder registers, which finds
// the encoders through the table that the store step fills. Fail and RaiseError leave the lambda
// at once, so the lines after them can count on the step having worked.
bool COrxMotherboard::GetConfiguration()
{
    return RunOperation("COrxMotherboard::GetConfiguration", __LINE__, ORX_OP_GET_CONFIGURATION, 0, [&] {
        // The total length, 4, takes two bytes with the low one first; then come the command
        // letter and a zero. The answer is expected under the matching capital letter, 'C'.
        const uint8_t request[4] = {4, 0, 'c', 0};
        std::span<const uint8_t> answer;
        if (!ExecuteRequest(request, &answer, 'C')) m_channel.FailRequest();
        bool stored = false;
        // Byte 3 holds the structure version, so a 2 here leads to StoreConfigurationV2. An
        // unknown version has to end the operation, because the layout of the remaining bytes
        // cannot be told.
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
        // The store wrappers are operations of their own and report failure as false, so the
        // result must be tested before the table is used for the encoder registers.
        if (!stored) RaiseError("StoreConfiguration -> FALSE");
        if (!ReadEncoderUserRegisters()) RaiseError("ReadEncoderUserRegisters -> FALSE");
        return true;
    });
}

// Shared body of the three wrappers below. They pass their own name and line, so RunOperation is
// given the wrapper as the place of the operation and not this helper.
bool COrxMotherboard::StoreConfigurationVersion(const char* method, int line, std::span<const uint8_t> answer,
                                                uint8_t version)
{
    return RunOperation(method, line, 0, 0, [&] {
        m_boards.StoreConfiguration(answer, version);
        return true;
    });
}

bool COrxMotherboard::StoreConfiguration(std::span<const uint8_t> answer)
{
    return StoreConfigurationVersion("COrxMotherboard::StoreConfiguration", __LINE__, answer, 0);
}

bool COrxMotherboard::StoreConfigurationV1(std::span<const uint8_t> answer)
{
    return StoreConfigurationVersion("COrxMotherboard::StoreConfigurationV1", __LINE__, answer, 1);
}

bool COrxMotherboard::StoreConfigurationV2(std::span<const uint8_t> answer)
{
    return StoreConfigurationVersion("COrxMotherboard::StoreConfigurationV2", __LINE__, answer, 2);
}

// Same exchange as GetConfiguration, but the choice by version is left to StoreStatus. Initialize
// calls it after the configuration is loaded, and Reset calls it to get fresh encoder states
// before it judges them.
bool COrxMotherboard::GetStatus()
{
    return RunOperation("COrxMotherboard::GetStatus", __LINE__, ORX_OP_GET_STATUS, 0, [&] {
        const uint8_t request[4] = {4, 0, 's', 0};
        std::span<const uint8_t> answer;
        if (!ExecuteRequest(request, &answer, 'S')) m_channel.FailRequest();
        if (!StoreStatus(answer)) RaiseError("StoreStatus -> FALSE");
        return true;
    });
}

bool COrxMotherboard::StoreStatus(std::span<const uint8_t> answer)
{
    return RunOperation("COrxMotherboard::StoreStatus", __LINE__, 0, 0, [&] {
        // Four bytes are the least that make the version at answer[3] readable. Lengths needed by
        // a particular version are not checked at this level.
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

// Counterpart of StoreConfigurationVersion for status answers; the version is passed on so that
// the board table can read the right layout.
bool COrxMotherboard::StoreStatusVersion(const char* method, int line, std::span<const uint8_t> answer,
                                         uint8_t version)
{
    return RunOperation(method, line, 0, 0, [&] {
        m_boards.StoreStatus(answer, version);
        return true;
    });
}

bool COrxMotherboard::StoreStatusV0(std::span<const uint8_t> answer)
{
    return StoreStatusVersion("COrxMotherboard::StoreStatusV0", __LINE__, answer, 0);
}

bool COrxMotherboard::StoreStatusV1(std::span<const uint8_t> answer)
{
    return StoreStatusVersion("COrxMotherboard::StoreStatusV1", __LINE__, answer, 1);
}

bool COrxMotherboard::StoreStatusV2(std::span<const uint8_t> answer)
{
    return StoreStatusVersion("COrxMotherboard::StoreStatusV2", __LINE__, answer, 2);
}

// The lock covers the lookup only, not what the caller later reads through the pointer.
// CopyBoardTable is the way to get records that no longer depend on the table.
const sBoardInfo* COrxMotherboard::GetBoardData(uint32_t index)
{
    std::lock_guard lock(m_channel.CommandLock());
    return m_boards.Board(index);
}

const sBoardInfo* COrxMotherboard::GetBoardDataByAddress(uint8_t address)
{
    std::lock_guard lock(m_channel.CommandLock());
    return m_boards.BoardByAddress(address);
}

const sBoardInfo* COrxMotherboard::GetMotherBoardData()
{
    std::lock_guard lock(m_channel.CommandLock());
    return m_boards.NthBoard(BOARD_MOTHER, 0);
}

// n counts encoder boards only, starting at 0; it is not a bus address. The loops in this class
// step n up until the lookup gives null, which marks the end.
const sBoardInfo* COrxMotherboard::GetEncoderBoardData(uint32_t n)
{
    std::lock_guard lock(m_channel.CommandLock());
    return m_boards.NthBoard(BOARD_ENCODER, n);
}

const sBoardInfo* COrxMotherboard::GetEventBoardData(uint32_t n)
{
    std::lock_guard lock(m_channel.CommandLock());
    return m_boards.NthBoard(BOARD_EVENT, n);
}

const sBoardInfo* COrxMotherboard::GetProbeBoardData(uint32_t n)
{
    std::lock_guard lock(m_channel.CommandLock());
    return m_boards.NthBoard(BOARD_PROBE, n);
}

const sBoardInfo* COrxMotherboard::GetSMARTBoardData(uint32_t n)
{
    std::lock_guard lock(m_channel.CommandLock());
    return m_boards.NthBoard(BOARD_SMART, n);
}

// Replaces whatever the caller's vector held with a copy of the whole table. The copy is made
// under the lock, so the records belong together.
void COrxMotherboard::CopyBoardTable(std::vector<sBoardInfo>& records)
{
    std::lock_guard lock(m_channel.CommandLock());
    const std::span<const sBoardInfo> table = m_boards.Records();
    records.assign(table.begin(), table.end());
}

uint32_t COrxMotherboard::GetBoardCount()
{
    std::lock_guard lock(m_channel.CommandLock());
    return m_boards.Count();
}

uint32_t COrxMotherboard::GetNumberOfBoards(eBoardType type)
{
    std::lock_guard lock(m_channel.CommandLock());
    return m_boards.NumberOf(type);
}

// Collects the non-zero IDs of the encoder boards, in table lookup order. The count is published
// only at the end: on a later failure *pCount stays 0, although some entries of ids may already be
// written.
bool COrxMotherboard::GetComponentIDs(uint32_t* pCount, std::span<uint64_t> ids)
{
    return RunOperation("COrxMotherboard::GetComponentIDs", __LINE__, 0, 0, [&] {
        if (pCount == nullptr || ids.data() == nullptr) Fail(armcode::kBadArgument, "Invalid argument");
        *pCount = 0;
        if (m_boards.NthBoard(BOARD_MOTHER, 0) == nullptr) RaiseError("No motherboard detected");
        uint32_t count = 0;
        // The declaration in the loop condition ends the loop at the first null, that is, after
        // the last encoder board.
        for (uint32_t n = 0; const sBoardInfo* encoder = m_boards.NthBoard(BOARD_ENCODER, n); ++n) {
            // An encoder whose ID is 0 takes no slot, so positions in ids need not match encoder
            // numbers. With IDs 5, 0, 7 the result is 5, 7 and a count of 2.
            if (encoder->qwBoardID == 0) continue;
            // Tested before the write and only for a non-zero ID: six slots are enough for six
            // such encoders plus others with ID 0, and a seventh non-zero ID fails.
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
    std::lock_guard lock(m_channel.CommandLock());
    return m_boards.IsEncoderReset(n);
}

// Reset relies on this after a fresh GetStatus: true means that no reset dialog is needed.
bool COrxMotherboard::AreAllEncodersReset()
{
    std::lock_guard lock(m_channel.CommandLock());
    return m_boards.AreAllEncodersReset();
}

int32_t COrxMotherboard::GetBatteryPercentage()
{
    std::lock_guard lock(m_channel.CommandLock());
    return m_boards.BatteryPercentage();
}

bool COrxMotherboard::IsPowerInfoAvailable()
{
    std::lock_guard lock(m_channel.CommandLock());
    return m_boards.IsPowerInfoAvailable();
}

bool COrxMotherboard::IsPowerOffReceived()
{
    std::lock_guard lock(m_channel.CommandLock());
    return m_boards.IsPowerOffReceived();
}

uint64_t COrxMotherboard::GetProbeID()
{
    std::lock_guard lock(m_channel.CommandLock());
    return m_boards.ProbeID();
}

// Gives the ID held in the motherboard's record, after reading it again from the arm if refresh is
// set and the hardware allows it. A failed read raises before the record or id is changed.
bool COrxMotherboard::GetArmSecurityID(uint64_t& id, bool refresh)
{
    return RunOperation("COrxMotherboard::GetArmSecurityID", __LINE__, 0, 0, [&] {
        sBoardInfo* mother = m_boards.NthBoard(BOARD_MOTHER, 0);
        if (mother == nullptr) RaiseError("No motherboard detected");
        // Hardware version 9 and below is never asked for the variable, even with refresh set; the
        // stored value is returned instead. Version 10 is the first that is read.
        if (refresh && mother->byHardwareVersion > 9) {
            std::array<uint8_t, 8> value{};
            if (!GetVariable(4, value)) RaiseError("GetVariable(4) -> FALSE");
            // The eight bytes arrive high byte first: 00 00 00 00 00 00 01 02 becomes 258. Storing
            // the value lets later calls without refresh return it.
            mother->mother.qwArmSecurityID = GetBe64(value);
        }
        id = mother->mother.qwArmSecurityID;
        return true;
    });
}

// Works like GetArmSecurityID but has no refresh switch: from hardware version 10 on, each call
// reads variable 9 from the arm, while older boards give the stored value.
bool COrxMotherboard::GetArmSecurityID_UID(uint64_t& id)
{
    return RunOperation("COrxMotherboard::GetArmSecurityID_UID", __LINE__, 0, 0, [&] {
        sBoardInfo* mother = m_boards.NthBoard(BOARD_MOTHER, 0);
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
    std::lock_guard lock(m_channel.CommandLock());
    return m_boards.IsArmSecurityIDSupported();
}

bool COrxMotherboard::IsEventBoardTriggerCounterSupported()
{
    std::lock_guard lock(m_channel.CommandLock());
    return m_boards.IsEventBoardTriggerCounterSupported();
}

bool COrxMotherboard::IsExternalTriggerCounterSupported()
{
    std::lock_guard lock(m_channel.CommandLock());
    return m_boards.IsExternalTriggerCounterSupported();
}

bool COrxMotherboard::IsPowerOffEventSupported()
{
    std::lock_guard lock(m_channel.CommandLock());
    return m_boards.IsPowerOffEventSupported();
}

// Fills dwUserRegister in the table records of the encoders that qualify. It needs a loaded
// configuration; with no encoder in the table it succeeds without sending a command.
bool COrxMotherboard::ReadEncoderUserRegisters()
{
    return RunOperation("COrxMotherboard::ReadEncoderUserRegisters", __LINE__, 0, 0, [&] {
        for (uint32_t n = 0; sBoardInfo* encoder = m_boards.NthBoard(BOARD_ENCODER, n); ++n) {
            // Both conditions must hold: subtype 2 and firmware above 15062. Firmware 15062 itself
            // is skipped and 15063 is read; a skipped encoder's record is left as it is.
            if (encoder->dwSubType != 2 || encoder->FirmwareVersion() <= 15062) continue;
            uint32_t value = 0;
            // n still counts the skipped encoders, as GetRegisterValue expects, so it addresses
            // the same board as the record in hand. One failed read ends the whole loop.
            if (!GetRegisterValue(n, 20, value)) RaiseError("GetRegisterValue(%lu, 20) -> FALSE", n);
            encoder->encoder.dwUserRegister = value;
        }
        return true;
    });
}

int64_t COrxMotherboard::GetEncoderTimeStamp()
{
    std::lock_guard lock(m_channel.CommandLock());
    return m_boards.EncoderTimeStamp();
}

int64_t COrxMotherboard::GetEncoderTriggerCounter()
{
    std::lock_guard lock(m_channel.CommandLock());
    return m_boards.EncoderTriggerCounter();
}

// Depends on the code alone and not on the board table, so it takes no command lock.
const char* COrxMotherboard::GetEncoderErrorText(uint32_t code)
{
    return EncoderErrorText(code);
}

void COrxMotherboard::LogArmStatus()
{
    std::lock_guard lock(m_channel.CommandLock());
    m_boards.Log();
}
