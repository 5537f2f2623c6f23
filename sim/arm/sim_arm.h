#pragma once
// cSimArm: the arm's motherboard as the host sees it over the wire. It takes one
// request frame at a time and returns what the arm sends back (answers, memory
// datagrams, status reports), with the faults that tests asked for. It keeps the
// arm's state: boards, events from a moving arm, variables, LEDs, probe management,
// memory areas with memory blocks 1 to 5, melodies.
//
// Thread-safe: the server's connection threads and the test thread may call it at
// the same time. Time comes from the injected clock: position events are generated
// at the configured rate as the clock advances, and are stamped with its ticks.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "sim/arm/sim_arm_config.h"
#include "sim/arm/sim_arm_faults.h"
#include "sim/arm/sim_arm_motion.h"

namespace simarm {

// Bytes to send, after a pause.
struct sSimChunk {
    std::vector<uint8_t> bytes;
    uint32_t delayMs = 0;
};

struct sSimResponse {
    std::vector<sSimChunk> chunks;
    bool reset = false;  // reset the connection after the chunks
};

struct sSimProbeManagement {
    uint8_t version = 0;
    uint8_t setting = 0;
    uint8_t kind = 0;
    uint8_t readings = 1;
    uint16_t delay = 0;
    uint8_t flags = 0;
};

struct sSimMelody {
    uint8_t parameter = 0;
    std::vector<std::array<uint8_t, 4>> notes;
};

struct sSimPlayed {
    uint8_t index = 0;  // 255: custom
    uint8_t volume = 0;
    uint8_t flag = 0;
    std::vector<uint32_t> customNotes;
};

inline constexpr uint8_t kSimWifiModuleAddress = 254;

class cSimArm {
public:
    cSimArm(sSimArmConfig config, platform::Clock& clock);

    // One complete request frame of the host.
    sSimResponse HandleFrame(std::span<const uint8_t> frame);
    // The requests of command letter `letter` received so far, refused ones too.
    std::size_t RequestCount(char letter);

    // Faults, applied in the order they were added.
    void AddFault(const sSimFault& fault);
    void ClearFaults();
    std::size_t PendingFaults();

    // Events. A position set holds the readings the probe management asks for; its
    // events are synchronised (type 0) when there are several or when a probe's own
    // event management is in force, else a single position event (type 1).
    void QueuePositionSets(uint32_t sets);
    void ChangeProbe(uint8_t probeType, uint64_t probeId);
    // Scripted probe changes (sim_arm_probes.cpp). Mounts a probe: a probe-change
    // event is queued, the mother board reports `probeId` from now on (0 no probe,
    // 255 while a probe is being changed) and memory block 3 holds `memory`, the
    // probe's own memory; an empty one leaves the block not valid, as for a probe
    // without memory.
    void MountProbe(uint64_t probeId, uint8_t probeType, const std::vector<uint8_t>& memory);
    // Every probe-management request the arm accepted, in order.
    std::vector<sSimProbeManagement> ProbeManagementHistory();
    void PowerOff();
    void SetButtons(uint8_t eventBoardByte);
    void SetProbeBoardStatus(uint8_t status);
    void SetEncodersReset(bool reset);

    // Scripted arm states (sim_arm_script.cpp).
    // The mother board's power report: status flags (bit 0 mains, bit 1 second
    // source, bit 2 battery level known) and the raw battery level.
    void SetPowerReport(uint8_t statusFlags, uint16_t batteryLevel);
    // The mother board's temperatures (half degrees Celsius; 255: none).
    void SetTemperatures(uint8_t base, uint8_t external);
    // The status byte of the event boards in the status answers (the byte a probe
    // change reads as the probe board's status).
    void SetEventBoardStatus(uint8_t status);
    // The reset (reference) state of encoder `axis` (0-based among the encoders).
    void SetEncoderReset(std::size_t axis, bool reset);
    // Holds the arm still at these joint angles (radians, one per encoder; missing
    // ones follow the motion); an empty list lets the arm move again.
    void HoldPose(std::vector<double> anglesRad);
    // The status (3 bits) and error code that encoder `axis` of a ZT generation
    // reports in its readings from now on.
    void SetEncoderReadingStatus(std::size_t axis, uint8_t status, uint16_t errorCode);
    // The value register `registerId` of the board at `address` answers with.
    void SetRegisterValue(uint8_t address, uint16_t registerId, uint32_t value);
    // The source byte of the position events from now on (1 external trigger, 2
    // event board, 3 probe board).
    void SetEventSource(uint8_t source);
    std::size_t BufferedEvents();
    uint32_t TriggerCounter();
    const cSimMotion& Motion() const { return m_motion; }

