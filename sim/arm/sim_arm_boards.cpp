// The simulated arm's boards: configuration and status answers in their three
// structure versions, and direct commands routed by bus address.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "sim/arm/sim_arm.h"
#include "sim/arm/sim_wire.h"

namespace simarm {
namespace {

constexpr uint8_t kAck = 6;
constexpr uint8_t kNak = 21;

// The layout depends on the version, and so does the record's length with its 8-byte id: 13 bytes
// in version 0, 16 in version 1 and 17 otherwise. The boot version also moves: it closes the
// fields before the id in version 1 but precedes the two specific bytes in the last layout.
void AppendBoardRecord(std::vector<uint8_t>& out, uint8_t version, const sSimBoard& board)
{
    if (version == 0) {
        out.insert(out.end(), {board.type, board.address, board.hardwareVersion, board.bootVersion,
                               board.firmwareMajor});
    } else if (version == 1) {
        out.insert(out.end(),
                   {board.type, board.subType, board.address, board.hardwareVersion, board.firmwareMajor,
                    board.firmwareMinor, board.firmwareBuild, board.bootVersion});
    } else if (board.type == SIM_BOARD_FEATURE_PACK) {
        out.insert(out.end(), {board.type, 0, board.address, 0, board.firmwareMajor, board.firmwareMinor,
                               board.bootVersion, 0, 0});
        // Eight zeros stand in place of the id, which keeps this record at 17 bytes like its
        // neighbours. The return is needed, or the id would be appended as well.
        out.insert(out.end(), 8, 0);
        return;
    } else {
        out.insert(out.end(),
                   {board.type, board.subType, board.address, board.hardwareVersion, board.firmwareMajor,
                    board.firmwareMinor, board.bootVersion, board.specific[0], board.specific[1]});
    }
    AppendBe64(out, board.id);
}

}  // namespace

std::vector<uint8_t> cSimArm::ConfigurationAnswer() const
{
    const sSimMotherBoard& mother = m_config.mother;
    const uint8_t version = m_config.configurationVersion;
    // The count includes the mother board, which is not in m_config.boards: the eleven boards of
    // DefaultSimArmConfig give 12.
    std::vector<uint8_t> payload{0, static_cast<uint8_t>(m_config.boards.size() + 1)};
    payload.insert(payload.end(),
                   {SIM_BOARD_MOTHER, mother.hardwareVersion, mother.firmwareMajor, mother.firmwareMinor});
    // In version 0 the probe id comes 17 bytes later than in the other versions, behind zeros.
    if (version == 0) payload.insert(payload.end(), 17, 0);
    AppendBe64(payload, mother.probeId);
    if (version == 2) {
        payload.insert(payload.end(),
                       {mother.bootVersion, mother.picBootVersion, mother.picFirmwareVersion,
                        mother.featurePackId, mother.featurePackRevision, mother.wifiChipsetType});
        AppendBe64(payload, mother.securityId);
        payload.push_back(0);
    }
    for (const sSimBoard& board : m_config.boards) AppendBoardRecord(payload, version, board);
    return Frame('C', version, payload);
}

// The status carries no board type or address, so a reader must walk it in the board order of
// ConfigurationAnswer, which uses the same list. Both methods have to keep that order. For
// ClassicSimArmConfig, version 1, the payload is 7 bytes for the mother board, 6 x 4 for the
// encoders and 2 x 3 for the event and probe boards: 37 before the extra bytes.
std::vector<uint8_t> cSimArm::StatusAnswer() const
{
    const sSimMotherBoard& mother = m_config.mother;
    const uint8_t version = m_config.statusVersion;
    std::vector<uint8_t> payload{0, mother.errorCode, mother.statusFlags};
    AppendLe16(payload, mother.batteryLevel);
    if (version != 0) payload.push_back(mother.baseTemperature);
    payload.push_back(mother.externalTemperature);
    for (const sSimBoard& board : m_config.boards) {
        switch (board.type) {
            // An encoder takes 3 bytes in version 0, 4 in version 1 and 6 in version 2.
            case SIM_BOARD_ENCODER:
                payload.insert(payload.end(), {board.errorCode, board.status, board.temperature1});
                if (version != 0) payload.push_back(board.temperature2);
                if (version == 2) AppendLe16(payload, board.busVoltage);
                break;
            case SIM_BOARD_EVENT:
            case SIM_BOARD_PROBE:
                payload.insert(payload.end(), {board.errorCode, board.status, 0});
                break;
            // Left out in version 0; board types that reach the default add nothing in any
            // version.
            case SIM_BOARD_SMART:
                if (version != 0) payload.insert(payload.end(), {board.errorCode, board.status, 0x33});
                break;
            default:
                break;
        }
    }
    payload.insert(payload.end(), m_config.statusExtraBytes, 0x5A);
    return Frame('S', version, payload);
}

std::vector<uint8_t> cSimArm::DirectCommand(std::span<const uint8_t> frame)
{
    if (frame.size() < 8) return Answer('D', 5);
    const std::size_t count = frame[5];
    // The count byte covers the command and the closing CRC-8; the CRC is taken over address,
    // count and command. A two-byte command has count 3, a frame of 9 bytes and a CRC over bytes 4
    // to 7. A count of at least 2 also guarantees that the handlers find a command[0].
    if (count < 2 || frame.size() != count + 6 || Crc8(frame.subspan(4, count + 1)) != frame.back())
        return Answer('D', 4);
    const uint8_t raw = frame[4];
    const std::span<const uint8_t> command = frame.subspan(6, count - 1);
    uint8_t boardError = 0;
    std::vector<uint8_t> data;
    // This test has to come first: 254 is 0xFE, which the masking below would turn into board
    // address 14. Other addresses with a high nibble of F lose it, so 0xF3 reaches board 3.
    if (raw == kSimWifiModuleAddress)
        data = WifiModuleCommand(command);
    else
        data =
            BoardCommand((raw & 0xF0) == 0xF0 ? static_cast<uint8_t>(raw & 0x0F) : raw, command, boardError);
    // The length byte in the reply is the data size plus one for the CRC, so 254 is the most that
    // fits into a byte.
    data.resize(std::min<std::size_t>(data.size(), 254));
    std::vector<uint8_t> reply{0, boardError, 0, static_cast<uint8_t>(data.size() + 1)};
    reply.insert(reply.end(), data.begin(), data.end());
    // The CRC-8 covers the board error code, the spare byte, the length and the data.
    reply.push_back(Crc8(std::span(reply).subspan(1)));
    return Frame('D', 0, reply);
}

// Handles one command for the board at `address`. Breaking out of the switch, for an unknown
// command or one of the wrong size, leads to the refusal at the end. That refusal is ordinary
// data; boardError is set only when the address has no board.
std::vector<uint8_t> cSimArm::BoardCommand(uint8_t address, std::span<const uint8_t> command,
                                           uint8_t& boardError)
{
    auto board = std::find_if(m_config.boards.begin(), m_config.boards.end(),
                              [&](const sSimBoard& b) { return b.address == address; });
    // Address 0 is let through without an entry in the list, so `board` can be end() below and
    // must be checked before it is dereferenced.
    if (address != 0 && board == m_config.boards.end()) {
        boardError = 1;  // nobody answers on this address
        return {};
    }
    switch (command[0]) {
        case 0x59: {
            if (command.size() < 2) break;
            auto found = m_p1Parameters.find({address, command[1]});
            // A parameter nobody has written answers with a fixed two-byte value, whereas
            // P1Parameter returns an empty vector for it.
            std::vector<uint8_t> value =
                found != m_p1Parameters.end() ? found->second : std::vector<uint8_t>{0x12, 0x34};
            std::vector<uint8_t> answer{0x59, command[1]};
            answer.insert(answer.end(), value.begin(), value.end());
            return answer;
        }
        // At least one value byte must follow the id. The value is kept per address and id, at any
        // length, and command 0x59 returns it unchanged.
        case 0x58:
            if (command.size() < 3) break;
            m_p1Parameters[{address, command[1]}].assign(command.begin() + 2, command.end());
            return {kAck};
        case 0x48:
            // The second byte chooses: 0x00 reads the clock, 0xFF sets it from six more bytes. The
            // size check of 8 is what makes the fixed subspan<2, 6> valid.
            if (command.size() == 2 && command[1] == 0x00) {
                const std::array<uint8_t, 6> clock = ReadBoardClock(address);
                std::vector<uint8_t> answer{0x48};
                answer.insert(answer.end(), clock.begin(), clock.end());
                return answer;
            }
            if (command.size() == 8 && command[1] == 0xFF) {
                SetBoardClock(address, command.subspan<2, 6>());
                return {kAck};
            }
            break;
        case 0x47: {
            if (command.size() != 4 || board == m_config.boards.end()) break;
            const uint32_t registerId = command[1] | command[2] << 8;
            const auto scripted = m_registers.find({address, static_cast<uint16_t>(registerId)});
            // A value set by script wins, even for register 20, which otherwise gives the board's
            // user register. Other registers answer 0x1000 plus their id, so register 5 reads
            // 0x1005.
            const uint32_t value = scripted != m_registers.end() ? scripted->second
                                   : registerId == 20            ? board->userRegister
                                                                 : 0x1000 + registerId;
            std::vector<uint8_t> answer{0x47};
            AppendLe32(answer, value);
            return answer;
        }
        default:
            break;
    }
    return {kNak, 1};
}

// 'Y' reads a setting as plain text without a terminator and 'X' writes one. Writes go into
// m_config, so later reads, the getters and Config() all show them.
std::vector<uint8_t> cSimArm::WifiModuleCommand(std::span<const uint8_t> command)
{
    const auto text = [](const std::string& value) {
        return std::vector<uint8_t>(value.begin(), value.end());
    };
    const auto zeroTerminated = [&](std::size_t from) {
        std::string value(command.begin() + static_cast<std::ptrdiff_t>(from), command.end());
        // Without a zero byte, find gives npos and substr keeps the whole text.
        return value.substr(0, value.find('\0'));
    };
    if (command.size() == 2 && command[0] == 'Y') {
        switch (command[1]) {
            case 'e':
                return text(m_config.wifiSsid);
            case 'f':
                return text(m_config.wifiChannel);
            case 'g':
                return text(m_config.wifiPassword);
            case 'h':
                return text(m_config.wifiSomId);
            default:
                break;
        }
    }
    if (command.size() >= 3 && command[0] == 'X') {
        switch (command[1]) {
            case 0x02:
                m_config.wifiSsid = zeroTerminated(2);
                return {kAck};
            case 0x03:
                // The channel arrives as one binary byte but is kept as decimal text: 11 becomes
                // "11", which WifiChannel parses back.
                m_config.wifiChannel = std::to_string(command[2]);
                return {kAck};
            case 0x04:
                m_config.wifiPassword = zeroTerminated(2);
                return {kAck};
            default:
                break;
        }
    }
    return {kNak, 1};
}

std::vector<uint8_t> cSimArm::P1Parameter(uint8_t address, uint8_t id)
{
    std::lock_guard lock(m_mutex);
    auto found = m_p1Parameters.find({address, id});
    return found != m_p1Parameters.end() ? found->second : std::vector<uint8_t>{};
}

std::array<uint8_t, 6> cSimArm::Rtcc(uint8_t address)
{
    std::lock_guard lock(m_mutex);
    // Gives the bytes as stored, not the running time that ReadBoardClock supplies; an address
    // without an entry gives six zeros.
    return m_rtcc[address];
}

std::string cSimArm::WifiSsid()
{
    std::lock_guard lock(m_mutex);
    return m_config.wifiSsid;
}

std::string cSimArm::WifiPassword()
{
    std::lock_guard lock(m_mutex);
    return m_config.wifiPassword;
}

uint8_t cSimArm::WifiChannel()
{
    std::lock_guard lock(m_mutex);
    // Text that does not start with a number gives 0.
    return static_cast<uint8_t>(std::strtoul(m_config.wifiChannel.c_str(), nullptr, 10));
}

}  // namespace simarm
