/*
 * Turns one command packet into the chunks of its reply. HandleCommand logs the packet, AnswerTo
 * updates state or configuration and collects the answer packets, and TakeFault picks a waiting
 * fault for Spoil to apply to them. Measurement packets draw their poses from one shared counter,
 * whether a command or an outside caller asks for them. Public calls after construction take
 * m_mutex; the private helpers run under it and must not lock it again.
 */
#include "sim/tracker/sim_tracker.h"

#include <cmath>
#include <cstring>

namespace simtracker {
namespace {

// Gives zero when fewer than sizeof(T) bytes remain at the offset. The offset is compared with the
// size first so that the subtraction can't wrap: of 12 bytes, an int32_t at 8 is read and one at
// 12 comes back as 0.
template <class T>
T ReadAt(std::span<const uint8_t> bytes, std::size_t offset)
{
    T value{};
    if (offset <= bytes.size() && bytes.size() - offset >= sizeof(T))
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Takes the writer by value, so a chain built on a temporary Fields() is copied while the
// temporary still lives. AnswerPacket later puts its own header before the bare values.
Bytes Values(cPacketWriter writer)
{
    Bytes packet = writer.Finish();
    return Bytes(packet.begin() + 8, packet.end());  // the fields without the writer's header
}

// An empty writer whose fields become the values of an answer.
cPacketWriter Fields()
{
    return cPacketWriter(0);
}

constexpr std::size_t kTipAdapterItemSize = 376;

}  // namespace

int32_t sSimCommand::I32(std::size_t offset) const
{
    return ReadAt<int32_t>(parameters, offset);
}

double sSimCommand::F64(std::size_t offset) const
{
    return ReadAt<double>(parameters, offset);
}

cSimTracker::cSimTracker(sSimTrackerConfig config) : m_config(std::move(config))
{
    m_state.systemSettings = m_config.systemSettings;
}

sSimReply cSimTracker::HandleCommand(std::span<const uint8_t> packet)
{
    std::lock_guard lock(m_mutex);
    sSimCommand command;
    command.size = static_cast<uint32_t>(packet.size());
    command.id = ReadAt<int32_t>(packet, 8);
    if (packet.size() > 12) command.parameters.assign(packet.begin() + 12, packet.end());
    // Recorded before the checks below, so a packet shorter than 12 bytes is logged too, with id
    // 0.
    m_commands.push_back(command);
    if (ReadAt<int32_t>(packet, 4) != 0 || packet.size() < 12) return {};

    std::vector<Bytes> packets;
    AnswerTo(command, packets);
    // The command has been carried out by now, so a fault spoils only the reply and the state
    // keeps the change.
    if (const auto fault = TakeFault(command.id)) return Spoil(*fault, command.id, std::move(packets));
    sSimReply reply;
    for (Bytes& bytes : packets) reply.chunks.push_back({std::move(bytes), 0});
    return reply;
}

// Adds at least one packet for each id; an id without a case gets an empty answer with status 0.
// Parameters missing from a short command read as 0 and overwrite what was stored.
void cSimTracker::AnswerTo(const sSimCommand& command, std::vector<Bytes>& packets)
{
    const int32_t id = command.id;
    auto answer = [&](const Bytes& values) { packets.push_back(AnswerPacket(id, 0, values)); };
    switch (id) {
        // The values take 40 bytes, so the answer is 56 long, with the initialisation state at 20,
        // the laser state at 24, the serial number at 32 and the environment state at 44.
        case 1:
            answer(Values(Fields()
                              .I32(0)
                              .I32(m_config.initializationState)
                              .I32(m_config.laserState)
                              .I32(0)
                              .I64(m_config.serialNumber)
                              .I32(0)
                              .I32(m_config.environmentState)
                              .I32(0)
                              .I32(0)));
            break;
        case 5:
            for (std::size_t i = 0; i < 5; ++i) m_state.units[i] = command.I32(4 * i);
            answer({});
            break;
        case 7:
            m_config.initializationState = 5;
            ++m_state.initializeCount;
            answer({});
            break;
        case 20:
            m_state.environmentSet = std::array<double, 3>{command.F64(0), command.F64(8), command.F64(16)};
            answer({});
            break;
        case 21:
            answer(Values(Fields().F64(m_config.temperature).F64(m_config.pressure).F64(m_config.humidity)));
            break;
        case 24:
            m_state.measurementMode = command.I32(0);
            answer({});
            break;
        case 26:
            m_state.coordinateSystem = command.I32(0);
            answer({});
            break;
        case 28:
            m_state.stationaryParams = {command.I32(0), command.I32(4)};
            answer({});
            break;
        case 40:
            // The operator chose another reflector.
            m_config.currentReflector = command.I32(0);
            answer({});
            break;
        case 41:
            answer(Values(Fields().I32(m_config.currentReflector)));
            break;
        // One answer per reflector, each repeating the total, and a single answer with total 0 for
        // an empty list. An item is 100 bytes: 16 up to the status, 20 of numbers and 64 of name.
        case 42: {
            const auto total = static_cast<int32_t>(m_config.reflectors.size());
            if (total == 0) answer(Values(Fields().I32(0)));
            for (const sSimReflector& reflector : m_config.reflectors) {
                answer(Values(Fields()
                                  .I32(total)
                                  .I32(reflector.id)
                                  .I32(reflector.type)
                                  .F64(reflector.value)
                                  .Wide(reflector.name, 32)));
            }
            break;
        }
        case 47:
            for (std::size_t i = 0; i < 9; ++i) m_state.systemSettings[i] = command.I32(4 * i);
            // Command 48 answers from the configuration, so the settings must be stored there as
            // well as in the state.
            m_config.systemSettings = m_state.systemSettings;
            answer({});
            break;
        case 48: {
            cPacketWriter fields = Fields();
            for (int32_t value : m_config.systemSettings) fields.I32(value);
            answer(Values(fields));
            break;
        }
        case 49:
            m_state.measuring = true;
            // BuildMeasurements is used because MeasurementPackets would lock m_mutex a second
            // time. The data joins the same list as the answer, so a fault on this command affects
            // both.
            if (m_config.dataBeforeAnswer) {
                for (Bytes& data : BuildMeasurements()) packets.push_back(std::move(data));
                answer({});
            } else {
                answer({});
                for (Bytes& data : BuildMeasurements()) packets.push_back(std::move(data));
            }
            break;
        case 52:
            m_state.measuring = false;
            answer({});
            break;
        case 96:
            m_state.triggerSource = command.I32(0);
            answer({});
            break;
        case 105: {
            const auto total = static_cast<int32_t>(m_config.tipAdapters.size());
            if (total == 0) answer(Values(Fields().I32(0)));
            for (const sSimTipAdapter& tip : m_config.tipAdapters) {
                // PadTo counts the writer's own 8-byte header. Padding to 368 leaves 360 bytes of
                // values, and the 16 bytes AnswerPacket puts in front make 376.
                cPacketWriter fields = Fields();
                fields.I32(total).I32(tip.id).Wide(tip.name, 32).F64(tip.measure1).F64(tip.measure2);
                // The item fills the answer up to its 376 bytes (8 of them the header).
                answer(Values(fields.PadTo(kTipAdapterItemSize - 8)));
            }
            break;
        }
        case 106:
            answer(Values(Fields().I32(m_config.currentTipAdapter[0]).I32(m_config.currentTipAdapter[1])));
            break;
        case 137:
            // The operator chose another tip adapter.
            m_config.currentTipAdapter = {command.I32(0), 0};
            answer({});
            break;
        case 115:
            for (std::size_t i = 0; i < 4; ++i) m_state.externTriggerParams[i] = command.I32(4 * i);
            answer({});
            break;
        case 119: {
            if (m_config.probeInfoStatus != 0) {
                packets.push_back(AnswerPacket(id, m_config.probeInfoStatus));
                break;
            }
            cPacketWriter fields = Fields();
            for (std::size_t i = 0; i < m_config.probeInfo.size(); ++i) {
                // This value is one byte plus three zero bytes, so it still fills four and the
                // later values keep their places. The answer is 16 + 14 * 4 = 72 bytes.
                if (i == 10)
                    fields.U8(static_cast<uint8_t>(m_config.probeInfo[i])).U8(0).U8(0).U8(0);
                else
                    fields.I32(m_config.probeInfo[i]);
            }
            answer(Values(fields));
            break;
        }
        case 120:
            m_state.longParameters[command.I32(0)] = command.I32(4);
            answer({});
            break;
        // A value set by command 120 wins over the configured one, and an unknown parameter reads
        // as 0. With the default configuration, 410 answers 1 until command 120 changes it.
        case 121: {
            const int32_t parameter = command.I32(0);
            int32_t value = 0;
            if (auto set = m_state.longParameters.find(parameter); set != m_state.longParameters.end())
                value = set->second;
            else if (auto own = m_config.longParameters.find(parameter); own != m_config.longParameters.end())
                value = own->second;
            answer(Values(Fields().I32(parameter).I32(value)));
            break;
        }
        case 122:
            answer(Values(Fields().I32(0).I32(m_config.measurementStatusInfo)));
            break;
        case 128:
            answer(Values(Fields().I32(m_config.triggerBoard).I32(0).I32(0).I32(0)));
            break;
        case 134:
            m_state.measuring = false;
            ++m_state.restoreCount;
            answer({});
            break;
        default:
            answer({});
            break;
    }
}

std::vector<Bytes> cSimTracker::MeasurementPackets()
{
    std::lock_guard lock(m_mutex);
    return BuildMeasurements();
}

Bytes cSimTracker::DataPacket(int32_t type)
{
    std::lock_guard lock(m_mutex);
    return BuildPacket(type);
}

// Modes without a case, including the -1 that stands until command 24 arrives, give type 2.
std::vector<Bytes> cSimTracker::BuildMeasurements()
{
    // The data type each measurement mode gives.
    switch (m_state.measurementMode) {
        case 1:
            return {BuildPacket(3)};
        case 6:
            return {BuildPacket(4)};
        case 7:
            return {BuildPacket(5)};
        default:
            return {BuildPacket(2)};
    }
}

Bytes cSimTracker::BuildPacket(int32_t type)
{
    std::vector<sSimPose> poses;
    // At least one pose is made, so poses.front() is valid even when pointsPerPacket is 0. Types
    // that send a single pose use up the full number too: with 3 points per packet, successive
    // type 2 packets have x = 1000, 1003, 1006.
    for (int32_t i = 0; i < std::max(1, m_config.pointsPerPacket); ++i) poses.push_back(NextPose());
    switch (type) {
        case 3:
            return MultiMeasurementPacket(poses, m_config.temperature);
        case 4:
            return StationaryProbePacket(poses.front());
        case 5:
            return ContinuousProbePacket(0, m_config.probeInfo[0], poses);
        case 7:
            return ReflectorPosPacket(poses.front());
        case 11:
            return ReflectorPosLongPacket(poses.front());
        default:
            return SingleMeasurementPacket(poses.front());
    }
}

// Poses depend only on the counter, so a run can be repeated exactly. The third call has k = 2: x
// 1002, y 2001, z 300.5 and a turn of 0.02 rad, about 1.146 degrees in rz.
sSimPose cSimTracker::NextPose()
{
    const double k = m_measurementCount++;
    const double angle = 0.01 * k;
    sSimPose pose;
    pose.x = 1000.0 + k;
    pose.y = 2000.0 + 0.5 * k;
    pose.z = 300.0 + 0.25 * k;
    // A turn about z.
    pose.q0 = std::cos(angle / 2);
    pose.q3 = std::sin(angle / 2);
    pose.rz = angle * 180.0 / 3.14159265358979323846;
    return pose;
}

// The first fault in the list that matches decides alone: while its skip runs down, later faults
// are not looked at. With skip 1 and count 2, the first matching command passes, the next two are
// spoiled and then the fault is gone.
std::optional<sSimTrackerFault> cSimTracker::TakeFault(int32_t command)
{
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->command != -1 && it->command != command) continue;
        if (it->skip > 0) {
            --it->skip;
            return std::nullopt;
        }
        // Copied before the erase, which destroys the element and makes the iterator invalid.
        const sSimTrackerFault fault = *it;
        if (--it->count == 0) m_faults.erase(it);
        return fault;
    }
    return std::nullopt;
}

