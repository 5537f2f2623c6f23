// Request dispatch, faults, variables, LEDs and probe management of the simulated
// arm.
#include "sim/arm/sim_arm.h"

#include <cctype>

#include "sim/arm/sim_wire.h"

namespace simarm {
namespace {

// The probe-management flags that ask for a trigger counter.
constexpr uint8_t kTriggerCounterAsked = 3;

std::vector<uint8_t> Be64Bytes(uint64_t value)
{
    std::vector<uint8_t> bytes;
    AppendBe64(bytes, value);
    return bytes;
}

// The size a variable must have; 0 for unknown variables.
std::size_t VariableSize(uint8_t id)
{
    // Variables accepts a write only when the value has exactly this size and resizes a read to
    // it, so a new variable id needs an entry here before either direction works. A size of 0 is
    // what turns an id into return code 4.
    switch (id) {
        case 1:
        case 2:
        case 3:
        case 6:
        case 13:
        case 16:
            return 1;
        case 4:
        case 9:
            return 8;
        case 10:
        case 11:
        case 12:
            return 4;
        case 15:
            return 2;
        default:
            return 0;
    }
}

}  // namespace

cSimArm::cSimArm(sSimArmConfig config, platform::Clock& clock)
    : m_config(std::move(config)), m_clock(clock), m_motion(m_config.motionInsideJointLimits)
{
    RestartGeneration();
    // The starting values have the sizes VariableSize gives for their ids. An id with no stored
    // value reads as zeros over the wire, because Variables pads the empty vector to the full
    // size.
    m_variables[4] = Be64Bytes(m_config.mother.securityId);
    m_variables[9] = Be64Bytes(m_config.mother.securityIdUid);
    m_variables[10] = {1, 0, 0, 0};
    m_variables[11] = {2, 0, 0, 0};
    m_variables[12] = {3, 0, 0, 0};
    SeedMemory();
    SeedSMARTBoards();
}

// The return code leads the body and becomes byte 4 of the finished frame, which is where
// HandleFrame overwrites it for a fault.
std::vector<uint8_t> cSimArm::Answer(char letter, uint8_t returnCode, std::span<const uint8_t> payload)
{
    std::vector<uint8_t> body{returnCode};
    body.insert(body.end(), payload.begin(), payload.end());
    return Frame(letter, 0, body);
}

void cSimArm::AddFault(const sSimFault& fault)
{
    std::lock_guard lock(m_mutex);
    m_faults.push_back(fault);
}

void cSimArm::ClearFaults()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

std::size_t cSimArm::PendingFaults()
{
    std::lock_guard lock(m_mutex);
    return m_faults.size();
}

std::size_t cSimArm::RequestCount(char letter)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_requestCounts.find(letter);
    return found != m_requestCounts.end() ? found->second : 0;
}

// The caller must hold m_mutex. The first queued fault that fits the letter decides the outcome,
// and a fault with letter 0 fits every request.
std::optional<sSimFault> cSimArm::MatchFault(char letter)
{
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->letter != 0 && it->letter != letter) continue;
        // A fault still skipping uses up this request and ends the search, so faults queued behind
        // it do not get a turn. With skip 2 and count 1, two matching requests pass untouched, the
        // third gets the fault and the entry is erased.
        if (it->skip > 0) {
            --it->skip;
            return std::nullopt;
        }
        // The copy is taken before the erase, which would leave the iterator invalid.
        sSimFault fault = *it;
        if (--it->count == 0) m_faults.erase(it);
        return fault;
    }
    return std::nullopt;
}

