#pragma once
// What the tests of the server program share: the fixture that gives each test its
// own KELT_ROOT, KELT_RUNTIME_DIR and program copy, and a client in the test's
// process that keeps every chunk it receives.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/client_type_token.h"
#include "api/messages/chunk_types.h"
#include "api/messages/wire_records.h"
#include "foundation/registry_key.h"
#include "foundation/settings/kelt_settings.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "tests/service/installation_guid.h"
#include "tests/service/program_process.h"
#include "tests/support/temp_folder.h"
#include "tools/console_client.h"

namespace servertest {

namespace fs = std::filesystem;
using namespace Halvik::KeltService::APIServer;

inline constexpr int kStartMs = 30000;  // bounds, not expected durations
inline constexpr int kStopMs = 30000;

struct sChunk {
    int32_t type, requestId, result;
    uint32_t payloadSize;
    std::size_t messageSize;
    std::vector<uint8_t> payload;
};

class ServerProcessTest : public testing::Test {
protected:
    ServerProcessTest()
    {
        // A fresh root and runtime folder for this test and the programs it starts.
        for (const char* name : {"KELT_ROOT", "KELT_RUNTIME_DIR"}) {
            m_savedEnvironment[name] = std::getenv(name) != nullptr ? std::getenv(name) : "";
            setenv(name, (m_folder.Path() / name).c_str(), 1);
        }
        // The program runs from a folder of its own, so its run marker is this test's.
        m_program = m_folder.Path() / "kelt-service";
        std::error_code error;
        fs::create_hard_link(KELT_SERVICE_PROGRAM, m_program, error);
        if (error) fs::copy_file(KELT_SERVICE_PROGRAM, m_program);
        InstallTranslations({"common", "service", "datacollector", "specsmanagement", "pellkit"});
    }

    ~ServerProcessTest() override
    {
        ExpectNoBackslashInNames(m_folder.Path());
        for (const auto& [name, value] : m_savedEnvironment) setenv(name.c_str(), value.c_str(), 1);
    }

    // The system builds its paths with backslashes and turns them into native ones
    // before any file call: a file or folder whose name holds one missed that.
    static void ExpectNoBackslashInNames(const fs::path& root)
    {
        std::error_code error;
        for (auto it =
                 fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error))
            EXPECT_EQ(it->path().filename().string().find('\\'), std::string::npos) << it->path();
    }

    void InstallTranslations(const std::vector<std::string>& names)
    {
        const fs::path folder = platform::CommonDocumentsFolder() / "Halvik/Kelt/Translations";
        fs::create_directories(folder);
        for (const std::string& name : names)
            fs::copy_file(fs::path(KELT_SOURCE_DIR) / "data/Translations" / (name + ".trans"),
                          folder / (name + ".trans"), fs::copy_options::overwrite_existing);
    }

    std::unique_ptr<testsupport::ProgramProcess> Start(
        const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment = {})
    {
        return std::make_unique<testsupport::ProgramProcess>(m_program, arguments, m_folder.Path(),
                                                             environment);
    }

    // Runs a command of the program to its end; its exit status, or -1.
    int RunCommand(const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& environment = {})
    {
        auto process = Start(arguments, environment);
        return process->WaitForExit(kStopMs).value_or(-1);
    }

    fs::path RunMarker() const { return m_program.string() + ".run"; }

    // Settings of the current arm mover dialling a simulated arm on loopback, with
    // the sounds it plays; the test writes them.
    static CKeltSettings LoopbackArmSettings()
    {
        CKeltSettings settings;
        settings.m_Arm.eType = MOVER_ORX_TCP;
        settings.m_Arm.sIPAddress = "127.0.0.1";
        settings.m_Directories.sArmSpecsFiles.clear();
        const fs::path sounds = platform::KeltRoot() / "Sounds";
        fs::create_directories(sounds);
        std::ofstream(sounds / "Melodies.dat") << "[General]\r\nNbMelodies=1\r\n[Melody0]\r\nDescription="
                                                  "Beep\r\nParameters=1\r\nSounds=440,10,100\r\n";
        settings.m_Directories.sSoundFiles = sounds.string();
        return settings;
    }

    // Writes the loopback arm's settings and the installation's identifier, with
    // which self-monitoring starts (the installer writes it); the settings.
    static CKeltSettings WriteMonitoredLoopbackArmSettings()
    {
        CKeltSettings settings = LoopbackArmSettings();
        EXPECT_TRUE(settings.Write(SETTINGS_AREA_ALL, ARM_SETTINGS_ALL));
        EXPECT_TRUE(testsupport::WriteInstallationGUID());
        return settings;
    }

