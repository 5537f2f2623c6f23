#pragma once
// Fixtures that give a test a motherboard ready to talk:
//  - cScriptedLink: over an in-memory transport (opened through the USB open),
//    optionally answered by an in-process simulated arm; no sockets, no waits.
//  - cLoopbackArm: a simulated arm served on loopback TCP and a motherboard that
//    reaches it through the port override.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "arm/motherboard/motherboard.h"
#include "platform/clock.h"
#include "platform/io/tcp_socket.h"
#include "sim/arm/sim_arm.h"
#include "sim/arm/sim_arm_server.h"
#include "tests/arm/support/fakes.h"
#include "tests/arm/support/scripted_comm.h"

namespace armtest {

inline constexpr const char* kArmAccessMutex = "Global\\OrxArmAccessMutex";

// Frame helper: length word, letter, version, payload.
std::vector<uint8_t> MakeFrame(char letter, uint8_t version, std::vector<uint8_t> payload);

class cScriptedLink {
public:
    // `sim` (none: the test queues the arm's bytes itself) answers every request.
    explicit cScriptedLink(simarm::cSimArm* sim = nullptr, eCommType type = ORX_COMM_USB_CYPRESS);
    // Opens the link (no requests are sent).
    bool Open();
    COrxMotherboard& Board() { return *m_board; }
    cScriptedComm& Comm() { return *m_comm; }

    platform::FakeClock clock;
    cFakeNamedMutexService mutexes;

private:
    simarm::cSimArm* m_sim;
    cScriptedComm* m_comm = nullptr;  // owned by the motherboard once created
    std::unique_ptr<COrxMotherboard> m_board;
};

struct sLoopbackOptions {
    simarm::sSimArmConfig config = simarm::DefaultSimArmConfig();
    // Roles the simulated arm listens in. The fixed ports the motherboard uses map
    // to them: 23 to the wired or bridge role, 4000 and 8023 to the first and second
    // direct role, or to refusing ports when there is none.
    std::vector<simarm::eSimRole> roles = {simarm::eSimRole::Wired};
    eFeaturePack featurePack = FEATURE_PACK_NONE;
    // The first direct role serves port 8023 and port 4000 refuses.
    bool directOn8023 = false;
    std::function<int(COrxMotherboard&, int32_t)> resetDialog;
};

class cLoopbackArm {
public:
    explicit cLoopbackArm(sLoopbackOptions options = {});
    ~cLoopbackArm();

    // A new motherboard for this arm (several may share the named-object service).
    std::unique_ptr<COrxMotherboard> NewBoard();
    // Opens over wired TCP and initialises the default board.
    bool OpenWired();
    bool OpenWiFi();
    COrxMotherboard& Board() { return *m_board; }
    std::vector<std::vector<uint8_t>> RequestsOf(char letter);

    platform::FakeClock clock;
    simarm::cSimArm arm;
    simarm::cSimArmServer server;
    cFakeNamedMutexService mutexes;
    cFakeKeys keys;
    sOrxTcpPorts ports;

private:
    sLoopbackOptions m_options;
    platform::ReservedPort m_closed4000;
    platform::ReservedPort m_closed8023;
    std::unique_ptr<COrxMotherboard> m_board;
};

}  // namespace armtest