sSimResponse cSimArm::HandleFrame(std::span<const uint8_t> frame)
{
    // The lock is held for the whole request, so Dispatch and its handlers must not call the
    // public methods that lock m_mutex again: std::mutex is not recursive.
    std::lock_guard lock(m_mutex);
    // The letter is byte 2 and the version byte 3, so a shorter frame cannot be dispatched. It
    // gets an empty response and is not counted.
    if (frame.size() < 4) return {};
    const char letter = static_cast<char>(frame[2]);
    ++m_requestCounts[letter];
    const char answerLetter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    // Matching consumes the fault here, even if the request turns out to have no answer for it to
    // spoil.
    const std::optional<sSimFault> fault = MatchFault(letter);

    // A return code fault answers without executing the request, except the
    // events buffer overflow, which still delivers the events.
    if (fault && fault->kind == eSimFault::ReturnCode && !(letter == 'e' && fault->returnCode == 19)) {
        sSimResponse response;
        response.chunks.push_back({Answer(answerLetter, fault->returnCode)});
        // Return code 6 is followed by a status answer in a chunk of its own, so the host receives
        // two frames for one request.
        if (fault->returnCode == 6) response.chunks.push_back({StatusAnswer()});
        return response;
    }
    sSimResponse response = Dispatch(frame);
    if (!fault) return response;
    // With no chunks there are no bytes to alter or delay. A connection reset needs none, so it
    // goes on; the chunk added for it below is cleared again in its case.
    if (response.chunks.empty() && fault->kind != eSimFault::ResetConnection) return response;

    std::vector<uint8_t>& first =
        response.chunks.empty() ? response.chunks.emplace_back().bytes : response.chunks.front().bytes;
    switch (fault->kind) {
        // Only an events request with code 19 gets here, after Dispatch has collected the events;
        // just the return code changes and the events stay in the answer.
        case eSimFault::ReturnCode:
            first[4] = fault->returnCode;
            break;
        case eSimFault::WrongLetter:
            first[2] = 'Z';
            break;
        // Bytes 0 and 1 are the little-endian length field. It says 0 or 1 while twelve bytes are
        // sent.
        case eSimFault::Length0:
        case eSimFault::Length1:
            first.assign(12, 0x5A);
            first[0] = fault->kind == eSimFault::Length0 ? 0 : 1;
            first[1] = 0;
            response.chunks.resize(1);
            break;
        // 0x01, 0x10 is 0x1001 in little-endian order, that is 4097, and as many bytes follow the
        // claim.
        case eSimFault::Length4097:
            first.assign(4097, 0x5A);
            first[0] = 0x01;
            first[1] = 0x10;
            response.chunks.resize(1);
            break;
        // The length field keeps the full size while only half the bytes go out: a 12-byte answer
        // ends after 6.
        case eSimFault::TruncatedFrame:
            first.resize(first.size() / 2);
            response.chunks.resize(1);
            break;
        case eSimFault::NoAnswer:
            response.chunks.clear();
            break;
        // Only the first chunk is delayed by the fault; later ones keep their own pauses.
        case eSimFault::LateAnswer:
            response.chunks.front().delayMs = fault->delayMs;
            break;
        case eSimFault::ResetConnection:
            response.chunks.clear();
            response.reset = true;
            break;
        case eSimFault::BadCrc:
            // The CRC-8 closes a direct-command answer; elsewhere a data byte is spoilt.
            if (letter == 'd')
                first.back() ^= 0xFF;
            else if (response.chunks.back().bytes.size() > 7)
                response.chunks.back().bytes[7] ^= 0xFF;
            break;
    }
    return response;
}

sSimResponse cSimArm::Dispatch(std::span<const uint8_t> frame)
{
    const char letter = static_cast<char>(frame[2]);
    sSimResponse response;
    const auto answer = [&](std::vector<uint8_t> bytes) {
        response.chunks.push_back({std::move(bytes)});
        return response;
    };
    switch (letter) {
        case 'i':
            // Only version 1 can be refused, with code 3, and only if the configuration asks for
            // it; other versions get 0.
            return answer(Answer('I', frame[3] == 1 && m_config.rejectInitVersion1 ? 3 : 0));
        case 'r':
            // Sets the same status bit as SetEncodersReset, which StatusAnswer then reports for
            // each encoder.
            for (sSimBoard& board : m_config.boards)
                if (board.type == SIM_BOARD_ENCODER) board.status |= 0x80;
            return answer(Answer('R', 0));
        case 'c':
            return answer(ConfigurationAnswer());
        case 's':
            return answer(StatusAnswer());
        case 'e':
            return answer(EventsAnswer());
        case 'f':
            return answer(ProbeManagementRequest(frame));
        case 'd':
            return answer(DirectCommand(frame));
        case 'v':
            return answer(Variables(frame));
        case 'l':
            // Four header bytes and three LED values; with another size the LEDs keep their state.
            if (frame.size() != 7) return answer(Answer('L', 5));
            m_leds = {frame[4], frame[5], frame[6]};
            return answer(Answer('L', 0));
        case 't':
            return StartTransfer(frame);
        case 'x':
            return answer(WriteDatagram(frame));
        // Case matters: 'x' carries a datagram to the arm, 'X' acknowledges one from it. Request
        // counts and fault letters keep the two apart as well.
        case 'X':
            return DatagramAck(frame);
        case 'm':
            return answer(StoreMelodies(frame));
        case 'p':
            return answer(PlayMelody(frame));
        default:
            return answer(Answer(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))), 2));
    }
}