    // The server program on the simulated mover, which locks and unlocks the demo
    // plate again and again, with macros enabled and `engaged` and `disengaged` as
    // the plate's lock and unlock macro lines. Null, with a failure, when the shipped
    // plate has no empty macro sections to fill.
    std::unique_ptr<testsupport::ProgramProcess> StartOnDemoPlateWithMacros(const std::string& engaged,
                                                                            const std::string& disengaged)
    {
        CKeltSettings settings;
        settings.m_References.bDisableMacros = false;
        EXPECT_TRUE(settings.Write(SETTINGS_AREA_ALL, ARM_SETTINGS_ALL));
        const fs::path shipped = fs::path(KELT_SOURCE_DIR) / "data/References";
        const fs::path references = m_folder.Path() / "references";
        fs::create_directories(references);
        std::string grid = testsupport::ReadWholeFile(shipped / "DemoGrid.vaq");
        const std::string noMacros = "[MacroEngaged]\r\n\r\n[MacroDisengaged]\r\n\r\n";
        if (grid.find(noMacros) == std::string::npos) {
            ADD_FAILURE() << "the demo plate has no empty macro sections";
            return nullptr;
        }
        grid.replace(grid.find(noMacros), noMacros.size(),
                     "[MacroEngaged]\r\n" + engaged + "\r\n[MacroDisengaged]\r\n" + disengaged + "\r\n");
        std::ofstream(references / "DemoGrid.vaq", std::ios::binary) << grid;
        return Start({"-debug"}, {{"KELT_MOVER", "simulated"},
                                  {"KELT_SIM_REFERENCES", references.string()},
                                  {"KELT_SIM_PROBE_STREAM", (shipped / "DemoGridLock.stream").string()}});
    }

    // The key file (owner-only), the translations and the sounds (the melody file
    // among them), as shipped.
    static void ExpectLaidOutRoot()
    {
        const fs::path keys = platform::KeltRoot() / "keys.conf";
        EXPECT_EQ(testsupport::ReadWholeFile(keys),
                  testsupport::ReadWholeFile(fs::path(KELT_SOURCE_DIR) / "data/keys.conf"));
        EXPECT_EQ(fs::status(keys).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_TRUE(fs::exists(platform::CommonDocumentsFolder() / "Halvik/Kelt/Sounds/Melodies.dat"));
        for (const char* folder : {"Translations", "Sounds"})
            for (const auto& file : fs::directory_iterator(fs::path(KELT_SOURCE_DIR) / "data" / folder))
                EXPECT_EQ(testsupport::ReadWholeFile(platform::CommonDocumentsFolder() / "Halvik/Kelt" /
                                                     folder / file.path().filename()),
                          testsupport::ReadWholeFile(file.path()))
                    << file.path().filename();
    }
    std::string Log() const
    {
        return testsupport::ReadWholeFile(platform::CommonDocumentsFolder() /
                                          "Halvik/Kelt/LogFiles/kelt.log");
    }

    // Trusted: the program runs from it and its root holds the macros folder.
    testsupport::TempFolder m_folder{"kelt-server", testsupport::TempBase::Trusted};
    std::map<std::string, std::string> m_savedEnvironment;
    fs::path m_program;
};

// A client in this process, keeping what it receives.
class TestClient {
public:
    TestClient()
        : m_client({[this](std::span<const uint8_t> message) { OnChunk(message); },
                    [this](platform::HWND server) { m_announcements.push_back(server); }})
    {
    }

    cConsoleClient& Client() { return m_client; }
    const std::vector<sChunk>& Chunks() const { return m_chunks; }
    // The result chunks, in their order.
    std::vector<sChunk> Results() const
    {
        std::vector<sChunk> results;
        for (const sChunk& chunk : m_chunks)
            if (chunk.type == KELTCI_RESULT) results.push_back(chunk);
        return results;
    }
    std::size_t CountOf(int32_t type) const
    {
        return static_cast<std::size_t>(
            std::count_if(m_chunks.begin(), m_chunks.end(), [&](const sChunk& c) { return c.type == type; }));
    }
    bool WaitForResults(std::size_t count)
    {
        return m_client.PumpUntil([&] { return Results().size() >= count; }, 10000);
    }
    const std::vector<platform::HWND>& Announcements() const { return m_announcements; }
    // The answer of one request: its result and payload; an empty chunk when none came.
    sChunk Ask(int32_t id, const std::vector<uint8_t>& payload)
    {
        const auto count = [&] {
            const auto results = Results();
            return std::count_if(results.begin(), results.end(),
                                 [&](const sChunk& c) { return c.requestId == id; });
        };
        const auto before = count();
        int64_t answer = 0;
        if (!m_client.Send(id, {}, 0, payload, &answer)) return {};
        if (!m_client.PumpUntil([&] { return count() > before; }, 10000)) return {};
        const auto results = Results();
        return *std::find_if(results.rbegin(), results.rend(),
                             [&](const sChunk& c) { return c.requestId == id; });
    }

