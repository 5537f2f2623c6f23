#pragma once
// cSimTracker: a simulated tracker server without the network. It takes command
// packets, answers every command the link sends with the answer layouts of the
// protocol, keeps the state the commands set, records every command with its
// parameters in order, builds status-change and measurement packets, and spoils
// its answers with the faults it is given. Thread-safe.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/tracker/sim_tracker_packets.h"

namespace simtracker {

struct sSimReflector {
    int32_t id = 0;
    int32_t type = 0;
    double value = 0;  // the reflector's diameter in mm
    std::string name;
};

// A tip adapter with its two measures (the tracker mover reads the first as the
// tip's diameter in mm and the second as its qualification value).
struct sSimTipAdapter {
    int32_t id = 0;
    std::string name;
    double measure1 = 0;
    double measure2 = 0;
};

struct sSimTrackerConfig {
    // System status.
    int32_t laserState = 3;           // 2 warming up, 3 ready
    int32_t initializationState = 5;  // 5: initialised; anything else asks for MX_C_Initialize
    int32_t environmentState = 2;     // 2: good
    int64_t serialNumber = 70123;
    // Environment the tracker measures.
    double temperature = 21.5;
    double pressure = 1002.0;
    double humidity = 48.0;
    int32_t triggerBoard = 1;  // 0: none
    std::array<int32_t, 9> systemSettings{3, 1, 1, 0, 0, 1, 0, 0, 0};
    std::vector<sSimReflector> reflectors{{3, 1, 38.1, "CCR 1.5in"}, {4, 6, 12.7, "CCR 0.5in"}};
    std::vector<sSimTipAdapter> tipAdapters{{1, "Tip 6mm", 100.0, 6.0}, {2, "Tip 3mm", 75.0, 3.0}};
    int32_t currentReflector = 3;
    std::array<int32_t, 2> currentTipAdapter{1, 0};
    // Measurement status info: 0x800 a reflector, 0x80 a probe to ask about.
    int32_t measurementStatusInfo = 0x800;
    // The probe info's 14 values (the fourth is the probe kind), and the answer
    // status of the probe-info request (75: no probe).
    std::array<int32_t, 14> probeInfo{0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    int32_t probeInfoStatus = 0;
    // Long system parameters the server reports.
    std::map<int32_t, int32_t> longParameters{{60, 0}, {410, 1}, {411, 0}};
    // Measurements on StartMeasurement: points or items per packet, and the data
    // packet before the answer instead of after it.
    int32_t pointsPerPacket = 3;
    bool dataBeforeAnswer = false;
};

// The state the commands set.
struct sSimTrackerState {
    std::array<int32_t, 5> units{-1, -1, -1, -1, -1};
    std::optional<std::array<double, 3>> environmentSet;  // from MX_C_SetEnvironmentParams
    std::array<int32_t, 9> systemSettings{};
    int32_t measurementMode = -1;
    int32_t coordinateSystem = -1;
    std::array<int32_t, 2> stationaryParams{-1, -1};
    int32_t triggerSource = -1;
    std::array<int32_t, 4> externTriggerParams{-1, -1, -1, -1};
    std::map<int32_t, int32_t> longParameters;
    bool measuring = false;
    uint32_t initializeCount = 0;
    uint32_t restoreCount = 0;
};

// One received command: its id, the packet size and the parameter bytes.
struct sSimCommand {
    int32_t id = 0;
    uint32_t size = 0;
    Bytes parameters;
    // The i32 or f64 at `offset` from the first parameter (0 when out of range).
    int32_t I32(std::size_t offset) const;
    double F64(std::size_t offset) const;
};

enum class eSimTrackerFault {
    Status,          // the answer carries `status` and no values
    ErrorPacket,     // an error packet {16, 1, id, status} instead of the answer
    NoAnswer,        // the command is carried out but not answered
    SplitWrites,     // the reply goes out in pieces of `pieceSize` bytes, `delayMs` apart
    SizeField,       // the first packet's size field is `sizeField`, the bytes as they were
    CloseMidPacket,  // half the first packet, then the connection is closed
    SlowList,        // each list item `delayMs` after the last
};

struct sSimTrackerFault {
    eSimTrackerFault kind = eSimTrackerFault::NoAnswer;
    int32_t command = -1;  // the command it applies to; -1: any
    int32_t status = 1;
    uint32_t delayMs = 0;
    uint32_t pieceSize = 3;
    int32_t sizeField = 3;
    uint32_t skip = 0;   // matching commands to let through first
    uint32_t count = 1;  // matching commands it then applies to
};

// What goes back for one command: chunks written in order, each after its delay,
// then possibly the end of the connection.
struct sSimChunk {
    Bytes bytes;
    uint32_t delayMs = 0;
};
struct sSimReply {
    std::vector<sSimChunk> chunks;
    bool close = false;
};

class cSimTracker {
public:
    explicit cSimTracker(sSimTrackerConfig config = {});

    // Handles one command packet {size, 0, id, parameters}. Packets of another
    // type are recorded and not answered.
    sSimReply HandleCommand(std::span<const uint8_t> packet);

    // The measurement packets that the current measurement mode gives.
    std::vector<Bytes> MeasurementPackets();
    // A data packet of `type` (2, 3, 4, 5, 7 or 11) with the next poses.
    Bytes DataPacket(int32_t type);

    void AddFault(const sSimTrackerFault& fault);
    void ClearFaults();
    std::vector<sSimCommand> Commands() const;
    std::vector<int32_t> CommandIds() const;
    void ClearCommands();
    sSimTrackerState State() const;
    sSimTrackerConfig Config() const;
    void SetConfig(const sSimTrackerConfig& config);

private:
    // Appends the packets that answer `command` and carries it out.
    void AnswerTo(const sSimCommand& command, std::vector<Bytes>& packets);
    std::vector<Bytes> BuildMeasurements();
    Bytes BuildPacket(int32_t type);
    // The pose of the next measurement (moves a little with each one).
    sSimPose NextPose();
    std::optional<sSimTrackerFault> TakeFault(int32_t command);
    static sSimReply Spoil(const sSimTrackerFault& fault, int32_t command, std::vector<Bytes> packets);

    mutable std::mutex m_mutex;
    sSimTrackerConfig m_config;
    sSimTrackerState m_state;
    std::vector<sSimCommand> m_commands;
    std::vector<sSimTrackerFault> m_faults;
    uint32_t m_measurementCount = 0;
};

}  // namespace simtracker