    // State, for tests and the console.
    std::vector<uint8_t> ReadMemoryDirect(uint8_t area, uint32_t offset, uint32_t size);
    void WriteMemoryDirect(uint8_t area, uint32_t offset, std::span<const uint8_t> bytes);
    // The data of block `id` when its header says it is valid (status 2).
    std::optional<std::vector<uint8_t>> ValidBlock(uint8_t id);
    std::vector<uint8_t> Variable(uint8_t id);
    std::array<uint8_t, 3> Leds();
    sSimProbeManagement ProbeManagement();
    std::vector<sSimMelody> Melodies();
    std::vector<sSimPlayed> Played();
    std::vector<uint8_t> P1Parameter(uint8_t address, uint8_t id);
    std::array<uint8_t, 6> Rtcc(uint8_t address);
    // Monitoring boards (sim_arm_smart.cpp): the event records (sim_smart_records.h)
    // that the board of slot `slot` (address (slot + 1) x 16 + 10) holds for the
    // host, behind the 32-byte header of its event memory (area 4 + slot); it
    // reports the 32-byte blocks they fill as parameter 22 until the host read them.
    void SetSMARTEvents(std::size_t slot, std::span<const uint8_t> records);
    std::string WifiSsid();
    std::string WifiPassword();
    uint8_t WifiChannel();
    sSimArmConfig Config();

private:
    struct sEvent {
        uint8_t type = 1;
        uint8_t source = 0;
        uint32_t time = 0;
        uint32_t trigger = 0;
        std::vector<uint8_t> body;  // after the header (position) or the whole event
    };
    struct sTransfer {
        bool active = false;
        uint8_t direction = 0;
        uint8_t area = 0;
        uint32_t offset = 0;
        uint32_t size = 0;
        uint32_t count = 0;
        uint32_t datagramSize = 0;
        uint32_t next = 0;
    };

    sSimResponse Dispatch(std::span<const uint8_t> frame);
    std::optional<sSimFault> MatchFault(char letter);
    static std::vector<uint8_t> Answer(char letter, uint8_t returnCode,
                                       std::span<const uint8_t> payload = {});

    std::vector<uint8_t> ConfigurationAnswer() const;
    std::vector<uint8_t> StatusAnswer() const;
    std::vector<uint8_t> EventsAnswer();
    void GenerateDueEvents();
    void RestartGeneration();
    void PushEvent(sEvent event);
    void AddPositionSet(uint32_t timeMs);
    std::vector<uint8_t> EncoderBytes(const sSimBoard& board, std::size_t axis, uint32_t timeMs,
                                      bool synced) const;
    std::vector<uint8_t> DirectCommand(std::span<const uint8_t> frame);
    std::vector<uint8_t> BoardCommand(uint8_t address, std::span<const uint8_t> command, uint8_t& boardError);
    std::vector<uint8_t> WifiModuleCommand(std::span<const uint8_t> command);
    std::vector<uint8_t> Variables(std::span<const uint8_t> frame);
    std::vector<uint8_t> ProbeManagementRequest(std::span<const uint8_t> frame);
    sSimResponse StartTransfer(std::span<const uint8_t> frame);
    sSimResponse DatagramAck(std::span<const uint8_t> frame);
    std::vector<uint8_t> WriteDatagram(std::span<const uint8_t> frame);
    std::vector<uint8_t> ReadDatagram(uint32_t number) const;
    void ValidateWrittenBlock();
    std::vector<uint8_t> StoreMelodies(std::span<const uint8_t> frame);
    std::vector<uint8_t> PlayMelody(std::span<const uint8_t> frame);
    void SeedMemory();
    void SeedSMARTBoards();
    void TakeSMARTEvents(uint8_t area);
    // A board's clock (BCD month, day, year, hour, minute, second): as set, running on.
    std::array<uint8_t, 6> ReadBoardClock(uint8_t address);
    void SetBoardClock(uint8_t address, std::span<const uint8_t, 6> bytes);
    static constexpr std::array<uint8_t, 6> kDefaultBoardClock{0x03, 0x04, 0x26, 0x09, 0x05, 0x07};
    // Writes a memory block (header and data) that is valid, or with no data one
    // that is not.
    void WriteBlockAt(uint8_t area, uint32_t offset, const std::vector<uint8_t>& data);
    std::vector<uint8_t>* Area(uint8_t area);

    std::mutex m_mutex;
    sSimArmConfig m_config;
    platform::Clock& m_clock;
    cSimMotion m_motion;
    std::deque<sSimFault> m_faults;
    std::map<char, std::size_t> m_requestCounts;

    std::deque<sEvent> m_events;
    bool m_bEventOverflow = false;
    // The position sets are made at the configured rate from an origin on one of the
    // arm's millisecond ticks: set k (from 1) at k periods after it, stamped with the
    // tick it falls in, and ready from that instant, not from the next whole tick.
    uint32_t m_generationOriginTick = 0;
    std::chrono::nanoseconds m_generationOrigin{};
    uint64_t m_generatedSets = 0;
    uint32_t m_triggerCounter = 0;
    uint8_t m_buttons = 0;
    uint8_t m_probeStatus = 0;

    std::map<uint8_t, std::vector<uint8_t>> m_variables;
    std::array<uint8_t, 3> m_leds{};
    sSimProbeManagement m_probeManagement;
    std::vector<sSimProbeManagement> m_probeManagementHistory;
    std::map<uint8_t, std::vector<uint8_t>> m_areas;
    sTransfer m_transfer;
    std::vector<sSimMelody> m_melodies;
    std::vector<sSimPlayed> m_played;
    std::map<std::pair<uint8_t, uint8_t>, std::vector<uint8_t>> m_p1Parameters;
    std::map<uint8_t, std::array<uint8_t, 6>> m_rtcc;
    std::map<uint8_t, platform::UnixMillis> m_rtccSetAt;

    // Scripted states.
    std::vector<double> m_heldPose;
    std::map<std::size_t, std::pair<uint8_t, uint16_t>> m_readingStatus;
    std::map<std::pair<uint8_t, uint16_t>, uint32_t> m_registers;
    uint8_t m_eventSource = 1;
    double AxisAngle(std::size_t axis, uint32_t timeMs) const;
    uint32_t CountsPerTurn(const sSimBoard& board) const;
};

}  // namespace simarm