    // The first position with its valid bit set, into `digest`; false when none came.
    bool FirstValidPosition(sPositionDigest& digest) const
    {
        for (const sChunk& chunk : m_chunks) {
            if (chunk.type != KELTCI_POSITION || chunk.payload.size() != sizeof digest) continue;
            std::memcpy(&digest, chunk.payload.data(), sizeof digest);
            if ((digest.dwPositionFlags & 1) != 0) return true;
        }
        return false;
    }

private:
    void OnChunk(std::span<const uint8_t> message)
    {
        sChunkHeader header{};
        if (message.size() >= sizeof header) std::memcpy(&header, message.data(), sizeof header);
        const std::span<const uint8_t> payload =
            message.size() > sizeof header ? message.subspan(sizeof header) : std::span<const uint8_t>();
        m_chunks.push_back({header.nType, header.nRequestId, header.nResult, header.dwPayloadSize,
                            message.size(), std::vector<uint8_t>(payload.begin(), payload.end())});
    }

    cConsoleClient m_client;
    std::vector<sChunk> m_chunks;
    std::vector<platform::HWND> m_announcements;
};

// Registers `test` with the server `server` runs, with a registration record: such
// a client needs the mover, which is then connected. False, with the server's
// output as a failure when the server was not found.
inline bool RegisterNeedingTheMover(TestClient& test, const testsupport::ProgramProcess& server)
{
    if (!test.Client().Create() || test.Client().FindServer(kStartMs) == platform::HWND{}) {
        ADD_FAILURE() << server.Stderr();
        return false;
    }
    sClientRegistration registration{};
    registration.dwApiVersion = 0x04010000;
    registration.btCharset = 1;
    int64_t answer = 0;
    return test.Client().Register(&registration, 0, &answer);
}

// The server program against the simulated arm program over loopback.
class SimulatedArmServerTest : public ServerProcessTest {
protected:
    // Starts the simulated arm program streaming at 100 Hz with probe 4401 mounted,
    // with `options` besides; its wired port, or 0.
    uint16_t StartSimulatedArm(const std::vector<std::string>& options = {})
    {
        std::vector<std::string> arguments{"--wired", "0", "--rate", "100", "--probe", "4401"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        m_arm =
            std::make_unique<testsupport::ProgramProcess>(KELT_SIM_ARM_PROGRAM, arguments, m_folder.Path());
        std::string port;
        testsupport::WaitFor(
            [&] {
                const std::string out = m_arm->Stdout();
                const auto at = out.find("wired=");
                const auto end = out.find('\n', at);
                if (at == std::string::npos || end == std::string::npos) return false;
                port = out.substr(at + 6, end - at - 6);
                return true;
            },
            kStartMs);
        return static_cast<uint16_t>(std::strtoul(port.c_str(), nullptr, 10));
    }

    // The current arm over TCP at the simulated arm's loopback address.
    static void WriteArmSettings()
    {
        CKeltSettings settings;
        settings.m_Arm.eType = MOVER_ORX_TCP;
        settings.m_Arm.sIPAddress = "127.0.0.1";
        settings.m_Directories.sArmSpecsFiles.clear();
        // Self-monitoring runs only with an installation identifier.
        settings.m_General.sKeltInstallationGUID = "{0B7E6C52-55A4-4C0B-9E35-7B3A3E2D1C11}";
        ASSERT_TRUE(settings.Write(SETTINGS_AREA_ALL, ARM_SETTINGS_ALL));
    }

    // Starts the simulated arm program with `options` (see StartSimulatedArm) and the
    // server program on it, and registers `client` with the server (as a client of
    // `clientType`, with the token made from the key file the server laid out, when
    // one is given); false when any of it failed (the reasons go to the test's output).
    bool ServeSimulatedArm(TestClient& client, const std::vector<std::string>& options = {},
                           std::optional<eClientType> clientType = std::nullopt)
    {
        const uint16_t port = StartSimulatedArm(options);
        if (port == 0) {
            ADD_FAILURE() << m_arm->Stderr();
            return false;
        }
        WriteArmSettings();
        m_server = Start({"-debug"}, {{"KELT_ARM_PORTS", "23=" + std::to_string(port)}});
        if (!client.Client().Create() || client.Client().FindServer(kStartMs) == 0) {
            ADD_FAILURE() << m_server->Stderr();
            return false;
        }
        int64_t answer = 0;
        if (!clientType) return client.Client().Register(nullptr, 0, &answer);
        sClientRegistration registration{};
        registration.dwApiVersion = 0x04010000;
        registration.btCharset = 1;
        if (!MakeClientTypeToken(*clientType, platform::SystemClock().LocalTime(), registration.btToken)) {
            ADD_FAILURE() << "no token of client type " << *clientType;
            return false;
        }
        return client.Client().Register(&registration, 0, &answer);
    }

    std::unique_ptr<testsupport::ProgramProcess> m_arm;
    std::unique_ptr<testsupport::ProgramProcess> m_server;
};

MATCHER_P3(IsResult, requestId, result, size, "")
{
    return arg.type == KELTCI_RESULT && arg.requestId == requestId && arg.result == result &&
           arg.payloadSize == 0u && arg.messageSize == size;
}

}  // namespace servertest