std::vector<uint8_t> cSimArm::Variables(std::span<const uint8_t> frame)
{
    if (frame.size() < 6) return Answer('V', 5);
    const uint8_t id = frame[5];
    const std::size_t size = VariableSize(id);
    if (size == 0) return Answer('V', 4);
    // Byte 4 selects the direction: 0 reads, anything else writes the bytes from 6 on.
    if (frame[4] == 0) {
        if (frame.size() != 6) return Answer('V', 5);
        std::vector<uint8_t> value = m_variables[id];
        value.resize(size);
        return Answer('V', 0, value);
    }
    const std::span<const uint8_t> value = frame.subspan(6);
    if (value.size() != size) return Answer('V', 5);
    m_variables[id].assign(value.begin(), value.end());
    // Variable 3 switches the arm off, which it reports as an event.
    if (id == 3 && value[0] != 0) PushEvent({3, 0, m_clock.TickCount(), 0, {3, 1}});
    return Answer('V', 0);
}

std::vector<uint8_t> cSimArm::ProbeManagementRequest(std::span<const uint8_t> frame)
{
    const uint8_t version = frame[3];
    // Version 1 carries one more byte, the flags. Nothing is stored until the checks below have
    // passed, so the history holds accepted requests only.
    if (frame.size() != (version == 1 ? 10u : 9u)) return Answer('F', 5);
    const uint8_t readings = frame[6];
    if (readings == 0 || readings > 8) return Answer('F', 4);
    bool probeBoard = false;
    for (const sSimBoard& board : m_config.boards) probeBoard |= board.type == SIM_BOARD_PROBE;
    if (!probeBoard) return Answer('F', 25);
    // The delay is little-endian: bytes 0x2C, 0x01 give 300. Other versions than 1 store flags 0
    // and so leave the trigger counter alone.
    m_probeManagement = {version,
                         frame[4],
                         frame[5],
                         readings,
                         static_cast<uint16_t>(frame[7] | frame[8] << 8),
                         static_cast<uint8_t>(version == 1 ? frame[9] : 0)};
    m_probeManagementHistory.push_back(m_probeManagement);
    // A request that asks for a trigger counter (both flag bits) starts it anew.
    if ((m_probeManagement.flags & kTriggerCounterAsked) == kTriggerCounterAsked) m_triggerCounter = 0;
    return Answer('F', 0);
}

std::vector<uint8_t> cSimArm::Variable(uint8_t id)
{
    std::lock_guard lock(m_mutex);
    // Returns the stored bytes without the padding of a wire read, so an id that was never set
    // gives an empty vector.
    return m_variables[id];
}

std::array<uint8_t, 3> cSimArm::Leds()
{
    std::lock_guard lock(m_mutex);
    return m_leds;
}

sSimProbeManagement cSimArm::ProbeManagement()
{
    std::lock_guard lock(m_mutex);
    return m_probeManagement;
}

sSimArmConfig cSimArm::Config()
{
    std::lock_guard lock(m_mutex);
    return m_config;
}

void cSimArm::SetEncodersReset(bool reset)
{
    std::lock_guard lock(m_mutex);
    for (sSimBoard& board : m_config.boards) {
        if (board.type != SIM_BOARD_ENCODER) continue;
        // Only bit 7 changes: clearing turns 0x85 into 0x05.
        board.status = static_cast<uint8_t>(reset ? board.status | 0x80 : board.status & 0x7F);
    }
}

}  // namespace simarm
