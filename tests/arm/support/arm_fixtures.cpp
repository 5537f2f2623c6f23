/*
 * Builds motherboards wired to a simulated arm and the frames tests feed them. The scripted link
 * hands the board an in-memory transport through its USB factory, so its transport can be used
 * only after a successful Open. The loopback arm starts a server first, translates the ports it
 * got into the board's port override, and then creates the board.
 */
#include "tests/arm/support/arm_fixtures.h"

#include <stdexcept>

namespace armtest {

std::vector<uint8_t> MakeFrame(char letter, uint8_t version, std::vector<uint8_t> payload)
{
    // The length counts its own two bytes, the letter and the version, and is stored low byte
    // first: 300 payload bytes give 304, written as 30 01 in hex. It must fit 16 bits, so the
    // payload may have at most 65531 bytes.
    const std::size_t length = payload.size() + 4;
    std::vector<uint8_t> frame(length);
    frame[0] = static_cast<uint8_t>(length);
    frame[1] = static_cast<uint8_t>(length >> 8);
    frame[2] = static_cast<uint8_t>(letter);
    frame[3] = version;
    std::copy(payload.begin(), payload.end(), frame.begin() + 4);
    return frame;
}

cScriptedLink::cScriptedLink(simarm::cSimArm* sim, eCommType type) : m_sim(sim)
{
    sOrxMotherboardOptions options;
    options.pClock = &clock;
    options.pNamedMutexes = &mutexes;
    options.bCypressDriverAvailable = type == ORX_COMM_USB_CYPRESS;
    options.bJungoDriverAvailable = type == ORX_COMM_USB_JUNGO;
    options.usbFactory = [this](eCommType) {
        auto comm = std::make_unique<cScriptedComm>();
        comm->AttachSimulator(m_sim);
        // Taken before ownership moves to the motherboard; valid only while the board keeps that
        // transport.
        m_comm = comm.get();
        return std::unique_ptr<COrxComm>(std::move(comm));
    };
    m_board = std::make_unique<COrxMotherboard>(std::move(options));
}

bool cScriptedLink::Open()
{
    if (!m_board->OpenUSB(nullptr, 0, 0)) return false;
    m_comm->ClearRecords();  // tests count from here
    return true;
}

// `arm` is declared before `m_options`, so the configuration is read before `options` is moved
// from. The body must use `m_options`.
cLoopbackArm::cLoopbackArm(sLoopbackOptions options)
    : arm(options.config, clock), server(arm), m_options(std::move(options))
{
    std::vector<simarm::sSimListener> listeners;
    for (simarm::eSimRole role : m_options.roles) listeners.push_back({role, 0});
    if (!server.Start(listeners)) throw std::runtime_error("the simulated arm cannot listen");
    ports.wPort23 = server.Port(simarm::eSimRole::Wired) != 0 ? server.Port(simarm::eSimRole::Wired)
                                                              : server.Port(simarm::eSimRole::WifiBridge);
    const uint16_t direct1 = server.Port(simarm::eSimRole::WifiDirect, 0);
    const uint16_t direct2 = server.Port(simarm::eSimRole::WifiDirect, 1);
    ports.wPort4000 = direct1 != 0 ? direct1 : m_closed4000.Port();
    ports.wPort8023 = direct2 != 0 ? direct2 : m_closed8023.Port();
    // Needs a direct role in `roles`: its port is used here without a refusing port to fall back
    // on.
    if (m_options.directOn8023) {
        ports.wPort8023 = direct1;
        ports.wPort4000 = m_closed4000.Port();
    }
    if (ports.wPort23 == 0) ports.wPort23 = m_closed4000.Port();
    keys.keys = {{std::string(kKeyArmWiFiBridgeUser), "simuser"},
                 {std::string(kKeyArmWiFiBridgePassword), "simpass"}};
    m_board = NewBoard();
}

cLoopbackArm::~cLoopbackArm()
{
    // The board goes first, so that its connection closes while the server is still running.
    m_board.reset();
    server.Stop();
}

std::unique_ptr<COrxMotherboard> cLoopbackArm::NewBoard()
{
    sOrxMotherboardOptions options;
    options.pClock = &clock;
    options.pNamedMutexes = &mutexes;
    options.tcpPorts = ports;
    options.pKeys = &keys;
    options.featurePack = m_options.featurePack;
    options.resetDialog = m_options.resetDialog;
    return std::make_unique<COrxMotherboard>(std::move(options));
}

bool cLoopbackArm::OpenWired()
{
    return m_board->OpenWiredTCP("127.0.0.1") && m_board->Initialize();
}

bool cLoopbackArm::OpenWiFi()
{
    return m_board->OpenWiFiTCP("127.0.0.1", nullptr, nullptr) && m_board->Initialize();
}

std::vector<std::vector<uint8_t>> cLoopbackArm::RequestsOf(char letter)
{
    std::vector<std::vector<uint8_t>> frames;
    for (auto& frame : server.ProtocolFrames())
        if (frame.size() > 2 && frame[2] == static_cast<uint8_t>(letter)) frames.push_back(frame);
    return frames;
}

}  // namespace armtest