sSimReply cSimTracker::Spoil(const sSimTrackerFault& fault, int32_t command, std::vector<Bytes> packets)
{
    sSimReply reply;
    switch (fault.kind) {
        // One packet replaces the whole set, so list items or measurement data are dropped with
        // the answer.
        case eSimTrackerFault::Status:
            reply.chunks.push_back({AnswerPacket(command, fault.status), 0});
            break;
        case eSimTrackerFault::ErrorPacket:
            reply.chunks.push_back({ErrorPacket(command, fault.status), 0});
            break;
        case eSimTrackerFault::NoAnswer:
            break;
        case eSimTrackerFault::SplitWrites: {
            Bytes stream;
            // Packets are joined first, so a piece can span the end of one and the start of the
            // next. A 16-byte answer in pieces of 3 gives five chunks of 3 bytes and one of 1.
            for (const Bytes& bytes : packets) stream.insert(stream.end(), bytes.begin(), bytes.end());
            // With a piece size of 0 the loop below would never advance.
            const std::size_t piece = std::max<std::size_t>(1, fault.pieceSize);
            for (std::size_t at = 0; at < stream.size(); at += piece) {
                const std::size_t end = std::min(stream.size(), at + piece);
                reply.chunks.push_back(
                    {Bytes(stream.begin() + at, stream.begin() + end), at == 0 ? 0 : fault.delayMs});
            }
            break;
        }
        case eSimTrackerFault::SizeField:
            if (packets.empty()) break;
            std::memcpy(packets.front().data(), &fault.sizeField, sizeof fault.sizeField);
            for (Bytes& bytes : packets) reply.chunks.push_back({std::move(bytes), 0});
            break;
        case eSimTrackerFault::CloseMidPacket:
            if (!packets.empty()) {
                const Bytes& first = packets.front();
                // An answer without values is cut from 16 to 8 bytes, leaving its size and type.
                reply.chunks.push_back({Bytes(first.begin(), first.begin() + first.size() / 2), 0});
            }
            reply.close = true;
            break;
        // The delay comes before each chunk, the first included.
        case eSimTrackerFault::SlowList:
            for (Bytes& bytes : packets) reply.chunks.push_back({std::move(bytes), fault.delayMs});
            break;
    }
    return reply;
}

void cSimTracker::AddFault(const sSimTrackerFault& fault)
{
    std::lock_guard lock(m_mutex);
    m_faults.push_back(fault);
}

void cSimTracker::ClearFaults()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

std::vector<sSimCommand> cSimTracker::Commands() const
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

std::vector<int32_t> cSimTracker::CommandIds() const
{
    std::lock_guard lock(m_mutex);
    std::vector<int32_t> ids;
    for (const sSimCommand& command : m_commands) ids.push_back(command.id);
    return ids;
}

void cSimTracker::ClearCommands()
{
    std::lock_guard lock(m_mutex);
    m_commands.clear();
}

sSimTrackerState cSimTracker::State() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

sSimTrackerConfig cSimTracker::Config() const
{
    std::lock_guard lock(m_mutex);
    return m_config;
}

// Replaces what commands 7, 40, 47 and 137 wrote into the configuration. The state stays, so
// parameters set by command 120 still win over the new ones.
void cSimTracker::SetConfig(const sSimTrackerConfig& config)
{
    std::lock_guard lock(m_mutex);
    m_config = config;
}

}  // namespace simtracker
